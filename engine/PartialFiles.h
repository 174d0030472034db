#pragma once
// The partial picture files that a Pause leaves. A picture cut short by a
// Pause stays on disk, for the fetch that resumes its link to continue (it
// finds the file by its name and first bytes). When nothing will continue
// it (the run completes or is aborted, its queue is dropped, a run starts
// over instead of resuming it) it is deleted here, so that no file stays that
// no record names and no later fetch of the picture takes a numbered name
// because of it.
//
// Only files this list names are ever deleted, and each only while it is
// still the file the Pause left: a regular file inside the picture folder (no
// link, no ".." on the way), the same file (device, inode, length and times
// as they were at the Pause), a picture by its own bytes, holding the
// picture's unique string, shorter than the picture's length where that is
// known, named by no record (by its path, or as the same file by another),
// and ending inside its own structure (core/PictureEnd.h: a picture whose
// structure completes is whole, whatever length the list claims for it). A
// list from elsewhere (a project received
// from someone else, a damaged or edited file) can so delete nothing but such
// a file, and an entry that cannot say which file it was kept as is not read.
// A part this run gave up on (its link failed for good, or the run took over
// a part a killed run left and could not finish it) goes on fewer checks: it
// is deleted while it is still the same file, inside the picture folder and
// named by no record, whatever its bytes (a whole picture's included): this
// run made or took it. That mark lives in memory only and is never written
// to the list, so that no list read back can steer it: a list's entries all
// get the full checks.
// The picture folder is the one the project opened, opened once for the
// cleanup; each file is opened from it down through real folders and
// checked, read and deleted through what was opened (platform/file/
// BeneathFile.h): a folder swapped for a link meanwhile, the picture folder
// itself included, leads nowhere else.
//
// The list belongs to the open project: it is replaced when a project opens
// (by the list beside its pause files, or none) and emptied when a project
// closes or a new one is made. It lives as long as the pause files it goes
// with: declining the paused queue keeps both, for the question asked again
// at the next opening.
//
// The list goes with the pause files, saved, loaded and dropped with them as
// one set (PauseState.h), as "<pauseBase>.m03" (names relative
// to the picture folder), little-endian: the 8 bytes "KVPARTS3", i32 count,
// then per file i32 length the unique string was made over, the 22-character
// unique string, i64 length on disk at the Pause, i64 device, i64 inode, i64
// modification and i64 change time (nanoseconds), i32 name length and the
// name, i32 validator length (0: none, at most kMaxValidator) and the
// validator. The form before it, "KVPARTS2", is the same without the
// validator's two fields and is still read (no validators). A file that
// breaks these bounds is read as no list; so is the oldest form without the
// file's identity (it began with the count).
//
// Threads: Kept, GaveUp and Recorded come from the workers; the rest from the
// thread that plays the user interface, between runs or at a run's end.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/XURLInfo.h"
#include "platform/file/BeneathFile.h"
struct stat;

class CPartialFiles {
public:
    static constexpr size_t kMaxFiles = 10000;
    static constexpr size_t kMaxName = 4096;
    static constexpr size_t kMaxValidator = CXURLInfo::kMaxValidator;

    struct Entry {
        std::string path;          // full path
        std::string uniqueString;  // the picture's 22 characters
        int32_t size = 0;          // the length it was made over (0: none known)
        // The file the Pause left, as a stat of it gave then.
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t length = 0;        // bytes on disk
        int64_t modified = 0;      // nanoseconds
        int64_t changed = 0;       // nanoseconds
        // The first answer's ETag, or its Last-Modified when it had none,
        // exactly as received (quotes and "W/" included), for the If-Range
        // of the request that continues the part; empty: none.
        std::string validator = {};
        // This run gave up on the part (see above); never saved.
        bool gaveUp = false;
    };

    // A Pause kept the partial picture at `path` (closed, as it is now on
    // disk); a path that is no regular file is not kept. A validator longer
    // than kMaxValidator, or with a byte no request header may carry (CR,
    // LF, NUL), is kept as none.
    void Kept(const std::string& path, const std::string& uniqueString, int32_t size,
              const std::string& validator = {});
    // This run gave up on the part at `path` (closed): listed as Kept lists
    // it, and deleted by DeleteLeft on the fewer checks above.
    void GaveUp(const std::string& path, const std::string& uniqueString, int32_t size,
                const std::string& validator = {});
    // The picture at `path` is whole and recorded: nothing more to do for it.
    void Recorded(const std::string& path);
    std::vector<Entry> Entries() const;
    // The entry of the file at `path`, if one is listed.
    std::optional<Entry> Find(const std::string& path) const;
    void Clear();

    // Writes the entries inside `pictureFolder` to `listPath`; with none the
    // file is deleted. False when it could not be written.
    bool Save(const std::string& listPath, const std::string& pictureFolder) const;
    // The entries become those of `listPath`, below `pictureFolder`; a
    // missing or damaged list gives none.
    void Load(const std::string& listPath, const std::string& pictureFolder);
    // Whether a record names the file at `path`, whose status is `st`.
    using RecordedTest = std::function<bool(const std::string& path, const struct stat& st)>;
    // Deletes every listed file that is still the partial picture the Pause
    // left, or the part this run gave up on (see above), and that `recorded`
    // does not name, from the picture folder as the project opened it (none
    // when it is no longer that folder); the list is emptied. Returns the
    // number of files deleted.
    int DeleteLeft(const kv::KnownFolder& pictureFolder, const RecordedTest& recorded);

private:
    void List(const std::string& path, const std::string& uniqueString, int32_t size, const std::string& validator,
              bool gaveUp);

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};

// The partial files of the open project's runs.
extern CPartialFiles thePartialFiles;
