#include "engine/PartialFiles.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

#include "core/PictureEnd.h"
#include "core/ProjectFileNames.h"
#include "engine/PictureFilter.h"
#include "platform/fields/LeFields.h"
#include "platform/file/BeneathFile.h"
#include "platform/file/CoreFile.h"

CPartialFiles thePartialFiles;

namespace {

constexpr size_t kUniqueLength = CImageInfo::kUniqueStringLength;
// The list's first bytes (see the header). Read as a count by the oldest
// form's reader, they are far past its bound: that reader finds no list.
constexpr std::string_view kListMagic = "KVPARTS3";
// Those of the form before, without validators: still read.
constexpr std::string_view kListMagicNoValidator = "KVPARTS2";
static_assert(kListMagicNoValidator.size() == kListMagic.size());

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// A name relative to the picture folder that stays inside it: not empty,
// not absolute, no "." or ".." segment.
bool InsideName(std::string_view name)
{
    if (name.empty() || name.size() > CPartialFiles::kMaxName || name.front() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return name.find('\0') == std::string_view::npos;
}

// The name of `path` below `folder` (with its "/"), or "" when it is not
// inside it.
std::string NameBelow(const std::string& path, const std::string& folder)
{
    if (folder.size() < 2 || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return {};
    std::string name = path.substr(folder.size());
    return InsideName(name) ? name : std::string();
}

// An entry's name or validator: i32 length, then the bytes.
void WriteCounted(kv::LeWriter& out, const std::string& text)
{
    out.I32(static_cast<int32_t>(text.size()));
    out.Bytes(text.data(), text.size());
}

// Reads what WriteCounted wrote into `text`: false (the list is damaged) when
// what comes before breaks off or the length is under `least`, over `most`
// or past the bytes left.
bool ReadCounted(kv::LeReader& in, size_t least, size_t most, std::string& text)
{
    const int32_t length = in.I32();
    if (!in.ok() || length < 0 || size_t(length) < least || size_t(length) > most || size_t(length) > in.remaining())
        return false;
    text.resize(size_t(length));
    return in.Bytes(text.data(), text.size());
}

// The file `st` describes is the one the Pause left for `entry`.
bool SameFile(const CPartialFiles::Entry& entry, const struct stat& st)
{
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == entry.device && uint64_t(st.st_ino) == entry.inode &&
           int64_t(st.st_size) == entry.length && kv::NanosecondsOf(st.st_mtim) == entry.modified &&
           kv::NanosecondsOf(st.st_ctim) == entry.changed;
}

// An entry says which file it was kept as.
bool Identified(const CPartialFiles::Entry& entry)
{
    return entry.inode != 0 && entry.length >= 0 && entry.uniqueString.size() == kUniqueLength;
}

// Still the partial picture that `entry` names, or the part this run gave
// up on (see the header), opened in `file` from the picture folder
// (`folder`, opened as `root`) down through real folders only: what is
// checked here is what the caller then deletes.
bool StillLeft(const CPartialFiles::Entry& entry, const std::string& folder, int root, kv::BeneathFile& file,
               const CPartialFiles::RecordedTest& recorded)
{
    const std::string name = NameBelow(entry.path, folder);
    if (name.empty() || !Identified(entry) || !file.Open(root, name) || !SameFile(entry, file.Stat()))
        return false;
    if (recorded && recorded(entry.path, file.Stat()))
        return false;  // a stored picture
    if (entry.gaveUp)
        return true;  // this run made or took it: whatever its bytes say
    if (entry.size > 0 && file.Stat().st_size >= entry.size)
        return false;  // whole: a picture, not a part of one
    PictureFilter filter;
    std::string data;
    if (filter.m_info.FileUniqueString(file.FileFd(), entry.size, &data) != entry.uniqueString)
        return false;
    filter.m_info.m_nFileSize = entry.size;
    filter.m_info.Analyze("", data.data(), data.size());
    if (!filter.IsPictureType())
        return false;
    // The list's word is not enough: a picture whose structure completes (or
    // is none a picture has) is no part, whatever length the list claims.
    const PictureEnd end = JudgeFileEnd(file.FileFd(), filter.m_info.m_nType);
    return end == PictureEnd::Cut || end == PictureEnd::Unknown;
}

} // namespace

void CPartialFiles::Kept(const std::string& path, const std::string& uniqueString, int32_t size,
                         const std::string& validator)
{
    List(path, uniqueString, size, validator, false);
}

void CPartialFiles::GaveUp(const std::string& path, const std::string& uniqueString, int32_t size,
                           const std::string& validator)
{
    List(path, uniqueString, size, validator, true);
}

void CPartialFiles::List(const std::string& path, const std::string& uniqueString, int32_t size,
                         const std::string& validator, bool gaveUp)
{
    if (path.empty() || uniqueString.size() < kUniqueLength)
        return;
    struct stat st {};
    const bool file = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    std::lock_guard lock(m_lock);
    const auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
    if (!file) {
        if (same != m_entries.end())
            m_entries.erase(same);
        return;
    }
    Entry entry{path,
                uniqueString.substr(0, kUniqueLength),
                size,
                uint64_t(st.st_dev),
                uint64_t(st.st_ino),
                int64_t(st.st_size),
                kv::NanosecondsOf(st.st_mtim),
                kv::NanosecondsOf(st.st_ctim),
                HeaderSafeValidator(validator),
                gaveUp};
    if (same != m_entries.end())
        *same = std::move(entry);
    else if (m_entries.size() < kMaxFiles)
        m_entries.push_back(std::move(entry));
}

void CPartialFiles::Recorded(const std::string& path)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [&](const Entry& e) { return e.path == path; });
}

