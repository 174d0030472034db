#include "engine/NumberedNames.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ImageInfo.h"
#include "core/PictureEnd.h"
#include "engine/PartialFiles.h"
#include "platform/file/CoreFile.h"

namespace {

// True when `made`, a file's unique string, is the picture's.
bool SameUniqueString(const std::string& made, const std::string& uniqueString)
{
    return uniqueString.size() >= CImageInfo::kUniqueStringLength && made.size() >= CImageInfo::kUniqueStringLength &&
           made.compare(0, CImageInfo::kUniqueStringLength, uniqueString, 0, CImageInfo::kUniqueStringLength) == 0;
}

uint64_t DigestOf(std::string_view bytes)
{
    return std::hash<std::string_view>()(bytes);
}

struct NameParts {
    std::string base;
    std::string extension;
    std::string Candidate(int n) const { return n == 0 ? base + extension : base + "_" + std::to_string(n) + extension; }
};

NameParts Split(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? NameParts{path.substr(0, dot), path.substr(dot)} : NameParts{path, std::string()};
}

// The file is ours alone while it is written: an empty file is taken over
// only under this lock (see the header).
void HoldForWriting(int fd)
{
    ::flock(fd, LOCK_EX | LOCK_NB);
}

// A transfer is writing the file (it holds the file's flock): another copy
// of the picture in flight, or another picture, but no part to take.
bool WrittenElsewhere(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

// Makes `candidate` with `contents` in it; never truncates, never follows a
// link: an existing name is someone's. A nameless file is written and then
// linked in, so the name never stands empty, even if the process is killed
// at once; a file system without nameless files gets the name created and
// written at once. -1 with errno on failure.
int MakeWith(const std::string& candidate, std::string_view contents)
{
    const std::string folder = kv::FolderOf(candidate);
    const char* at = folder.empty() ? "." : folder.c_str();
    kv::UniqueFd nameless(::open(at, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (!nameless.IsOpen() && errno == ENOENT) {
        kv::CreateDirs(folder);
        nameless.Reset(::open(at, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    }
    if (nameless.IsOpen()) {
        HoldForWriting(nameless.Get());
        if (!kv::WriteAll(nameless.Get(), contents))
            return -1;
        const std::string self = "/proc/self/fd/" + std::to_string(nameless.Get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return nameless.Release();
        }
        if (errno != ENOENT && errno != EXDEV && errno != EPERM && errno != EACCES)
            return -1;  // EEXIST among them: the name is taken
        // No /proc, or the link refused: the plain way below.
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    kv::UniqueFd fd(::open(candidate.c_str(), kFlags, 0644));
    if (!fd.IsOpen() && errno == ENOENT) {
        kv::CreateDirs(folder);
        fd.Reset(::open(candidate.c_str(), kFlags, 0644));
    }
    if (!fd.IsOpen())
        return -1;
    HoldForWriting(fd.Get());
    if (!kv::WriteAll(fd.Get(), contents)) {
        const int err = errno;
        ::unlink(candidate.c_str());  // made here a moment ago: ours
        errno = err;
        return -1;
    }
    return fd.Release();
}

// Creates `candidate` as the file of number `n`; on failure errno tells why.
bool CreateAt(NumberedFile& out, const std::string& candidate, int n, std::string_view contents)
{
    out.fd.Reset(MakeWith(candidate, contents));
    if (!out.fd.IsOpen())
        return false;
    out.kind = NumberedFile::Created;
    out.path = candidate;
    out.number = n;
    return true;
}

// What a folder looks like from outside: a change of its entries by anyone
// moves its time of change.
struct FolderStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};

    static FolderStamp Of(const std::string& folder)
    {
        FolderStamp s;
        struct stat st {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            s.exists = true;
            s.dev = st.st_dev;
            s.ino = st.st_ino;
            s.mtime = st.st_mtim;
        }
        return s;
    }
    bool operator==(const FolderStamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

} // namespace

// A name's numbers are walked upward from the first free one and a name is
// forgotten whole, so the numbers taken are always those below firstFree.
struct CNumberedNames::Name {
    size_t firstFree = 0;                         // every number below is taken
    std::unordered_map<uint64_t, int> byContent;  // digest of a file's first bytes: its lowest number
};

struct CNumberedNames::Folder {
    std::mutex lock;
    std::string path;
    FolderStamp stamp;  // as it was after the last change made through here
    std::unordered_map<std::string, Name> names;
    size_t numbers = 0;

    // Forgets the names when the folder changed behind our back.
    void Check(CNumberedNames& owner)
    {
        const FolderStamp now = FolderStamp::Of(path);
        if (now == stamp)
            return;
        Forget(owner);
        stamp = now;
    }
    void Forget(CNumberedNames& owner)
    {
        owner.m_names.fetch_sub(names.size());
        owner.m_numbers.fetch_sub(numbers);
        names.clear();
        numbers = 0;
    }
    void Changed() { stamp = FolderStamp::Of(path); }
    // The first free number is taken; `digest` of its file's first bytes,
    // when known. A digest already known stays with its lower number.
    void Take(CNumberedNames& owner, Name& name, std::optional<uint64_t> digest)
    {
        const int n = static_cast<int>(name.firstFree++);
        ++numbers;
        owner.m_numbers.fetch_add(1);
        if (digest)
            name.byContent.emplace(*digest, n);
    }
};

void CNumberedNames::Clear()
{
    std::lock_guard lock(m_lock);
    for (auto& [path, folder] : m_folders) {
        std::lock_guard folderLock(folder->lock);
        folder->Forget(*this);
    }
    m_folders.clear();
}

std::shared_ptr<CNumberedNames::Folder> CNumberedNames::FolderOf(const std::string& folder, bool make)
{
    std::lock_guard lock(m_lock);
    const auto it = m_folders.find(folder);
    if (it != m_folders.end())
        return it->second;
    if (!make || m_folders.size() >= m_limits.folders)
        return nullptr;
    auto made = std::make_shared<Folder>();
    made->path = folder;
    made->stamp = FolderStamp::Of(folder);
    m_folders.emplace(folder, made);
    return made;
}

void CNumberedNames::RemoveCreated(const NumberedFile& file)
{
    const std::string folderPath = kv::FolderOf(file.path);
    const std::shared_ptr<Folder> folder = FolderOf(folderPath, false);
    if (!folder) {
        kv::DeleteFile(file.path);
        return;
    }
    std::lock_guard lock(folder->lock);
    const bool current = FolderStamp::Of(folderPath) == folder->stamp;
    kv::DeleteFile(file.path);
    if (!current) {
        folder->Forget(*this);
        folder->Changed();
        return;
    }
    const auto it = folder->names.find(NameOfNumbered(file));
    if (it != folder->names.end() && static_cast<size_t>(file.number) < it->second.firstFree) {
        // The name is walked afresh next time: its file may have been the
        // one remembered for its bytes where another file holds them too.
        const size_t taken = it->second.firstFree;
        folder->numbers -= taken;
        m_numbers.fetch_sub(taken);
        m_names.fetch_sub(1);
        folder->names.erase(it);
    }
    folder->Changed();
}

namespace {

// A file standing at one of the picture's names, as one look through one
// descriptor found it.
struct Look {
    // Whole: shorter, nothing names it, and its structure completes: another
    // picture, or this one cut where its structure ends (bytes follow it).
    enum Verdict { Other, Holds, Empty, Whole };
    Verdict verdict = Other;
    bool read = false;  // a regular file whose first bytes were read
    std::string data;   // those bytes
    struct stat st {};
};

// A shorter file whose unique string is the picture's, open at `fd`: Holds
// when it can be a part of this picture (see the header).
Look::Verdict AsAPart(const std::string& path, int fd, const struct stat& st, const NumberedPicture& picture)
{
    if (picture.recorded && picture.recorded(path, st))
        return Look::Other;  // a stored picture
    if (const std::optional<CPartialFiles::Entry> entry = thePartialFiles.Find(path))
        return entry->size == picture.compareSize && SameUniqueString(entry->uniqueString, picture.uniqueString)
                   ? Look::Holds
                   : Look::Other;
    switch (JudgeFileEnd(fd, picture.type)) {
    case PictureEnd::Cut:
    case PictureEnd::Unknown: return Look::Holds;
    case PictureEnd::Whole: return Look::Whole;
    default: return Look::Other;
    }
}

// What the file at `path` is to the picture: it holds the picture (its
// unique string, made over the picture's length and its first 8192 bytes,
// is the picture's, and it is this picture or can be a part of it), it is an
// empty file nothing names, a whole picture that may be this one less what
// follows its end, or another's.
Look LookAt(const std::string& path, const NumberedPicture& picture)
{
    Look look;
    // Only a regular file is opened: a pipe would block, a device answer.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return look;
    kv::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.IsOpen() && WrittenElsewhere(fd.Get()))
        return look;
    CImageInfo info;
    const std::string made =
        fd.IsOpen() ? info.FileUniqueString(fd.Get(), picture.compareSize, &look.data, &look.st) : std::string();
    if (made.empty())
        return look;
    look.read = true;
    if (look.st.st_size == 0) {
        if (!thePartialFiles.Find(path) && !(picture.recorded && picture.recorded(path, look.st)))
            look.verdict = Look::Empty;
        return look;
    }
    if (!SameUniqueString(made, picture.uniqueString))
        return look;
    const off_t length = look.st.st_size;
    if (picture.compareSize <= 0 || length == picture.compareSize)
        look.verdict = Look::Holds;
    else if (length < picture.compareSize)
        look.verdict = AsAPart(path, fd.Get(), look.st, picture);
    return look;
}

// Notes the first whole picture the walk passed that may be this picture
// less what follows its end.
void NoteWhole(NumberedFile& out, const std::string& candidate, const Look& look)
{
    if (look.verdict != Look::Whole || !out.whole.path.empty())
        return;
    out.whole = JudgedFileOf(candidate, look.st);
}

// Takes the empty file `look` found at `candidate` as the picture's own: it
// is still that file, still empty, and no transfer holds it.
bool TakeEmpty(NumberedFile& out, const std::string& candidate, int n, const Look& look, std::string_view contents)
{
    kv::UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != look.st.st_dev ||
        st.st_ino != look.st.st_ino || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (::fstat(fd.Get(), &st) != 0 || st.st_size != 0)
        return false;  // written meanwhile
    if (!kv::WriteAll(fd.Get(), contents)) {
        (void)::ftruncate(fd.Get(), 0);
        return false;
    }
    out.fd = std::move(fd);
    out.kind = NumberedFile::Created;
    out.path = candidate;
    out.number = n;
    return true;
}

// A stop ends only a walk that has gone on for a while: a picture whose
// first names are tried is saved (or kept, on a pause) as it always was.
bool LongWalk(int n, int first)
{
    return n - first >= 64;
}

// The plain walk: every name is tried in turn, and every file standing at
// one is read.
NumberedFile PlainWalk(const NameParts& parts, const NumberedPicture& picture, const std::atomic<int>& stop)
{
    NumberedFile out;
    for (int n = 0; n <= kMaxNumberedName; ++n) {
        if (LongWalk(n, 0) && stop.load() != 0) {
            out.kind = NumberedFile::Stopped;
            return out;
        }
        const std::string candidate = parts.Candidate(n);
        if (CreateAt(out, candidate, n, picture.contents))
            return out;
        const int err = errno;
        if (err == EEXIST) {
            // A file of the same picture (what a paused run left) continues,
            // an empty one a killed run left is taken; anything else that
            // stands there gets a number.
            const Look look = LookAt(candidate, picture);
            if (look.verdict == Look::Holds) {
                out.kind = NumberedFile::OnDisk;
                out.path = candidate;
                out.number = n;
                return out;
            }
            if (look.verdict == Look::Empty && TakeEmpty(out, candidate, n, look, picture.contents))
                return out;
            NoteWhole(out, candidate, look);
            continue;
        }
        if (err == ETXTBSY || err == EBUSY)
            continue;
        break;
    }
    out.kind = NumberedFile::Failed;
    return out;
}

} // namespace

std::string NameOfNumbered(const NumberedFile& file)
{
    if (file.number <= 0)
        return file.path;
    const NameParts parts = Split(file.path);
    const std::string suffix = "_" + std::to_string(file.number);
    if (parts.base.size() < suffix.size() || parts.base.compare(parts.base.size() - suffix.size(), suffix.size(), suffix) != 0)
        return file.path;
    return parts.base.substr(0, parts.base.size() - suffix.size()) + parts.extension;
}

NumberedFile CreateNumbered(const std::string& path, const NumberedPicture& picture, const std::atomic<int>& stop,
                            CNumberedNames* names)
{
    const NameParts parts = Split(path);
    if (names == nullptr || picture.uniqueString.size() < CImageInfo::kUniqueStringLength)
        return PlainWalk(parts, picture, stop);
    const std::shared_ptr<CNumberedNames::Folder> folder = names->FolderOf(kv::FolderOf(path), true);
    if (!folder)
        return PlainWalk(parts, picture, stop);

    // The folder's lock is held while its names are read and its files
    // created; a fallback to the plain walk lets it go first, so that the
    // other workers saving here need not wait for a long walk.
    std::unique_lock lock(folder->lock);
    folder->Check(*names);
    auto it = folder->names.find(path);
    if (it == folder->names.end()) {
        if (names->m_names.load() >= names->m_limits.names || names->m_numbers.load() >= names->m_limits.numbers) {
            lock.unlock();
            return PlainWalk(parts, picture, stop);
        }
        it = folder->names.emplace(path, CNumberedNames::Name()).first;
        names->m_names.fetch_add(1);
    }
    CNumberedNames::Name& name = it->second;
    const uint64_t digest = DigestOf(picture.firstBytes);
    NumberedFile out;

    // A number known to hold these bytes (all such are below the first free
    // one) is where the plain walk stops too when its file is this picture:
    // every number before it holds other bytes.
    const auto known = name.byContent.find(digest);
    if (known != name.byContent.end()) {
        const std::string candidate = parts.Candidate(known->second);
        if (LookAt(candidate, picture).verdict == Look::Holds) {
            out.kind = NumberedFile::OnDisk;
            out.path = candidate;
            out.number = known->second;
            return out;
        }
        // Not what it was, or another picture that shares the first bytes:
        // the folder is walked again from the start.
        folder->Forget(*names);
        lock.unlock();
        return PlainWalk(parts, picture, stop);
    }

    const int first = static_cast<int>(name.firstFree);
    for (int n = first; n <= kMaxNumberedName; ++n) {
        if (LongWalk(n, first) && stop.load() != 0) {
            out.kind = NumberedFile::Stopped;
            return out;
        }
        if (names->m_numbers.load() >= names->m_limits.numbers) {
            // Past the bound: the rest of the walk is the plain one's.
            folder->Forget(*names);
            folder->Changed();
            lock.unlock();
            return PlainWalk(parts, picture, stop);
        }
        const std::string candidate = parts.Candidate(n);
        if (CreateAt(out, candidate, n, picture.contents)) {
            folder->Take(*names, name, digest);
            folder->Changed();
            return out;
        }
        const int err = errno;
        if (err == EEXIST) {
            // Read once: its digest stays for the pictures to come. One
            // that cannot be read is taken and holds no picture.
            const Look look = LookAt(candidate, picture);
            if (look.verdict == Look::Empty && TakeEmpty(out, candidate, n, look, picture.contents)) {
                folder->Take(*names, name, digest);
                return out;
            }
            folder->Take(*names, name, look.read ? std::optional<uint64_t>(DigestOf(look.data)) : std::nullopt);
            NoteWhole(out, candidate, look);
            if (look.verdict == Look::Holds) {
                out.kind = NumberedFile::OnDisk;
                out.path = candidate;
                out.number = n;
                return out;
            }
            continue;
        }
        if (err == ETXTBSY || err == EBUSY) {
            folder->Take(*names, name, std::nullopt);
            continue;
        }
        break;
    }
    out.kind = NumberedFile::Failed;
    return out;
}
