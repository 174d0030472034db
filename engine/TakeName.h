#pragma once
// A file taking the name of another that was judged to go: a whole picture
// saved under a numbered name takes the name of the file it was numbered
// beside when that file is no more than this picture cut short (see
// CXInternet). The file at the name is replaced only while it is still the
// file that was judged: the same file (device and inode), with the same
// length and time of change. Anything else that stands there meanwhile
// stays, and the picture keeps its own name.
//
// The names are exchanged (renameat2 RENAME_EXCHANGE), and what was moved
// away is checked to be the judged file before it is deleted; anything else
// goes back. A file system that cannot exchange two names (FAT, some FUSE
// and network mounts) has the file at the name looked at through a
// descriptor once more, and the picture renamed over it: only the moment
// between that look and the rename is left open there.
//
// The file that takes the name takes the permission bits of the one it
// replaces, so that what the user gave the name is kept.
#include <cstdint>
#include <string>

struct stat;

// What the file at a name was when it was judged.
struct JudgedFile {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t length = 0;
    int64_t modified = 0;  // nanoseconds since 1970
};

// The file at `path` as `st` shows it.
JudgedFile JudgedFileOf(const std::string& path, const struct stat& st);
// True when `st` shows the judged file unchanged: a regular file, the same
// one, of the same length and time of change.
bool IsStillJudged(const struct stat& st, const JudgedFile& judged);

// Moves the file at `ours` to `theirs.path`, replacing the file standing
// there only while that is still `theirs`; `ours` takes its permission
// bits. True when `ours` now has the name and what stood there is gone;
// false when nothing changed (the file at the name is another, or changed,
// either file is missing, or the file system refused).
bool TakeNameOf(const std::string& ours, const JudgedFile& theirs);

// For tests and measurements on an ordinary file system: while set, every
// exchange of two names fails as on a file system that cannot do it
// (EINVAL), so that TakeNameOf goes the other way. Returns the setting in
// use before.
bool RefuseNameExchangeForTest(bool refuse);
