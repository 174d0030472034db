// Fuzzes the HTML parser with arbitrary pages, with and without the script
// page, checking what callers build on: the scan ends, links carry the page
// as referrer and the next level, the script page and the page title stay
// within their bounds. The first byte picks the options; external scripts
// are served from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/LinkItem.h"
#include "engine/HtmlParser.h"
#include "engine/LinkSink.h"
#include "engine/ScriptDownloader.h"

namespace {

const char kPage[] = "http://example.com/dir/page.html?id=1";

void Check(bool ok)
{
    if (!ok)
        abort();
}

struct CheckingSink : ILinkSink {
    int AddLink(LinkItem& link) override
    {
        Check(link.referrer == kPage);
        Check(link.level == 4 && link.taskId == 9 && link.kind == LINK_UNKNOWN);
        Check(link.url.size() < 1024);
        Check(link.title.size() <= CHtmlParser::kMaxCopy);
        return 1;
    }
};

struct MemoryDownloader : IScriptDownloader {
    std::string_view body;
    int Connect(std::string& url, std::string_view) override { return url.size() % 3 == 0 ? 10005 : 0; }
    long DownloadToMemory(char* buffer, size_t size) override
    {
        const size_t n = body.size() < size - 1 ? body.size() : size - 1;
        for (size_t i = 0; i < n; ++i)
            buffer[i] = body[i];
        return static_cast<long>(n);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int flags = data[0];
    const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);

    static CHtmlParser parser;  // the script cache lives across pages, as in a run
    CheckingSink sink;
    MemoryDownloader internet;
    internet.body = page.substr(0, page.size() / 2);
    parser.SetLinkSink(&sink);
    parser.SetInternet(&internet);
    parser.SetScriptPageFlag(flags & 1);
    Check(parser.Parse(page, kPage, (flags & 2) ? "An incoming title" : "", 9, 3));
    Check(parser.ScriptPage().size() <= CHtmlParser::kMaxScriptPage);
    Check(parser.PageTitle().size() <= CHtmlParser::kMaxPageTitle);
    if ((flags & 1) == 0)
        Check(parser.ScriptPage().empty());
    return 0;
}
