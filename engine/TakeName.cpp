#include "engine/TakeName.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/CoreFile.h"
#include "platform/file/UniqueFd.h"

namespace {

std::atomic<bool> theExchangeRefused{false};

int ExchangeNames(const std::string& a, const std::string& b)
{
    if (theExchangeRefused.load()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

// The answers of a file system that cannot exchange two names at all, as
// against an exchange that failed (a file gone, no permission). ENOTSUP is
// EOPNOTSUPP on Linux.
bool CannotExchange(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

kv::UniqueFd OpenToLook(const std::string& path)
{
    return kv::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

} // namespace

JudgedFile JudgedFileOf(const std::string& path, const struct stat& st)
{
    JudgedFile judged;
    judged.path = path;
    judged.device = uint64_t(st.st_dev);
    judged.inode = uint64_t(st.st_ino);
    judged.length = int64_t(st.st_size);
    judged.modified = kv::NanosecondsOf(st.st_mtim);
    return judged;
}

bool IsStillJudged(const struct stat& st, const JudgedFile& judged)
{
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == judged.device && uint64_t(st.st_ino) == judged.inode &&
           int64_t(st.st_size) == judged.length && kv::NanosecondsOf(st.st_mtim) == judged.modified;
}

bool TakeNameOf(const std::string& ours, const JudgedFile& theirs)
{
    const kv::UniqueFd own = OpenToLook(ours);
    const kv::UniqueFd their = OpenToLook(theirs.path);
    struct stat os {}, ts {};
    if (!own.IsOpen() || !their.IsOpen() || ::fstat(own.Get(), &os) != 0 || ::fstat(their.Get(), &ts) != 0 ||
        !S_ISREG(os.st_mode) || !IsStillJudged(ts, theirs) || (os.st_dev == ts.st_dev && os.st_ino == ts.st_ino))
        return false;
    // The permissions go over first: the name never shows the file with
    // other permissions than the user gave it. They go back on a failure.
    const mode_t ownMode = os.st_mode & 07777;
    const mode_t theirMode = ts.st_mode & 07777;
    if (ownMode != theirMode && ::fchmod(own.Get(), theirMode) != 0)
        return false;
    auto unchanged = [&] {
        if (ownMode != theirMode)
            (void)::fchmod(own.Get(), ownMode);
        return false;
    };
    if (ExchangeNames(ours, theirs.path) == 0) {
        struct stat moved {};
        if (::lstat(ours.c_str(), &moved) == 0 && IsStillJudged(moved, theirs)) {
            ::unlink(ours.c_str());
            return true;
        }
        // Another file stood at the name by the time of the exchange.
        (void)ExchangeNames(ours, theirs.path);
        return unchanged();
    }
    if (!CannotExchange(errno))
        return unchanged();
    // No exchange here: the name is looked at once more, just before the
    // rename goes over it.
    struct stat now {};
    if (::lstat(theirs.path.c_str(), &now) != 0 || !IsStillJudged(now, theirs) ||
        ::rename(ours.c_str(), theirs.path.c_str()) != 0)
        return unchanged();
    return true;
}

bool RefuseNameExchangeForTest(bool refuse)
{
    return theExchangeRefused.exchange(refuse);
}
