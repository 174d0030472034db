/*
 * Splits a path into drive, folder, name and extension, and rebuilds any mix of these chosen by
 * PATHPART flags.
 */
#include "engine/PathPart.h"

#include <cstddef>

namespace {

constexpr size_t kDotSearchSpan = 60;
constexpr size_t kMaxBehindDot = 55;

} // namespace

PathParts SplitPath(std::string_view path)
{
    PathParts parts;
    // Only a colon in the second character counts as a drive, so "C:\a\b.txt" gives "C:".
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive.assign(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        parts.dir.assign(path.substr(0, slash + 1));
        path.remove_prefix(slash + 1);
    }
    // The extension is searched for after the folder is cut, so a dot in a folder name is ignored,
    // and "a.tar.gz" gives ".gz".
    const size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        parts.ext.assign(path.substr(dot));
        path = path.substr(0, dot);
    }
    parts.name.assign(path);
    return parts;
}

std::string GetPathPart(std::string_view path, unsigned parts)
{
    if (path.empty())
        return {};
    // Count the characters stepped over from the end before a "." is met.
    size_t behind = 0;
    // Stops at 60 or at the path's start, so a 70-character name with no dot returns empty, while
    // a short name with no dot passes.
    while (behind < kDotSearchSpan && behind < path.size() && path[path.size() - 1 - behind] != '.')
        ++behind;
    if (behind > kMaxBehindDot)
        return {};

    const PathParts split = SplitPath(path);
    std::string result;
    if (parts & PATHPART_DRIVE)
        result += split.drive;
    if (parts & PATHPART_DIR)
        result += split.dir;
    if (parts & PATHPART_NAME)
        result += split.name;
    if (parts & PATHPART_EXT)
        result += split.ext;
    return result;
}
