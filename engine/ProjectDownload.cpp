/*
 * Adapts the open project to IDownloadProject: the getters forward to the project, and a map of
 * claims keyed by unique string coordinates owners that download the same picture at once. An
 * owner claims the picture when its copy starts and reports the file it writes with CopyWrites.
 * RecordPicture lets one owner at a time record the picture and hands it the other copies' files.
 * PictureSaved ends the other copies through their callbacks, and ReleasePicture gives a claim
 * back. m_claimEnded wakes any owner waiting to record.
 */
#include "engine/ProjectDownload.h"

#include <chrono>

#include "core/FileNameUrl.h"
#include "core/Project.h"
#include "core/RecordedFiles.h"
#include "engine/URLParser.h"

namespace {

// How often a whole copy waiting for another copy's record looks at its stop flag.
constexpr int kClaimWaitSliceMs = 50;

} // namespace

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
    // A nonzero answer means the picture list already holds a record with this unique string.
    return m_project.GetPictureDatabase().GetPictureList().HasUniqueString(uniqueString) != 0;
}

IDownloadProject::Claim ProjectDownload::ClaimPicture(const std::string& uniqueString, const void* owner,
                                                      std::function<void()> recorded)
{
    // The list's lock is taken inside the claims lock, never the other way.
    std::lock_guard lock(m_claimsLock);
    if (HasUniqueString(uniqueString))
        return Claim::Known;
    // operator[] makes an empty claim when none exists; recorded marks a picture saved in this run
    // that the list does not yet show.
    PictureClaim& claim = m_claims[uniqueString];
    if (claim.recorded)
        return Claim::Known;
    // A repeated claim by the same owner replaces its callback but keeps the file it reported.
    claim.copies[owner].recorded = std::move(recorded);
    return Claim::Taken;
}

void ProjectDownload::CopyWrites(const std::string& uniqueString, const void* owner, const JudgedFile& file)
{
    std::lock_guard lock(m_claimsLock);
    const auto it = m_claims.find(uniqueString);
    // Without a claim, or for an owner that has not claimed, the file is dropped.
    if (it == m_claims.end())
        return;
    const auto copy = it->second.copies.find(owner);
    if (copy != it->second.copies.end())
        copy->second.file = file;
}

IDownloadProject::Claim ProjectDownload::RecordPicture(const std::string& uniqueString, const void* owner,
                                                       const std::atomic<int>& stop, std::vector<JudgedFile>& otherFiles)
{
    std::unique_lock lock(m_claimsLock);
    for (;;) {
        if (HasUniqueString(uniqueString))
            return Claim::Known;
        PictureClaim& claim = m_claims[uniqueString];
        if (claim.recorded)
            return Claim::Known;
        // The first owner to ask becomes the recorder; the same owner asking again succeeds again.
        // Example: copies A (a.jpg), B (no file yet) and C (c.jpg); A records and gets otherFiles
        // = [c.jpg].
        if (claim.recorder == nullptr || claim.recorder == owner) {
            claim.recorder = owner;
            otherFiles.clear();
            for (const auto& [copy, what] : claim.copies)
                if (copy != owner && !what.file.path.empty())
                    otherFiles.push_back(what.file);
            return Claim::Taken;
        }
        // Another whole copy is being recorded: its thumbnail and record are
        // made on the disk within their own bounds; a stop ends the wait sooner.
        if (stop.load() != 0)
            return Claim::Stopped;
        // wait_for releases the lock while waiting, so the stop flag is rechecked at least every
        // slice even when no notify comes.
        m_claimEnded.wait_for(lock, std::chrono::milliseconds(kClaimWaitSliceMs));
    }
}

void ProjectDownload::PictureSaved(const std::string& uniqueString, const void* owner)
{
    {
        std::lock_guard lock(m_claimsLock);
        // try_emplace notes the save even for a picture that was never claimed.
        const auto it = m_claims.try_emplace(uniqueString).first;
        PictureClaim& claim = it->second;
        claim.copies.erase(owner);
        // The other copies end at once, whatever they are doing.
        for (auto& [copy, what] : claim.copies)
            if (what.recorded)
                what.recorded();
        // Once the list holds the picture, the list answers for it: the run
        // keeps no claim per picture it saved.
        if (HasUniqueString(uniqueString)) {
            m_claims.erase(it);
        } else {
            // The claim is kept, marked as recorded, so later claims and records answer Known
            // until the list shows the picture or the claims are cleared.
            claim.recorded = true;
            claim.recorder = nullptr;
            claim.copies.clear();
        }
    }
    // Waiting recorders wake, recheck and return Known.
    m_claimEnded.notify_all();
}

void ProjectDownload::ReleasePicture(const std::string& uniqueString, const void* owner)
{
    {
        std::lock_guard lock(m_claimsLock);
        const auto it = m_claims.find(uniqueString);
        if (it == m_claims.end())
            return;
        PictureClaim& claim = it->second;
        claim.copies.erase(owner);
        if (claim.recorder == owner)
            claim.recorder = nullptr;
        // Only an idle claim is erased; a recorded one stays as the mark of the save.
        if (!claim.recorded && claim.recorder == nullptr && claim.copies.empty())
            m_claims.erase(it);
    }
    m_claimEnded.notify_all();
}

bool ProjectDownload::RecordsFile(const std::string& path, const struct stat& st)
{
    // Asks a RecordedFiles built over this one path whether the list names the file with these
    // stat values.
    return RecordedFiles(m_project.GetPictureDatabase().GetPictureList(), {path}).Names(path, st);
}

void ProjectDownload::ClearPictureClaims()
{
    {
        std::lock_guard lock(m_claimsLock);
        m_claims.clear();
    }
    // A recorder still waiting now finds no claim, gets a fresh one with no recorder, and takes
    // it.
    m_claimEnded.notify_all();
    m_names.Clear();
}

std::string ProjectDownload::FormatFileName(const CURLParser& url, const std::string& referrer, const CImageInfo& info,
                                            const std::string& note, const std::string& taskName,
                                            const std::string& fileDate)
{
    // The project's title is passed along with the caller's values.
    return m_project.FormatFileName(FileNameUrl::From(url), referrer, info, note, taskName, m_project.GetTitle(),
                                    fileDate);
}

IDownloadProject& TheProjectDownload()
{
    // The adapter is made on the first call, with initialisation that is thread-safe, and lives
    // until exit.
    static ProjectDownload adapter(theProject);
    return adapter;
}
