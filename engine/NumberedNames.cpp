#include "engine/NumberedNames.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "core/ImageInfo.h"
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

// Never truncates, never follows a link: an existing name is someone's.
int OpenNew(const std::string& candidate)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(candidate.c_str(), kFlags, 0644);
    if (fd < 0 && errno == ENOENT) {
        kv::CreateDirs(kv::FolderOf(candidate));
        fd = ::open(candidate.c_str(), kFlags, 0644);
    }
    return fd;
}

// Creates `candidate` as the file of number `n`; on failure errno tells why.
bool CreateAt(NumberedFile& out, const std::string& candidate, int n)
{
    out.fd.Reset(OpenNew(candidate));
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
    std::string name = file.path;
    if (file.number > 0) {
        const NameParts parts = Split(file.path);
        const std::string suffix = "_" + std::to_string(file.number);
        name = parts.base.substr(0, parts.base.size() - suffix.size()) + parts.extension;
    }
    const auto it = folder->names.find(name);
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

// A file of `length` bytes at `path` whose unique string is the picture's:
// true when it is this picture or can be a part of it (see the header).
bool CanBeThisPicture(const std::string& path, off_t length, const NumberedPicture& picture)
{
    if (picture.compareSize <= 0 || length == picture.compareSize)
        return true;
    if (length > picture.compareSize)
        return false;
    if (const std::optional<CPartialFiles::Entry> entry = thePartialFiles.Find(path))
        return entry->size == picture.compareSize && SameUniqueString(entry->uniqueString, picture.uniqueString);
    return !CImageInfo::FileEndsWhole(path, picture.type);
}

// The plain comparison: true when the regular file at `path` holds the
// picture: its unique string, made over the picture's length and its first
// 8192 bytes, is the picture's, and it can be this picture.
bool HoldsPicture(const std::string& path, const NumberedPicture& picture)
{
    if (picture.uniqueString.size() < CImageInfo::kUniqueStringLength)
        return false;
    CImageInfo info;
    struct stat st {};
    return SameUniqueString(info.FileUniqueString(path, picture.compareSize, nullptr, &st), picture.uniqueString) &&
           CanBeThisPicture(path, st.st_size, picture);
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
        if (CreateAt(out, candidate, n))
            return out;
        const int err = errno;
        if (err == EEXIST) {
            // A file of the same picture (what a paused run left) continues;
            // anything else that stands there gets a number.
            if (HoldsPicture(candidate, picture)) {
                out.kind = NumberedFile::OnDisk;
                out.path = candidate;
                out.number = n;
                return out;
            }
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
        if (HoldsPicture(candidate, picture)) {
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

    CImageInfo info;
    std::string data;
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
        if (CreateAt(out, candidate, n)) {
            folder->Take(*names, name, digest);
            folder->Changed();
            return out;
        }
        const int err = errno;
        if (err == EEXIST) {
            // Read once: its digest stays for the pictures to come. One
            // that cannot be read is taken and holds no picture.
            struct stat st {};
            const std::string made = info.FileUniqueString(candidate, picture.compareSize, &data, &st);
            const bool read = !made.empty();
            folder->Take(*names, name, read ? std::optional<uint64_t>(DigestOf(data)) : std::nullopt);
            if (read && SameUniqueString(made, picture.uniqueString) &&
                CanBeThisPicture(candidate, st.st_size, picture)) {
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
