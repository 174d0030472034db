/*
 * Wraps POSIX file descriptors for the storage layer. CoreFile opens, reads, writes, seeks, syncs
 * and locks one descriptor, retrying interrupted calls and recording a failing errno together with
 * its FileError class. AtomicFileWriter builds on it: Begin creates a uniquely named temporary
 * file beside the target, Write fills it, and Commit fsyncs it, renames it over the target and
 * syncs the folder, while Abort, also run by the destructor, removes it. CommitNew and
 * RenameNoReplace claim a name only when it is free, falling back from the no-replace rename to a
 * hard link and then to an exclusive placeholder; KeepDamagedFile uses them to take the first free
 * ".damaged" name.
 */
#include "platform/file/CoreFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

// ENOTDIR counts as not found because a path part that is a file rather than a folder means the
// named file cannot exist there; any errno not listed, such as ENOSPC, maps to Other.
FileError FileErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return FileError::None;
    case ENOENT:
    case ENOTDIR:
        return FileError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError::AccessDenied;
    default:
        return FileError::Other;
    }
}

CoreFile::~CoreFile()
{
    Close();
}

CoreFile::CoreFile(CoreFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), error_(other.error_), errno_(other.errno_)
{
    // The moved-from fd is set to -1 so that its destructor's Close does not shut the descriptor
    // now held here.
    other.fd_ = -1;
}

CoreFile& CoreFile::operator=(CoreFile&& other) noexcept
{
    // Without this guard, a self-move would Close the very descriptor it is about to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        error_ = other.error_;
        errno_ = other.errno_;
        other.fd_ = -1;
    }
    return *this;
}

// Always returns false, so callers can write `return Fail(errno)` or `call() == 0 || Fail(errno)`.
bool CoreFile::Fail(int err)
{
    errno_ = err;
    error_ = FileErrorFromErrno(err);
    return false;
}

bool CoreFile::Open(const std::string& path, Mode mode)
{
    Close();
    // The path and error state are reset before anything can fail, so LastError describes only
    // this Open.
    path_ = path;
    error_ = FileError::None;
    errno_ = 0;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::Update:
        flags |= O_RDWR;
        break;
    case Mode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case Mode::OpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // A missing file is not write-protected, so Create and OpenOrCreate can still make it.
    if (mode != Mode::Read && IsWriteProtected(path))
        return Fail(EACCES);
    // The 0644 applies only when O_CREAT actually creates the file, and the process umask can
    // narrow it further.
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return Fail(errno);
    struct stat st {};
    // An O_RDONLY open succeeds on a folder, so this fstat is what refuses one in Read mode; if
    // fstat itself fails, the open is kept.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail(EISDIR);
    }
    fd_ = fd;
    return true;
}

void CoreFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t CoreFile::Read(void* buf, size_t n)
{
    for (;;) {
        // A short count is returned as is; callers that need every byte use ReadExact.
        const ssize_t r = ::read(fd_, buf, n);
        if (r >= 0)
            return r;
        if (errno != EINTR) {
            Fail(errno);
            return -1;
        }
    }
}

bool CoreFile::ReadExact(void* buf, size_t n)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const int64_t r = Read(p, n);
        // End of file before n bytes (r == 0) is recorded as EIO; for r < 0, Read has already
        // recorded the errno.
        if (r <= 0)
            return r == 0 ? Fail(EIO) : false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool CoreFile::Write(const void* buf, size_t n)
{
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // A short write advances past the bytes taken and loops until all n bytes are written.
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR)
            continue;
        // A write that takes nothing (w == 0) ends with false rather than looping.
        if (w <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(w));
    }
    return true;
}

int64_t CoreFile::ReadAt(void* buf, size_t n, int64_t pos)
{
    for (;;) {
        // pread leaves the descriptor's file position where it was.
        const ssize_t r = ::pread(fd_, buf, n, pos);
        if (r >= 0)
            return r;
        if (errno != EINTR) {
            Fail(errno);
            return -1;
        }
    }
}

