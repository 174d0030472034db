/*
 * PictureClaim holds at most one claim on a project's picture. Before taking a different one, it
 * releases the old claim, and End either marks the claim saved or gives it back. PictureTransfer
 * notes the device and inode of the file it opened, so StillOurs can check that the path still
 * names that regular file.
 */
#include "engine/PictureTransfer.h"

#include <sys/stat.h>

IDownloadProject::Claim PictureClaim::Take(IDownloadProject* project, const std::string& uniqueString,
                                           const void* owner, std::function<void()> recorded)
{
    // A claim on another picture, project or owner is released unrecorded first; the same key is
    // claimed again while kept.
    if (m_project && (m_project != project || m_uniqueString != uniqueString || m_owner != owner))
        End(false);
    const IDownloadProject::Claim claim = project->ClaimPicture(uniqueString, owner, std::move(recorded));
    // Only a Taken claim is remembered; otherwise the fields keep what they held.
    if (claim == IDownloadProject::Claim::Taken) {
        m_project = project;
        m_uniqueString = uniqueString;
        m_owner = owner;
    }
    return claim;
}

void PictureClaim::Writes(const JudgedFile& file)
{
    if (m_project)
        m_project->CopyWrites(m_uniqueString, m_owner, file);
}

IDownloadProject::Claim PictureClaim::Record(const std::atomic<int>& stop, std::vector<JudgedFile>& otherFiles)
{
    otherFiles.clear();
    // With no claim held the answer is Taken, so duplicates are recorded.
    return m_project ? m_project->RecordPicture(m_uniqueString, m_owner, stop, otherFiles)
                     : IDownloadProject::Claim::Taken;
}

void PictureClaim::End(bool recorded)
{
    if (!m_project)
        return;
    if (recorded)
        m_project->PictureSaved(m_uniqueString, m_owner);
    else
        m_project->ReleasePicture(m_uniqueString, m_owner);
    // Cleared so that a later End, such as the destructor's, does nothing.
    m_project = nullptr;
    m_uniqueString.clear();
    m_owner = nullptr;
}

void PictureTransfer::SetFile(const std::string& filePath, int fd, bool madeHere)
{
    path = filePath;
    made = madeHere;
    ours = true;
    struct stat st {};
    // When fstat fails, device and inode keep their earlier values.
    if (::fstat(fd, &st) == 0) {
        device = uint64_t(st.st_dev);
        inode = uint64_t(st.st_ino);
    }
}

bool PictureTransfer::StillOurs() const
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link put at the path fails, as does any file
    // whose device or inode differs.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_dev) == device &&
           uint64_t(st.st_ino) == inode;
}
