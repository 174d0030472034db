#pragma once
// A file reached from a root folder down through real folders only: the
// root is a folder already opened (a KnownFolder, once for a whole pass),
// every folder below it and the file are opened without following a link;
// the file is checked, read and deleted through these descriptors, so what
// is checked is what is deleted.
#include "platform/file/UniqueFd.h"

#include <sys/stat.h>

#include <string>

namespace kv {

// A folder as the program took it up (a project's picture folder or data
// folder when the project opened): its path, and the folder that path led
// to then (device and inode, links followed). A path that later leads
// elsewhere (the folder renamed away, a link put in its place) no longer
// opens it.
class KnownFolder {
public:
    KnownFolder() = default;
    // Takes the folder at `path` now; unknown when there is none there.
    explicit KnownFolder(std::string path);

    const std::string& Path() const { return path_; }
    bool IsKnown() const { return known_; }
    // True when `st` is of the folder taken.
    bool Is(const struct stat& st) const;
    // The folder at Path() (links followed), opened O_DIRECTORY, only while
    // it is still the folder taken; else nothing is open.
    UniqueFd Open() const;

private:
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool known_ = false;
};

class BeneathFile {
public:
    // `relative`: a path below the folder `rootFd` ("a/b.jpg"); false for "",
    // absolute, "." or ".." parts, a link or non-folder on the way, or a file
    // that is not a regular file. Empty parts ("a//b.jpg") are passed over as
    // the system passes them over. A failed Open leaves nothing open.
    bool Open(int rootFd, const std::string& relative);
    bool IsOpen() const { return file_.IsOpen(); }

    int FileFd() const { return file_.Get(); }      // O_RDONLY|O_NOFOLLOW|O_CLOEXEC|O_NONBLOCK
    int FolderFd() const { return folder_.Get(); }  // the folder that holds it
    const std::string& Name() const { return name_; }  // its name in that folder
    const struct stat& Stat() const { return stat_; }  // fstat of FileFd()

    // True while `name` in FolderFd() is still the opened file (not
    // following a link: same device and inode).
    bool IsStillThere() const;
    // unlinkat(FolderFd(), Name(), 0), only while that name in that folder
    // is still the opened file. False otherwise.
    bool Unlink();

private:
    UniqueFd folder_;
    UniqueFd file_;
    std::string name_;
    struct stat stat_ {};
};

} // namespace kv
