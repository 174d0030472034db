#pragma once
// The file layer: binary files opened for update or read-only, advisory locks,
// and replacing a file safely (write beside it, then rename over it).
//
// Paths are host paths (UTF-8 bytes, "/" separators).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct timespec;

namespace kv {

// What went wrong, as the storage objects need to tell it apart.
enum class FileError {
    None,
    NotFound,      // ENOENT, ENOTDIR
    AccessDenied,  // EACCES, EPERM, EROFS, or a file without owner-write permission opened for update
    Other,
};

FileError FileErrorFromErrno(int err);

class CoreFile {
public:
    enum class Mode {
        Read,          // existing file, read-only
        Update,        // existing file, read and write
        Create,        // create or truncate, read and write
        OpenOrCreate,  // open for update, create when missing
    };

    CoreFile() = default;
    ~CoreFile();
    CoreFile(CoreFile&& other) noexcept;
    CoreFile& operator=(CoreFile&& other) noexcept;
    CoreFile(const CoreFile&) = delete;
    CoreFile& operator=(const CoreFile&) = delete;

    // Opens the file. In the modes that write, a file whose owner-write
    // permission is off is refused as AccessDenied even for root, the way the
    // read-only attribute refuses it on Windows.
    bool Open(const std::string& path, Mode mode);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads up to n bytes; returns the count read (0 at end of file), -1 on error.
    int64_t Read(void* buf, size_t n);
    // Reads exactly n bytes; false at a short read or error.
    bool ReadExact(void* buf, size_t n);
    // Writes all n bytes; false on any error (short writes are retried).
    bool Write(const void* buf, size_t n);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Positioned reads and writes (pread/pwrite): they neither use nor move
    // the file position, so threads sharing one file under a lock never see
    // each other's seeks.
    int64_t ReadAt(void* buf, size_t n, int64_t pos);  // bytes read, 0 at end, -1 on error
    bool ReadExactAt(void* buf, size_t n, int64_t pos);
    bool WriteAt(const void* buf, size_t n, int64_t pos);
    bool WriteAt(std::string_view bytes, int64_t pos) { return WriteAt(bytes.data(), bytes.size(), pos); }
    bool Seek(int64_t pos);
    bool SeekToEnd();
    int64_t Tell() const;
    int64_t Size() const;
    bool Truncate(int64_t size);
    bool Flush();  // fsync: the data reaches the disk

    // Exclusive advisory lock (flock) held until Unlock or Close; false when
    // another open file description holds it.
    bool TryLockExclusive();
    void Unlock();
    // True when `path` names this open file (same device and inode); false
    // when another file has been renamed over the path since it was opened.
    bool IsSameFileAs(const std::string& path) const;

    FileError LastError() const { return error_; }
    int LastErrno() const { return errno_; }
    const std::string& Path() const { return path_; }

private:
    bool Fail(int err);
    int fd_ = -1;
    std::string path_;
    FileError error_ = FileError::None;
    int errno_ = 0;
};

// What the file layer adds to a name. An atomic write's temporary file is
// the target's name followed by kWorkFileSuffix with its X's turned into
// letters and digits (mkstemp); a damaged file kept aside takes
// kDamagedSuffix, then "-2", "-3", ... when that name is taken, and a copy of
// it is first written as the work file of kDamagedWorkSuffix.
inline constexpr char kWorkFileSuffix[] = ".XXXXXX";
inline constexpr char kDamagedSuffix[] = ".damaged";
inline constexpr char kDamagedWorkSuffix[] = ".damaged-work";

// Writes a file completely or not at all: the bytes go to a temporary file
// beside the target, which is flushed and then renamed over it. Abandoning the
// writer (no Commit) removes the temporary file and leaves the target as it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // `newMode` is the permission of a file that does not exist yet; an existing
    // file keeps its own.
    bool Begin(const std::string& target, unsigned newMode = 0644);
    bool Write(const void* buf, size_t n);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    CoreFile& File() { return file_; }
    bool Commit();
    // Like Commit, but to `target`, and only when no file of that name
    // exists. When the name is taken the result is false with errno EEXIST
    // and the written file is kept, so that another name can be tried; any
    // other failure aborts.
    bool CommitNew(const std::string& target);
    void Abort();

    FileError LastError() const { return error_; }

private:
    CoreFile file_;
    std::string target_;
    std::string temp_;
    FileError error_ = FileError::None;
};

// Replaces `path` with `bytes` through AtomicFileWriter.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, FileError* error = nullptr,
                     unsigned newMode = 0644);
// Reads a whole file of at most maxSize bytes; a larger file is refused before
// anything is allocated.
bool ReadWholeFile(const std::string& path, size_t maxSize, std::string& out, FileError* error = nullptr);

bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);
// Creates one folder level; a folder that already exists is no error.
bool CreateDir(const std::string& path);
// Creates a folder and any missing parents.
bool CreateDirs(const std::string& path);
bool DeleteFile(const std::string& path);       // regular files and links only
bool RenameOver(const std::string& from, const std::string& to);
// Renames `from` to `to` only when no file of that name exists; false with
// errno set (EEXIST when the name is taken, EXDEV across file systems).
// Where the file system has neither the no-replace rename nor hard links,
// the name is claimed with an exclusive empty placeholder that the file is
// then renamed over; a failure leaves no placeholder behind.
bool RenameNoReplace(const std::string& from, const std::string& to);
// The system calls RenameNoReplace tries first: the no-replace rename and
// the hard link, each answering 0 or -1 with errno set.
struct RenameCalls {
    int (*renameNoReplace)(const char* from, const char* to) = nullptr;
    int (*link)(const char* from, const char* to) = nullptr;
};
// For tests that play a file system without them: sets the calls (a null
// member: the system's) and returns the set in use before.
RenameCalls SetRenameCallsForTest(RenameCalls calls);
// Copies a file over another (through a temporary file and a rename).
bool CopyFileOver(const std::string& from, const std::string& to);
// Writes the bytes of the file `from` into a writer that has begun.
bool CopyFileInto(const std::string& from, AtomicFileWriter& out);
// Keeps the bytes of a damaged file out of harm's way under the first free
// name of "<path>.damaged", "<path>.damaged-2", ... in its folder: moved
// there, or with `copy` copied there (the file itself stays in use). An
// older copy is never replaced. The name used, or "" when it failed.
std::string KeepDamagedFile(const std::string& path, bool copy);
// Writes every byte to the open descriptor `fd`, going on after an
// interrupted write; false (errno set) when a write fails or takes nothing.
bool WriteAll(int fd, std::string_view bytes);
// True when the file exists and its owner-write permission is off.
bool IsWriteProtected(const std::string& path);
int64_t FileSizeOf(const std::string& path);    // -1 when missing
// A file time (st_mtim, st_ctim) as nanoseconds since 1970.
int64_t NanosecondsOf(const struct timespec& time);

// Folder part of a path with its trailing "/", or "" when there is none.
std::string FolderOf(std::string_view path);
// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace kv
