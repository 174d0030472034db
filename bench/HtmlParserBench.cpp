// The HTML parser over generated pages: a realistic mix (text, links,
// pictures, inline scripts, forms, comments) from 1 KB to 2 MB, with and
// without the script page, and hostile pages of 10 MB. Read bytes_per_second;
// the figure should not fall as the page grows (the scan is linear).
#include <benchmark/benchmark.h>

#include <string>

#include "core/LinkItem.h"
#include "engine/HtmlParser.h"
#include "engine/LinkSink.h"

namespace {

// Counts the links the parser hands it. AddLink returns the running count, so the first link gets
// 1. The count is kept across every parse of a benchmark run.
struct CountingSink : ILinkSink {
    size_t count = 0;
    int AddLink(LinkItem&) override { return static_cast<int>(++count); }
};

// Appends the blocks in turn after the head until the page reaches the size, then cuts it to
// exactly that size. The last block may end mid-tag, and bytes_per_second uses the exact requested
// size.
std::string MixedPage(size_t size)
{
    static const char* const blocks[] = {
        "<p class=\"text\">Some words about the pictures on this page, and a little more text.</p>\n",
        "<a href=\"gallery/page12.html\" title=\"next\">Next page of the gallery</a>\n",
        "<img src=\"thumbs/pic0042.jpg\" alt=\"A picture of the sea at dawn\" width=120 height=90>\n",
        "<script type=\"text/javascript\">var u = location.href; if (u) { document.write('<b>x</b>'); }"
        " // comment\n</script>\n",
        "<!-- a comment with <a href=\"hidden.html\"> inside -->\n",
        "<form method=get name=search action=\"/find.php\"><input name=q><input type=submit "
        "onclick=\"submit()\"></form>\n",
        "<td background=\"bg/cell.gif\"><a href=\"javascript:open('pop.html')\">Open</a></td>\n",
        "<div style=\"background:url('img/back.png')\">Boxed text</div>\n",
    };
    std::string page = "<html><head><title>Generated gallery page</title></head><body>\n";
    for (size_t i = 0; page.size() < size; ++i)
        page += blocks[i % std::size(blocks)];
    page.resize(size);
    return page;
}

// The page is built once, outside the timed loop, so only Parse is measured. scriptPage goes
// straight to SetScriptPageFlag.
void ParseMixed(benchmark::State& state, int scriptPage)
{
    const std::string page = MixedPage(static_cast<size_t>(state.range(0)));
    CountingSink sink;
    CHtmlParser parser;
    parser.SetLinkSink(&sink);
    parser.SetScriptPageFlag(scriptPage);
    for (auto _ : state) {
        parser.Parse(page, "http://example.com/dir/page.html", "Incoming title", 1, 0);
        // Keeps the script page the parser built from being optimised away, even when no script
        // page was asked for.
        benchmark::DoNotOptimize(parser.ScriptPage().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    // The sink keeps counting over all iterations, so the total is divided by them to give links
    // per parse.
    state.counters["links"] = static_cast<double>(sink.count) / static_cast<double>(state.iterations());
}

void BM_ParseMixedPage(benchmark::State& state) { ParseMixed(state, 0); }
void BM_ParseMixedPageWithScriptPage(benchmark::State& state) { ParseMixed(state, 1); }
// A multiplier of 8 from 1 KB to 2 MB runs sizes of 1024, 8192, 65536, 524288 and 2097152 bytes.
// The last size is the limit itself, since the next multiple, 4 MB, passes it.
BENCHMARK(BM_ParseMixedPage)->RangeMultiplier(8)->Range(1 << 10, 2 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMixedPageWithScriptPage)->RangeMultiplier(8)->Range(1 << 10, 2 << 20)->Unit(benchmark::kMicrosecond);

// Adds whole units until the page reaches the size, so the page may pass it by up to one unit less
// a byte. The reserve covers that, so the string never grows again.
std::string Repeat(const std::string& unit, size_t size)
{
    std::string page;
    page.reserve(size + unit.size());
    while (page.size() < size)
        page += unit;
    return page;
}

// All seven pages of about 10 MB each are built together on the first call and kept for the
// process. kind must be 0 to 6.
const std::string& HostilePage(int kind)
{
    static const size_t k10MB = size_t(10) << 20;
    static const std::string pages[] = {
        std::string(k10MB, '<'),
        Repeat("<script>x</script>", k10MB),                 // many cuts
        Repeat("<a href=\"x.html\">y</a>", k10MB),           // many links
        Repeat("<form><form x=<!-", k10MB),
        Repeat("<a b=1 c='2' d=\"3\" ", k10MB) + ">",        // one huge tag
        Repeat("<script>\"'/*", k10MB),                      // unterminated everything
        Repeat("<td onclick=\"location.href;\">", k10MB),    // rewrites grow the text
    };
    return pages[kind];
}

void BM_ParseHostilePage(benchmark::State& state)
{
    const std::string& page = HostilePage(static_cast<int>(state.range(0)));
    CountingSink sink;
    CHtmlParser parser;
    parser.SetLinkSink(&sink);
    parser.SetScriptPageFlag(1);
    for (auto _ : state) {
        parser.Parse(page, "http://example.com/dir/page.html", "", 1, 0);
        benchmark::DoNotOptimize(parser.ScriptPage().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
// One run for each hostile page, from 0 to 6, all parsed with the script page on.
BENCHMARK(BM_ParseHostilePage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
