#include "core/SafeRelativePath.h"

#include <vector>

#include "platform/text/Text.h"

namespace {

constexpr size_t kMaxKeptExtension = 32;

std::string CutSegment(std::string_view segment, bool last)
{
    if (segment.size() <= kMaxSegmentBytes)
        return std::string(segment);
    std::string_view ext;
    if (last) {
        const size_t dot = segment.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && segment.size() - dot <= kMaxKeptExtension)
            ext = segment.substr(dot);
    }
    std::string out(kv::CutToFieldSize(segment.substr(0, segment.size() - ext.size()), kMaxSegmentBytes - ext.size()));
    out.append(ext);
    return out;
}

} // namespace

std::string SafeRelativePath(std::string_view path)
{
    std::vector<std::string> segments;
    std::string current;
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
