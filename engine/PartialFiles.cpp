#include "engine/PartialFiles.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unordered_set>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "engine/PictureFilter.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"

CPartialFiles thePartialFiles;

namespace {

constexpr size_t kUniqueLength = CImageInfo::kUniqueStringLength;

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

std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string out(real);
    std::free(real);
    return out;
}

// Still the partial picture that `entry` names: see the header.
bool StillPartialPicture(const CPartialFiles::Entry& entry, const std::string& folder)
{
    if (NameBelow(entry.path, folder).empty() || entry.uniqueString.size() != kUniqueLength)
        return false;
    // The folder the file stands in, links resolved, is the picture folder
    // or one of its folders.
    const std::string root = RealPath(folder);
    const std::string real = RealPath(kv::FolderOf(entry.path));
    if (root.empty() || real.empty() || (real != root && real.compare(0, root.size() + 1, root + "/") != 0))
        return false;
    struct stat st {};
    if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (entry.size > 0 && st.st_size >= entry.size)
        return false;  // whole: a picture, not a part of one
    PictureFilter filter;
    std::string data;
    if (filter.m_info.FileUniqueString(entry.path, entry.size, &data) != entry.uniqueString)
        return false;
    filter.m_info.m_nFileSize = entry.size;
    filter.m_info.Analyze("", data.data(), data.size());
    return filter.IsPictureType();
}

} // namespace

void CPartialFiles::Kept(const std::string& path, const std::string& uniqueString, int32_t size)
{
    if (path.empty() || uniqueString.size() < kUniqueLength)
        return;
    std::lock_guard lock(m_lock);
    const auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
    Entry entry{path, uniqueString.substr(0, kUniqueLength), size};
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
    out.I32(0);
    {
        std::lock_guard lock(m_lock);
        for (const Entry& e : m_entries) {
            const std::string name = NameBelow(e.path, folder);
            if (name.empty() || e.uniqueString.size() != kUniqueLength)
                continue;
            out.I32(e.size);
            out.Bytes(e.uniqueString.data(), kUniqueLength);
            out.I32(static_cast<int32_t>(name.size()));
            out.Bytes(name.data(), name.size());
            ++count;
        }
    }
    if (count == 0) {
        kv::DeleteFile(listPath);
        return !kv::FileExists(listPath);
    }
    std::vector<uint8_t> bytes = out.take();
    kv::PutI32(bytes.data(), 0, count);
    return kv::WriteFileAtomic(listPath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void CPartialFiles::Load(const std::string& listPath, const std::string& pictureFolder)
{
    const std::string folder = WithSlash(pictureFolder);
    constexpr size_t kMaxBytes = 4 + kMaxFiles * (8 + kUniqueLength + kMaxName);
    std::vector<Entry> entries;
    std::string bytes;
    if (kv::FileExists(listPath) && kv::ReadWholeFile(listPath, kMaxBytes, bytes)) {
        kv::LeReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const int32_t count = in.I32();
        bool damaged = count < 0 || size_t(count) > kMaxFiles;
        for (int32_t i = 0; !damaged && i < count; ++i) {
            Entry e;
            e.size = in.I32();
            e.uniqueString.resize(kUniqueLength);
            in.Bytes(e.uniqueString.data(), kUniqueLength);
            const int32_t length = in.I32();
            damaged = !in.ok() || e.size < 0 || length < 1 || size_t(length) > kMaxName || size_t(length) > in.remaining();
            if (damaged)
                break;
            std::string name(size_t(length), '\0');
            in.Bytes(name.data(), name.size());
            damaged = !InsideName(name);
            e.path = folder + name;
            entries.push_back(std::move(e));
        }
        if (damaged || !in.ok() || in.remaining() != 0)
            entries.clear();
    }
    std::lock_guard lock(m_lock);
    m_entries = std::move(entries);
}

int CPartialFiles::DeleteLeft(const std::string& pictureFolder,
                              const std::function<bool(const std::string& path)>& recorded)
{
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_lock);
        entries.swap(m_entries);
    }
    const std::string folder = WithSlash(pictureFolder);
    int deleted = 0;
    for (const Entry& e : entries) {
        if ((recorded && recorded(e.path)) || !StillPartialPicture(e, folder))
            continue;
        deleted += kv::DeleteFile(e.path) ? 1 : 0;
    }
    return deleted;
}

std::string PartialFilesList(const std::string& pauseBase)
{
    return pauseBase + ".m03";
}

bool SavePartialFiles(const std::string& pauseBase)
{
    return thePartialFiles.Save(PartialFilesList(pauseBase), theProject.GetPictureFolder());
}

void DropPartialFiles(const std::string& pauseBase)
{
    // Most runs and openings leave nothing listed: the picture list is then
    // not walked at all (a project may hold 100,000 pictures).
    std::unordered_set<std::string> listed;
    for (const CPartialFiles::Entry& e : thePartialFiles.Entries())
        listed.insert(e.path);
    std::unordered_set<std::string> recorded;
    if (!listed.empty()) {
        theProject.GetPictureDatabase().GetPictureList().ForEach([&](const PictureRecord& record) {
            if (std::string path = record.Path(); listed.count(path) != 0)
                recorded.insert(std::move(path));
        });
    }
    thePartialFiles.DeleteLeft(theProject.GetPictureFolder(),
                               [&](const std::string& path) { return recorded.count(path) != 0; });
    kv::DeleteFile(PartialFilesList(pauseBase));
}

void TakePausedPartialFiles(const std::string& pauseBase, bool resumed)
{
    thePartialFiles.Load(PartialFilesList(pauseBase), theProject.GetPictureFolder());
    if (!resumed)
        DropPartialFiles(pauseBase);
}
