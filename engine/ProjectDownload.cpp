#include "engine/ProjectDownload.h"

#include "core/FileNameUrl.h"
#include "core/Project.h"
#include "core/RecordedFiles.h"
#include "engine/URLParser.h"

std::string ProjectDownload::PictureFolder() const
{
    return m_project.GetPictureFolder();
}

int ProjectDownload::FolderMode() const
{
    return m_project.GetFolderMode();
}

int ProjectDownload::NamingMode() const
{
    return m_project.GetNamingMode();
}

bool ProjectDownload::RestoreFileTime() const
{
    return m_project.GetFileTimeFlag();
}

bool ProjectDownload::KeepDuplicates() const
{
    return m_project.GetKeepDuplicates();
}

bool ProjectDownload::TemplateUsesSequence() const
{
    return m_project.TemplateHasSequence();
}

bool ProjectDownload::HasUniqueString(const std::string& uniqueString)
{
    return m_project.GetPictureDatabase().GetPictureList().HasUniqueString(uniqueString) != 0;
}

bool ProjectDownload::ClaimPicture(const std::string& uniqueString)
{
    // The list's lock is taken inside the claims lock, never the other way.
    std::lock_guard lock(m_claimsLock);
    if (HasUniqueString(uniqueString))
        return false;
    return m_claims.insert(uniqueString).second;
}

void ProjectDownload::ReleasePicture(const std::string& uniqueString)
{
    std::lock_guard lock(m_claimsLock);
    m_claims.erase(uniqueString);
}

bool ProjectDownload::RecordsFile(const std::string& path, const struct stat& st)
{
    return RecordedFiles(m_project.GetPictureDatabase().GetPictureList(), {path}).Names(path, st);
}

void ProjectDownload::ClearPictureClaims()
{
    {
        std::lock_guard lock(m_claimsLock);
        m_claims.clear();
    }
    m_names.Clear();
}

std::string ProjectDownload::FormatFileName(const CURLParser& url, const std::string& referrer, const CImageInfo& info,
                                            const std::string& note, const std::string& taskName,
                                            const std::string& fileDate)
{
    return m_project.FormatFileName(FileNameUrl::From(url), referrer, info, note, taskName, m_project.GetTitle(),
                                    fileDate);
}

IDownloadProject& TheProjectDownload()
{
    static ProjectDownload adapter(theProject);
    return adapter;
}
