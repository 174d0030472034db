#pragma once
// A file reached from a root folder down through real folders only: the
// root is opened as the user gave it, every folder below it and the file
// without following a link; the file is checked, read and deleted through
// these descriptors, so what is checked is what is deleted.
#include "platform/file/UniqueFd.h"

#include <sys/stat.h>

#include <string>

namespace kv {

class BeneathFile {
public:
    // `relative`: a path below `root` ("a/b.jpg"); false for "", absolute,
    // "." or ".." parts, a link or non-folder on the way, or a file that is
    // not a regular file. Empty parts ("a//b.jpg") are passed over as the
    // system passes them over. A failed Open leaves nothing open.
    bool Open(const std::string& root, const std::string& relative);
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
