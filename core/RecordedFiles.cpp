/*
 * Answers whether some picture-list record names a given file, either by the same path or as the
 * same file reached another way. The constructor keeps only the records whose file name matches
 * one of the asked paths, indexed by file name. Names first looks for an exact path and then
 * compares device and inode with each record that has the same file name.
 */
#include "core/RecordedFiles.h"

#include <string_view>
#include <sys/stat.h>

#include "core/PictureList.h"

namespace {

std::string_view FileNameOf(std::string_view path)
{
    // The part after the last '/', or the whole path when there is none: "a/b.jpg" gives "b.jpg".
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

RecordedFiles::RecordedFiles(const CPictureList& list, const std::vector<std::string>& paths)
{
    // These views point into the strings of `paths` and are used only while the constructor runs.
    std::unordered_set<std::string_view> names;
    for (const std::string& path : paths)
        names.insert(FileNameOf(path));
    list.ForEach([&](const PictureRecord& record) {
        const std::string_view name = FileNameOf(record.localName);
        if (names.count(name) == 0)
            return;
        std::string path = record.Path();
        m_byName[std::string(name)].push_back(path);
        m_paths.insert(std::move(path));
    });
}

bool RecordedFiles::Names(const std::string& path, const struct stat& st) const
{
    if (m_paths.count(path) != 0)
        return true;
    const auto same = m_byName.find(std::string(FileNameOf(path)));
    if (same == m_byName.end())
        return false;
    for (const std::string& recorded : same->second) {
        // A record whose file cannot be stat'ed is skipped rather than taken as a match.
        struct stat rs {};
        if (::stat(recorded.c_str(), &rs) == 0 && rs.st_dev == st.st_dev && rs.st_ino == st.st_ino)
            return true;
    }
    return false;
}
