#pragma once
// Creating a picture's file under its name, or under the next free numbered
// name ("name_1.ext", "name_2.ext", ...) when the name is taken by another
// picture; a name that already holds this picture (what a paused run left,
// or a picture whose record was lost) is reported instead.
//
// A file holds this picture when its unique string, made over the picture's
// length, is the picture's, and it is this picture whole or can be a part of
// it: it has the picture's length; or it is shorter, no record of the
// project names it (by its path, or the same file by another path: a
// recorded file is a stored picture, RecordedFiles.h), and the list of
// partial pictures (PartialFiles.h) names it as this picture's, or, when the
// list names it not (the process was killed in the middle of the picture),
// its own structure ends inside (core/PictureEnd.h: cut, or a type whose end
// tells nothing). A longer file, a shorter one whose structure completes, or
// is broken, and one listed as another picture's part are other pictures
// that share the first bytes. A picture whose length is not known (sent
// without one) is taken by its unique string alone. A file that a transfer
// is writing (it holds the file's flock: a copy of the picture that another
// link fetches at the same time) is numbered past, never taken. Each file
// standing at a name is opened once, and all its checks read that
// descriptor.
//
// An empty file that no record and no list names is what a killed run left
// of a picture that had a name but no bytes yet: the picture takes it as its
// own file and writes on. A file this program makes never stands empty: it
// is made with the picture's first bytes in it before its name appears (a
// nameless file linked in; where the file system has none, created and
// written at once), and every file a transfer writes is held under an
// exclusive flock, so an empty file that a transfer writes (a continued one
// it truncated) is never taken from it.
//
// The plain walk tries "name", "name_1", ... in turn and reads the first
// bytes of every file that stands there to see whether it is this picture,
// so the n-th picture of one name costs n file reads. CNumberedNames, shared
// by a run's workers, remembers per folder and name the numbers taken and a
// digest of the first bytes of each of their files, so that a picture goes
// straight to the first number not taken, or to the number that holds its
// bytes, and each file is read at most once. It gives the plain walk's
// answer: a number it remembers holding this picture is checked on disk
// before it is reported, numbers past those it knows are walked as the plain
// walk does, and a folder that changed other than through it (its time of
// change moved) is forgotten and walked again. A change that leaves the
// time of change where it was goes unseen, though: on a file system whose
// times are coarse (a second, or a clock tick), one made from outside in the
// same tick as the last change seen here. Then a number freed is not given
// again until the folder is walked afresh, and a file put under a number
// already walked is not read, so a picture it holds may be saved once more
// under a new number or found under a higher one than the plain walk finds.
// No file is ever overwritten: every file is created only where none stands.
// It is bounded in folders, names and numbers; past a bound the plain walk
// runs.
//
// Lock order: the folder table's lock, released before a folder's own lock
// is taken; a folder's lock is held while its names are walked and its files
// are created, so two workers never number the same name at once. A fallback
// to the plain walk lets it go first: that walk needs no lock. The record
// look-up (`recorded`) takes the picture list's lock inside a folder's lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ImageTypes.h"
#include "engine/TakeName.h"
#include "platform/file/UniqueFd.h"

struct stat;

// What the walk compares a file with: the picture's unique string, the size
// to make a file's unique string over (the response's Content-Length; 0 when
// none is known), the picture's first bytes (at most the 8192 the unique
// string was made of) and its detected type (how a whole one ends). The
// unique string is made over compareSize and firstBytes, so that a digest of
// the first bytes stands in for it. `contents` are the bytes the file is made
// with (every byte of the picture held so far; firstBytes begins it), and
// `recorded` tells whether a record of the project names a file (its path
// and status); none: no record names any.
struct NumberedPicture {
    std::string uniqueString;
    int32_t compareSize = 0;
    std::string_view firstBytes;
    int type = IMGTYPE_UNKNOWN;
    std::string_view contents;
    std::function<bool(const std::string& path, const struct stat& st)> recorded;
};

struct NumberedFile {
    enum Kind { Created, OnDisk, Failed, Stopped };
    Kind kind = Failed;
    std::string path;  // the file created, or the one that holds the picture
    int number = 0;    // 0 for the name itself
    kv::UniqueFd fd;   // Created: open for writing after `contents`, under an exclusive flock
    // Created: the first file the walk passed (a lower number) that nothing
    // names, whose structure completes and which is shorter than the
    // picture: another picture, or this one cut where its structure ends
    // and bytes follow (see CXInternet: the whole picture may take its name
    // when the file is, byte for byte, its start: TakeName.h). Empty path:
    // none.
    using Whole = JudgedFile;
    Whole whole;
};

class CNumberedNames {
public:
    struct Limits {
        size_t folders = 4096;
        size_t names = 200000;
        size_t numbers = 2000000;
    };
    CNumberedNames() = default;
    explicit CNumberedNames(Limits limits) : m_limits(limits) {}
    CNumberedNames(const CNumberedNames&) = delete;
    CNumberedNames& operator=(const CNumberedNames&) = delete;

    // Forgets everything (a new run: the files may have changed meanwhile).
    void Clear();
    // Deletes a file Create made and gives its number back.
    void RemoveCreated(const NumberedFile& file);

    struct Folder;
    struct Name;

private:
    friend NumberedFile CreateNumbered(const std::string& path, const NumberedPicture& picture,
                                       const std::atomic<int>& stop, CNumberedNames* names);
    std::shared_ptr<Folder> FolderOf(const std::string& folder, bool make);

    Limits m_limits;
    std::mutex m_lock;  // the folder table
    std::unordered_map<std::string, std::shared_ptr<Folder>> m_folders;
    std::atomic<size_t> m_names{0};
    std::atomic<size_t> m_numbers{0};
};

// The highest number tried after the name itself.
inline constexpr int kMaxNumberedName = 100000;

// The name a numbered file was numbered from ("p.jpg" for "p_2.jpg" of
// number 2); the file's own path for number 0.
std::string NameOfNumbered(const NumberedFile& file);

// Creates the file for `picture` at `path` or its first free numbered name
// (see above). Without `names` the plain walk runs. `stop` ends a long walk.
NumberedFile CreateNumbered(const std::string& path, const NumberedPicture& picture, const std::atomic<int>& stop,
                            CNumberedNames* names);