std::vector<CPartialFiles::Entry> CPartialFiles::Entries() const
{
    std::lock_guard lock(m_lock);
    return m_entries;
}

std::optional<CPartialFiles::Entry> CPartialFiles::Find(const std::string& path) const
{
    std::lock_guard lock(m_lock);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
    return found == m_entries.end() ? std::nullopt : std::optional<Entry>(*found);
}

void CPartialFiles::Clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
}

bool CPartialFiles::Save(const std::string& listPath, const std::string& pictureFolder) const
{
    const std::string folder = WithSlash(pictureFolder);
    kv::LeWriter out;
    int32_t count = 0;
    out.Bytes(kListMagic.data(), kListMagic.size());
    out.I32(0);
    {
        std::lock_guard lock(m_lock);
        for (const Entry& e : m_entries) {
            const std::string name = NameBelow(e.path, folder);
            if (name.empty() || !Identified(e))
                continue;
            out.I32(e.size);
            out.Bytes(e.uniqueString.data(), kUniqueLength);
            out.I64(e.length);
            out.I64(int64_t(e.device));
            out.I64(int64_t(e.inode));
            out.I64(e.modified);
            out.I64(e.changed);
            WriteCounted(out, name);
            WriteCounted(out, e.validator);
            ++count;
        }
    }
    if (count == 0) {
        kv::DeleteFile(listPath);
        return !kv::FileExists(listPath);
    }
    std::vector<uint8_t> bytes = out.take();
    kv::PutI32(bytes.data(), kListMagic.size(), count);
    return kv::WriteFileAtomic(listPath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void CPartialFiles::Load(const std::string& listPath, const std::string& pictureFolder)
{
    const std::string folder = WithSlash(pictureFolder);
    constexpr size_t kMaxBytes =
        kListMagic.size() + 4 + kMaxFiles * (8 + kUniqueLength + 5 * 8 + kMaxName + 4 + kMaxValidator);
    std::vector<Entry> entries;
    std::string bytes;
    const bool found = kv::FileExists(listPath) && kv::ReadWholeFile(listPath, kMaxBytes, bytes);
    const bool withValidators = found && bytes.compare(0, kListMagic.size(), kListMagic) == 0;
    if (withValidators || (found && bytes.compare(0, kListMagicNoValidator.size(), kListMagicNoValidator) == 0)) {
        kv::LeReader in(reinterpret_cast<const uint8_t*>(bytes.data()) + kListMagic.size(),
                        bytes.size() - kListMagic.size());
        const int32_t count = in.I32();
        bool damaged = count < 0 || size_t(count) > kMaxFiles;
        for (int32_t i = 0; !damaged && i < count; ++i) {
            Entry e;
            e.size = in.I32();
            e.uniqueString.resize(kUniqueLength);
            in.Bytes(e.uniqueString.data(), kUniqueLength);
            e.length = in.I64();
            e.device = uint64_t(in.I64());
            e.inode = uint64_t(in.I64());
            e.modified = in.I64();
            e.changed = in.I64();
            std::string name;
            damaged = e.size < 0 || !ReadCounted(in, 1, kMaxName, name) || !InsideName(name) ||
                      (withValidators && !ReadCounted(in, 0, kMaxValidator, e.validator));
            e.path = folder + name;
            e.validator = HeaderSafeValidator(e.validator);
            // An entry that cannot say which file it was kept as names none.
            if (Identified(e))
                entries.push_back(std::move(e));
        }
        if (damaged || !in.ok() || in.remaining() != 0)
            entries.clear();
    }
    std::lock_guard lock(m_lock);
    m_entries = std::move(entries);
}

int CPartialFiles::DeleteLeft(const kv::KnownFolder& pictureFolder, const RecordedTest& recorded)
{
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_lock);
        entries.swap(m_entries);
    }
    // Opened once: a picture folder that is no longer the project's deletes nothing.
    const kv::UniqueFd root = pictureFolder.Open();
    if (!root.IsOpen())
        return 0;
    const std::string folder = WithSlash(pictureFolder.Path());
    int deleted = 0;
    for (const Entry& e : entries) {
        kv::BeneathFile file;
        if (!StillLeft(e, folder, root.Get(), file, recorded))
            continue;
        deleted += file.Unlink() ? 1 : 0;
    }
    return deleted;
}
