/*
 * Opens a regular file below a folder that is already open, one path part at a time, and keeps the
 * descriptor of the folder that holds it together with its name and its stat. Along the way it
 * refuses links, "." and ".." parts and anything that is not a folder. KnownFolder records the
 * device and inode a folder path leads to when it is constructed, and its Open reopens that path
 * only while it still leads to the same folder, giving a root descriptor for BeneathFile::Open.
 * IsStillThere and Unlink look up the kept name again inside the kept folder descriptor and
 * compare device and inode, so deletion happens only while the name still refers to the file that
 * was opened.
 */
#include "platform/file/BeneathFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

namespace {

// The parts of a relative path; false for an absolute one, a "." or ".."
// part or no file name at the end.
bool SplitBeneath(std::string_view relative, std::vector<std::string>* parts)
{
    // A leading slash makes the path absolute and a trailing one leaves no file name, so both are
    // refused before any splitting.
    if (relative.empty() || relative.front() == '/' || relative.back() == '/')
        return false;
    size_t start = 0;
    // The `<=` lets the last part, which has no slash after it, be taken; after it start is size +
    // 1 and the loop ends. For example, "a//b.jpg" yields "a", "" and "b.jpg", and the empty part
    // is skipped.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts->emplace_back(part);
        start = end + 1;
    }
    return !parts->empty();
}

// Retries openat only while a signal interrupts it; any other failure returns -1 with errno left
// set.
int OpenRetrying(int dirFd, const char* name, int flags)
{
    int fd;
    do
        fd = ::openat(dirFd, name, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

KnownFolder::KnownFolder(std::string path) : path_(std::move(path))
{
    struct stat st {};
    if (!path_.empty() && ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
        known_ = true;
    }
}

bool KnownFolder::Is(const struct stat& st) const
{
    return known_ && S_ISDIR(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_;
}

UniqueFd KnownFolder::Open() const
{
    if (!known_)
        return UniqueFd();
    // Opening by path follows links, so fstat on the opened descriptor is what confirms it is
    // still the recorded device and inode.
    UniqueFd folder(OpenRetrying(AT_FDCWD, path_.c_str(), kFolderFlags));
    struct stat st {};
    if (!folder.IsOpen() || ::fstat(folder.Get(), &st) != 0 || !Is(st))
        return UniqueFd();
    return folder;
}

bool BeneathFile::Open(int rootFd, const std::string& relative)
{
    // Everything is cleared first, so any early return below leaves the object with nothing open.
    file_.Reset();
    folder_.Reset();
    name_.clear();
    stat_ = {};

    std::vector<std::string> parts;
    if (rootFd < 0 || !SplitBeneath(relative, &parts))
        return false;

    // The root as the caller opened it; below it, real folders only.
    UniqueFd folder(OpenRetrying(rootFd, ".", kFolderFlags));
    if (!folder.IsOpen())
        return false;
    // Every part but the last must be a folder: O_NOFOLLOW makes a link fail to open, and
    // O_DIRECTORY makes a non-folder fail.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        UniqueFd next(OpenRetrying(folder.Get(), parts[i].c_str(),
                                   kFolderFlags | O_NOFOLLOW));
        if (!next.IsOpen())
            return false;
        folder = std::move(next);
    }

    // A device, pipe or link is refused before it is opened, so opening has
    // no side effect; what was opened is then checked to be what was looked at.
    const std::string& name = parts.back();
    struct stat seen {};
    // AT_SYMLINK_NOFOLLOW reports a link itself rather than its target, so S_ISREG refuses links,
    // devices and pipes before anything is opened.
    if (::fstatat(folder.Get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
        return false;
    // O_NONBLOCK keeps the open from waiting if a FIFO was put under this name after the fstatat;
    // the check below then rejects it.
    UniqueFd file(OpenRetrying(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // Comparing device and inode with the earlier fstatat catches a different file put in place
    // between the look and the open.
    if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, seen))
        return false;

    folder_ = std::move(folder);
    file_ = std::move(file);
    name_ = name;
    stat_ = st;
    return true;
}

bool BeneathFile::IsStillThere() const
{
    if (!file_.IsOpen())
        return false;
    struct stat now {};
    // The name is looked up in the held folder descriptor rather than by path, so a renamed parent
    // folder does not change the answer.
    return ::fstatat(folder_.Get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, stat_);
}

bool BeneathFile::Unlink()
{
    // If the name now refers to a different file, false is returned and nothing is unlinked.
    return IsStillThere() && ::unlinkat(folder_.Get(), name_.c_str(), 0) == 0;
}

} // namespace kv
