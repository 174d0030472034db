// The script-free page shortcut (CollectInertPageLinks) over plain pages and
// over hostile ones: many empty comments, one element with many attributes,
// deep nesting, many links. Read bytes_per_second: the figure should not fall
// as the page grows (the reading is linear), and every page of 2 MB should
// take well under 0.5 s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/InertPage.h"

namespace {

const char kPageUrl[] = "http://example.com/dir/page.html";

std::string PlainPage(size_t size)
{
    std::string page = "<html><head><title>Page</title></head><body>\n";
    for (size_t i = 0; page.size() < size; ++i)
        page += "<p>Some text <a href=\"p" + std::to_string(i) + ".html?a=b/c\">next <b>page</b></a> "
                "<img src=\"pics/" + std::to_string(i) + ".png\" alt=\"a picture\"></p>\n";
    return page + "</body></html>";
}

std::string Comments(size_t size)
{
    std::string page = "<html><body>";
    while (page.size() < size)
        page += "<!---->";
    return page + "<a href=after.html>after</a></body></html>";
}

std::string ManyAttributes(size_t size)
{
    std::string page = "<html><body><b";
    for (size_t i = 0; page.size() < size; ++i)
        page += " a" + std::to_string(i);
    return page + ">x</b><a href=after.html>after</a></body></html>";
}

std::string DeepNesting(size_t size)
{
    std::string page = "<html><body>";
    while (page.size() < size)
        page += "<div><span><a href=x.html?a/b>x</a>";
    return page;
}

std::string UnclosedLinks(size_t size)
{
    std::string page = "<html><body>";
    for (size_t i = 0; page.size() < size; ++i)
        page += "<a href=l" + std::to_string(i % 1000) + ".html>text <b>bold ";
    return page;
}

template <std::string (*Make)(size_t)>
void BM_Inert(benchmark::State& state)
{
    const std::string page = Make(static_cast<size_t>(state.range(0)));
    std::vector<InertPageLink> links;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CollectInertPageLinks(page, kPageUrl, links));
        benchmark::DoNotOptimize(links.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

BENCHMARK_TEMPLATE(BM_Inert, PlainPage)->Arg(64 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Inert, Comments)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Inert, ManyAttributes)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Inert, DeepNesting)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Inert, UnclosedLinks)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

} // namespace