bool CoreFile::ReadExactAt(void* buf, size_t n, int64_t pos)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const int64_t r = ReadAt(p, n, pos);
        if (r <= 0)
            return r == 0 ? Fail(EIO) : false;
        p += r;
        // pos advances with p, so a short read continues where it stopped: 100 bytes at offset
        // 4096 that arrive as 60 then 40 make the second pread start at 4156.
        pos += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool CoreFile::WriteAt(const void* buf, size_t n, int64_t pos)
{
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, p, n, pos);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        p += w;
        pos += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool CoreFile::Seek(int64_t pos)
{
    // A success short-circuits to true; on failure, Fail records errno and yields false.
    return ::lseek(fd_, pos, SEEK_SET) >= 0 || Fail(errno);
}

bool CoreFile::SeekToEnd()
{
    return ::lseek(fd_, 0, SEEK_END) >= 0 || Fail(errno);
}

int64_t CoreFile::Tell() const
{
    // Tell and Size record no error and return -1 on failure.
    return ::lseek(fd_, 0, SEEK_CUR);
}

int64_t CoreFile::Size() const
{
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool CoreFile::Truncate(int64_t size)
{
    return ::ftruncate(fd_, size) == 0 || Fail(errno);
}

bool CoreFile::Flush()
{
    return ::fsync(fd_) == 0 || Fail(errno);
}

bool CoreFile::TryLockExclusive()
{
    // LOCK_NB makes the call return at once when the lock is held. flock locks belong to the open
    // file description, so a second CoreFile opening the same file also fails here.
    return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 || Fail(errno);
}

void CoreFile::Unlock()
{
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

bool CoreFile::IsSameFileAs(const std::string& path) const
{
    struct stat mine {};
    struct stat named {};
    // stat follows links, so a link at `path` that leads to this file also counts as the same
    // file.
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// --- AtomicFileWriter ---------------------------------------------------------

namespace {

// Makes a rename into the folder of `path` durable.
void SyncFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    // A path with no folder part lives in the current folder, hence ".".
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    Abort();
}

bool AtomicFileWriter::Begin(const std::string& target, unsigned newMode)
{
    Abort();
    // This is checked here as well because a rename over the target needs only folder permission,
    // so a protected target would otherwise still be replaced.
    if (IsWriteProtected(target)) {
        error_ = FileError::AccessDenied;
        return false;
    }
    target_ = target;
    std::string pattern = target + kWorkFileSuffix;
    // mkstemp fills the X's in place and creates the file exclusively. It is closed and reopened
    // through CoreFile so that file_ carries the path and error handling.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = FileErrorFromErrno(errno);
        return false;
    }
    ::close(fd);
    temp_ = pattern;
    if (!file_.Open(temp_, CoreFile::Mode::Update)) {
        error_ = file_.LastError();
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    // Keep the permissions of the file being replaced.
    struct stat st {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits of the file being
    // replaced; otherwise newMode is used.
    if (::stat(target.c_str(), &st) == 0)
        ::chmod(temp_.c_str(), st.st_mode & 07777);
    else
        ::chmod(temp_.c_str(), newMode);
    error_ = FileError::None;
    return true;
}

bool AtomicFileWriter::Write(const void* buf, size_t n)
{
    if (!file_.IsOpen())
        return false;
    if (!file_.Write(buf, n)) {
        error_ = file_.LastError();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (!file_.IsOpen())
        return false;
    // The data is synced before the rename, so the target name never refers to data that has not
    // yet reached the disk.
    if (!file_.Flush()) {
        error_ = file_.LastError();
        Abort();
        return false;
    }
    file_.Close();
    // The temporary file sits in the target's folder, so the rename stays within one file system.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = FileErrorFromErrno(errno);
        Abort();
        return false;
    }
    // temp_ is cleared so that the destructor's Abort has nothing left to remove.
    temp_.clear();
    SyncFolderOf(target_);
    return true;
}

bool AtomicFileWriter::CommitNew(const std::string& target)
{
    // file_ can already be closed after an earlier CommitNew that returned EEXIST, so only temp_
    // decides whether there is still something to commit.
    if (temp_.empty())
        return false;
    if (file_.IsOpen()) {
        if (!file_.Flush()) {
            error_ = file_.LastError();
            Abort();
            return false;
        }
        file_.Close();
    }
    if (!RenameNoReplace(temp_, target)) {
        // errno is saved because Abort's close and unlink may overwrite it; it is restored so the
        // caller can still see EEXIST.
        const int err = errno;
        if (err != EEXIST) {
            error_ = FileErrorFromErrno(err);
            Abort();
        }
        errno = err;
        return false;
    }
    temp_.clear();
    SyncFolderOf(target);
    return true;
}

// A second call does nothing more, because file_ is closed and temp_ is already empty.
void AtomicFileWriter::Abort()
{
    file_.Close();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, FileError* error, unsigned newMode)
{
    AtomicFileWriter w;
    // A failure in Begin or Write skips the rest, and w's destructor removes any temporary file.
    const bool ok = w.Begin(path, newMode) && w.Write(bytes) && w.Commit();
    if (error)
        *error = ok ? FileError::None : w.LastError();
    return ok;
}

bool ReadWholeFile(const std::string& path, size_t maxSize, std::string& out, FileError* error)
{
    CoreFile f;
    auto fail = [&](FileError e) {
        if (error)
            *error = e;
        return false;
    };
    if (!f.Open(path, CoreFile::Mode::Read))
        return fail(f.LastError());
    const int64_t size = f.Size();
    // The size check comes before resize: a 5 MB file with a maxSize of 1 MB is refused with
    // nothing allocated.
    if (size < 0 || static_cast<uint64_t>(size) > maxSize)
        return fail(FileError::Other);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !f.ReadExact(out.data(), out.size())) {
        out.clear();
        return fail(f.LastError());
    }
    if (error)
        *error = FileError::None;
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    // EEXIST is also reported when a plain file has that name; DirectoryExists turns that case
    // into false.
    return errno == EEXIST && DirectoryExists(path);
}

bool CreateDirs(const std::string& path)
{
    if (path.empty())
        return false;
    // Starting at 1 skips the empty prefix of an absolute path: for "/a/b", "/a" and then "/a/b"
    // are checked and created in turn.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (!DirectoryExists(part) && !CreateDir(part))
                return false;
        }
    }
    return true;
}

bool DeleteFile(const std::string& path)
{
    struct stat st {};
    // lstat means a link is removed itself rather than its target; folders are refused because
    // unlink does not remove them.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool RenameOver(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

int SystemRenameNoReplace(const char* from, const char* to)
{
    // With RENAME_NOREPLACE the call fails with EEXIST when `to` exists; RenameNoReplace treats
    // EINVAL or ENOSYS as the flag being unsupported.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int SystemLink(const char* from, const char* to)
{
    return ::link(from, to);
}

// These are held as function pointers so that SetRenameCallsForTest can swap them.
RenameCalls theRenameCalls{SystemRenameNoReplace, SystemLink};

// The placeholder at `path` is still the empty file made as `made`.
bool IsOwnPlaceholder(const std::string& path, const struct stat& made)
{
    struct stat now {};
    // An empty size as well as a matching device and inode tells the placeholder made here from
    // any file written there since.
    return ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev &&
           now.st_ino == made.st_ino && now.st_size == 0;
}

// For a file system with neither the flag nor hard links: the name is
// claimed by creating an empty placeholder exclusively (which never opens a
// file that is there), and the file is renamed over that placeholder, which
// is ours to replace. The placeholder is looked at once more just before the
// rename, so a file that someone else put in its place meanwhile is left
// alone; a rename that fails takes the placeholder away again.
bool RenameOverOwnPlaceholder(const std::string& from, const std::string& to)
{
    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0)
        return false;  // nothing to move: no placeholder is made
    // O_EXCL fails on any existing name, a dangling link included, so an existing file is never
    // opened.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;  // EEXIST: the name is taken
    struct stat made {};
    const bool known = ::fstat(fd, &made) == 0;
    ::close(fd);
    if (!known) {
        // Not seen on an open descriptor; the file was made a moment ago.
        ::unlink(to.c_str());
        errno = EIO;
        return false;
    }
    // Between close and this check, another process could have replaced the placeholder.
    if (!IsOwnPlaceholder(to, made)) {
        errno = EEXIST;  // someone else's file stands there now
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    const int error = errno;
    // The placeholder is removed only if it is still this one, so a file someone else put there is
    // left alone.
    if (IsOwnPlaceholder(to, made))
        ::unlink(to.c_str());
    errno = error;
    return false;
}

} // namespace

RenameCalls SetRenameCallsForTest(RenameCalls calls)
{
    const RenameCalls previous = theRenameCalls;
    // A null member falls back to the system call.
    theRenameCalls.renameNoReplace = calls.renameNoReplace ? calls.renameNoReplace : SystemRenameNoReplace;
    theRenameCalls.link = calls.link ? calls.link : SystemLink;
    return previous;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (theRenameCalls.renameNoReplace(from.c_str(), to.c_str()) == 0)
        return true;
    // Any other failure, such as EEXIST or EXDEV, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link is never made over an
    // existing name either.
    if (theRenameCalls.link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    // One without hard links either (some FUSE and network mounts).
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // This is reached only when link failed with EPERM, EOPNOTSUPP or ENOSYS.
    return RenameOverOwnPlaceholder(from, to);
}

bool CopyFileInto(const std::string& from, AtomicFileWriter& out)
{
    CoreFile in;
    if (!in.Open(from, CoreFile::Mode::Read))
        return false;
    // The copy uses a 64 KiB buffer; it returns true at end of file (n == 0), and any read or
    // write failure returns false, leaving `out` uncommitted for the caller.
    std::vector<char> buf(1 << 16);
    for (;;) {
        const int64_t n = in.Read(buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!out.Write(buf.data(), static_cast<size_t>(n)))
            return false;
    }
}

bool CopyFileOver(const std::string& from, const std::string& to)
{
    AtomicFileWriter out;
    return out.Begin(to) && CopyFileInto(from, out) && out.Commit();
}

std::string KeepDamagedFile(const std::string& path, bool copy)
{
    constexpr int kMaxCopies = 1000;
    AtomicFileWriter out;
    // The copy is written to a work file named from path + ".damaged-work" and is committed only
    // once a free name is found.
    if (copy && !(out.Begin(path + kDamagedWorkSuffix) && CopyFileInto(path, out)))
        return {};
    // n = 1 tries "<path>.damaged" and n = 2 tries "<path>.damaged-2"; only EEXIST moves on to the
    // next name. If all 1000 are taken, "" is returned and out's destructor removes the copy.
    for (int n = 1; n <= kMaxCopies; ++n) {
        const std::string name = path + kDamagedSuffix + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (copy ? out.CommitNew(name) : RenameNoReplace(path, name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool IsWriteProtected(const std::string& path)
{
    struct stat st {};
    // Only the owner-write bit is checked, not whether this process may write; a missing file
    // gives false.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

int64_t FileSizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t NanosecondsOf(const struct timespec& time)
{
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::string FolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    // "a/b/c.txt" gives "a/b/", and "c.txt" gives "".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (!out.empty() && out.back() != '/')
        out.push_back('/');
    // Leading slashes are dropped from the name: JoinPath("a", "/b") gives "a/b", and an empty
    // folder leaves just "b".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    out.append(name);
    return out;
}

} // namespace kv
