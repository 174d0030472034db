// Fuzzes file-name templates with arbitrary templates, URLs and link titles,
// checking what the download step builds on: the expansion is a relative
// path that stays below the picture folder (no empty, "." or ".." segment,
// no control character, no over-long segment), and a template that parsed
// still parses after its sequence number was written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/FNameCustomize.h"
#include "core/ImageInfo.h"
#include "core/SafeRelativePath.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void CheckName(std::string_view name)
{
    if (name.empty())
        return;
    Check(name.front() != '/' && name.back() != '/');
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view seg = name.substr(start, end - start);
        Check(!seg.empty() && seg != "." && seg != ".." && seg.size() <= kMaxSegmentBytes);
        start = end + 1;
    }
    for (const char c : name)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '\\');
}

// Splits the input at NUL bytes into up to four texts.
std::string_view Next(std::string_view& in)
{
    const size_t nul = in.find('\0');
    const std::string_view part = in.substr(0, nul);
    in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string_view templ = Next(in);
    const std::string_view url = Next(in);
    const std::string_view referrer = Next(in);
    const std::string_view note = Next(in);

    CheckName(SafeRelativePath(in));

    CFNameCustomize t(templ);
    if (!t.Parse()) {
        Check(!t.GetErrorText().empty());
        return 0;
    }
    CImageInfo info;
    info.m_nFileSize = static_cast<int32_t>(size * 1000);
    const FileNameUrl picture = FileNameUrl::FromUrl(url);
    for (int i = 0; i < 2; ++i)
        CheckName(t.Format(picture, referrer, info, note, note, url, referrer));
    t.UndoSequence();
    CFNameCustomize again(t.GetTemplate());
    Check(again.Parse() == 1);
    return 0;
}
