#pragma once
// The picture of the link in hand, as the HTTP client knows it from the
// answer that decided it to the end of the link, across the link's tries:
// what its first answer said of it (its length and validator), its file and
// whose that file is, and its claim among the copies other links fetch.
//
// Only the worker's thread that owns the client touches it; the claim's
// "recorded elsewhere" word comes from the recording thread (see
// IDownloadProject::ClaimPicture) and is read through the client.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/DownloadProject.h"
#include "engine/NumberedNames.h"

// A copy's claim on its picture; given back when it ends, unless the copy
// was recorded.
class PictureClaim {
public:
    PictureClaim() = default;
    ~PictureClaim() { End(false); }
    PictureClaim(const PictureClaim&) = delete;
    PictureClaim& operator=(const PictureClaim&) = delete;

    // Claims `uniqueString` for `owner` (a claim of another picture still
    // held ends first); `recorded` as IDownloadProject::ClaimPicture says.
    IDownloadProject::Claim Take(IDownloadProject* project, const std::string& uniqueString, const void* owner,
                                 std::function<void()> recorded);
    // The copy writes the file at `path`.
    void Writes(const JudgedFile& file);
    // The copy arrived whole: may it be recorded (IDownloadProject::
    // RecordPicture)? Taken when no claim is held (duplicates are kept).
    IDownloadProject::Claim Record(const std::atomic<int>& stop, std::vector<JudgedFile>& otherFiles);
    // The copy ended: recorded, or not.
    void End(bool recorded);
    bool Held() const { return m_project != nullptr; }

private:
    IDownloadProject* m_project = nullptr;
    std::string m_uniqueString;
    const void* m_owner = nullptr;
};

struct PictureTransfer {
    // What the first answer said: the picture's length (0 when it sent
    // none) and its validator (CXURLInfo::m_strValidator).
    int32_t length = 0;
    std::string validator;
    // Its file (full path; empty: none yet).
    std::string path;
    // Made by a transfer of this link: the only file the link deletes when
    // the picture cannot be recorded. `created` is how it was made.
    bool made = false;
    NumberedFile created;
    // The link's own to continue, drop or give up on: made here, or a part
    // of this picture that a Pause or a killed run left and this link took.
    bool ours = false;
    // The file as it was opened, so that only that file is ever deleted.
    uint64_t device = 0;
    uint64_t inode = 0;
    // Decided before its size was known and cut short: measured and filtered
    // once a continuation has made it whole.
    bool measurePending = false;
    PictureClaim claim;

    // Forgets the file (the claim stays until End).
    void ForgetFile()
    {
        path.clear();
        made = false;
        created = NumberedFile();
        ours = false;
        device = 0;
        inode = 0;
        measurePending = false;
    }
    // Notes the file open at `fd` as the picture's.
    void SetFile(const std::string& filePath, int fd, bool madeHere);
    // The file at `path` is still the one noted.
    bool StillOurs() const;
};
