#pragma once
// The open project (theProject) as the HTTP client sees it while it saves
// pictures: every client uses it unless it is given another.
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/DownloadProject.h"
#include "engine/NumberedNames.h"

class CProject;

class ProjectDownload : public IDownloadProject {
public:
    explicit ProjectDownload(CProject& project) : m_project(project) {}

    std::string PictureFolder() const override;
    int FolderMode() const override;
    int NamingMode() const override;
    bool RestoreFileTime() const override;
    bool KeepDuplicates() const override;
    bool TemplateUsesSequence() const override;
    bool HasUniqueString(const std::string& uniqueString) override;
    Claim ClaimPicture(const std::string& uniqueString, const void* owner, std::function<void()> recorded) override;
    void CopyWrites(const std::string& uniqueString, const void* owner, const JudgedFile& file) override;
    Claim RecordPicture(const std::string& uniqueString, const void* owner, const std::atomic<int>& stop,
                        std::vector<JudgedFile>& otherFiles) override;
    void PictureSaved(const std::string& uniqueString, const void* owner) override;
    void ReleasePicture(const std::string& uniqueString, const void* owner) override;
    // Also forgets the numbered names: files may have changed between runs.
    void ClearPictureClaims() override;
    bool RecordsFile(const std::string& path, const struct stat& st) override;
    CNumberedNames* NumberedNames() override { return &m_names; }
    std::string FormatFileName(const CURLParser& url, const std::string& referrer, const CImageInfo& info,
                               const std::string& note, const std::string& taskName,
                               const std::string& fileDate) override;

private:
    CProject& m_project;
    struct PictureClaim {
        bool recorded = false;
        const void* recorder = nullptr;  // the whole copy being recorded now
        // The copies in flight, each with what tells it another was recorded
        // and the file it writes.
        struct Copy {
            std::function<void()> recorded;
            JudgedFile file;
        };
        std::unordered_map<const void*, Copy> copies;
    };
    std::mutex m_claimsLock;
    // Signalled when a copy is recorded or gives its claim back.
    std::condition_variable m_claimEnded;
    std::unordered_map<std::string, PictureClaim> m_claims;
    CNumberedNames m_names;
};

// The adapter over theProject.
IDownloadProject& TheProjectDownload();
