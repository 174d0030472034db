/*
 * Turns names built from outside input into relative paths below a folder, and shortens those
 * paths to the picture list's field size. SafeRelativePath splits on either slash, drops empty,
 * "." and ".." segments, replaces control bytes and cuts long segments with CutSegment.
 * FitRelativePath then trims a whole path: it gives the file name its room first and fills what is
 * left with whole folders from the top.
 */
#include "core/SafeRelativePath.h"

#include <algorithm>
#include <vector>

#include "platform/text/Text.h"

namespace {

constexpr size_t kMaxKeptExtension = 32;

// The segment cut to `limit` bytes; the last one keeps its extension.
std::string CutSegment(std::string_view segment, bool last, size_t limit = kMaxSegmentBytes)
{
    if (segment.size() <= limit)
        return std::string(segment);
    std::string_view ext;
    if (last) {
        const size_t dot = segment.rfind('.');
        // A dot at position 0 (".hidden") gives no extension. For example, with a limit of 200, a
        // 250-byte name ending in ".jpg" keeps ".jpg" and its stem is cut to 196 bytes.
        if (dot != std::string_view::npos && dot > 0 && segment.size() - dot <= std::min(kMaxKeptExtension, limit / 2))
            ext = segment.substr(dot);
    }
    // The extension is at most half the limit, so the room left for the stem cannot wrap below
    // zero.
    std::string out(kv::CutToFieldSize(segment.substr(0, segment.size() - ext.size()), limit - ext.size()));
    out.append(ext);
    return out;
}

} // namespace

std::string SafeRelativePath(std::string_view path)
{
    std::vector<std::string> segments;
    std::string current;
    // Only a non-empty segment that is neither "." nor ".." is kept, so the result has no leading
    // '/' and cannot climb out.
    auto close = [&] {
        if (!current.empty() && current != "." && current != "..")
            segments.push_back(current);
        current.clear();
    };
    for (const char ch : path) {
        if (ch == '/' || ch == '\\') {
            close();
            continue;
        }
        const auto c = static_cast<unsigned char>(ch);
        // Bytes of 0x80 and above are kept as they are, so UTF-8 text passes through unchanged.
        current.push_back(c < 0x20 || c == 0x7F ? '_' : ch);
    }
    close();

    std::string out;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out.push_back('/');
        out += CutSegment(segments[i], i + 1 == segments.size());
    }
    return out;
}

std::string FitRelativePath(std::string_view path, size_t maxBytes)
{
    if (path.size() <= maxBytes)
        return std::string(path);
    const size_t slash = path.rfind('/');
    const std::string_view folders = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The name keeps up to half of the room when the folders need it.
    const size_t nameRoom = folders.empty() ? maxBytes : std::max(maxBytes / 2, maxBytes - folders.size() - 1);
    const std::string fittedName = CutSegment(name, true, nameRoom);
    if (folders.empty())
        return fittedName;
    // The folders from the top, as many whole ones as fit, the last one cut.
    const size_t folderRoom = maxBytes - fittedName.size() - 1;
    std::string out;
    for (size_t begin = 0; begin < folders.size();) {
        const size_t end = std::min(folders.find('/', begin), folders.size());
        // `used` counts the '/' that will join the next folder to those already kept.
        const size_t used = out.empty() ? 0 : out.size() + 1;
        if (used >= folderRoom)
            break;
        const std::string_view whole = folders.substr(begin, end - begin);
        const std::string segment = CutSegment(whole, false, folderRoom - used);
        if (segment.empty() || segment == "." || segment == "..")
            break;
        out += (out.empty() ? "" : "/") + segment;
        // A folder that had to be cut is the last one kept.
        if (segment.size() < whole.size())
            break;
        begin = end + 1;
    }
    // When no folder fits, the file name stands alone.
    return out.empty() ? fittedName : out + "/" + fittedName;
}
