// Fuzzes the URL parser, link resolution and the page delimiter search with
// arbitrary bytes, checking the promises callers build on: bounded parts, an
// object and directory that begin with "/", a request object a request line
// can carry, resolved URLs that settle on one form, searches that end inside
// the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/HtmlParser.h"
#include "engine/NetErrors.h"
#include "engine/URLParser.h"
#include "engine/XParser.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void CheckParser(const CURLParser& p, int32_t code)
{
    Check(code == 0 || code == NETERR_BAD_URL || code == NETERR_BUFFER_SMALL);
    Check(p.Host().size() <= CURLParser::kMaxHost);
    Check(p.Object().size() <= CURLParser::kMaxObject);
    Check(p.UserName().size() <= CURLParser::kMaxUserName);
    Check(p.Password().size() <= CURLParser::kMaxPassword);
    Check(p.Directory().size() <= CURLParser::kMaxDirectory);
    Check(p.Origin().size() <= CURLParser::kMaxOrigin);
    if (code != 0)
        return;
    Check(p.Url().find('\0') == std::string::npos);
    Check(!p.Object().empty() && p.Object()[0] == '/');
    Check(p.Object().find('\0') == std::string::npos);
    Check(!p.Directory().empty() && p.Directory().back() == '/');
    Check(p.Object().compare(0, p.Directory().size() - 1, p.Directory(), 0, p.Directory().size() - 1) == 0);
    Check(!p.RequestObject().empty() && p.RequestObject()[0] == '/');
    for (const char ch : p.RequestObject()) {
        const auto c = static_cast<unsigned char>(ch);
        Check(c > 0x20 && c < 0x7F && c != '#');
    }
    const auto s = p.ServiceType();
    Check(s == kv::InetService::Http || s == kv::InetService::Https || s == kv::InetService::Ftp ||
          s == kv::InetService::File);
    if (s != kv::InetService::File)
        Check(!p.Host().empty() && p.Port() != 0);
}

// Resolves link on page; a result is bounded, and resolving a resolved URL
// settles on one form.
void CheckResolution(std::string_view page, std::string_view link)
{
    CXParser parser;
    parser.SetPageUrl(page);
    std::string text(link);
    const char* result = parser.ResolveUrl(text);
    Check(!parser.BaseDirectory().empty() || !result);
    if (!result)
        return;
    std::string first(result);
    Check(first.size() < CXParser::kResultSize);
    Check(parser.BaseDirectory().back() == '/');

    std::string again = first;
    const char* second = parser.ResolveUrl(again);
    if (!second)
        return;
    std::string settled = second;
    const char* third = parser.ResolveUrl(settled);
    Check(third && settled == third);

    CURLParser url;
    CheckParser(url, url.ParseURL(settled));
}

// Every delimiter search ends inside the text on a delimiter, or at its end.
void CheckFindToken(std::string_view text)
{
    static constexpr const char* kSets[] = {">", "<", "\"", " =>", "'\"<"};
    for (const char* set : kSets) {
        const std::string_view delimiters(set);
        size_t pos = 0;
        int found = 0;
        while (CHtmlParser::FindToken(delimiters, text.data(), pos, text.size())) {
            Check(pos < text.size() && delimiters.find(text[pos]) != std::string_view::npos);
            ++pos;
            Check(++found <= static_cast<int>(text.size()));
        }
        Check(pos == text.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    CURLParser parser;
    CheckParser(parser, parser.ParseURL(input));
    // A second URL over the first: the partial updates after a failure must
    // leave every part within its bounds too.
    const size_t half = input.size() / 2;
    CURLParser again(input.substr(0, half));
    CheckParser(again, again.ParseURL(input.substr(half)));

    CheckFindToken(input);

    // The first line is the page, the rest the link.
    const size_t newline = input.find('\n');
    if (newline == std::string_view::npos)
        CheckResolution("http://www.example.com/dir/page.html", input);
    else
        CheckResolution(input.substr(0, newline), input.substr(newline + 1));
    return 0;
}
