// URL cracking and parsing, the part of every link admission that looks at
// the URL's text: CrackUrl alone and CURLParser::ParseURL, over a mix of the
// links a crawl of a gallery site meets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/URLParser.h"
#include "platform/inet/UrlCrack.h"

namespace {

std::vector<std::string> SampleUrls()
{
    std::vector<std::string> urls;
    for (int i = 0; i < 64; ++i) {
        const std::string n = std::to_string(i * 7919);
        urls.push_back("http://www.example.com/gallery/album" + n + "/photo" + n + ".jpg");
        urls.push_back("http://www.example.com/gallery/album" + n + "/page" + n +
                       ".html?sort=date&order=desc#top");
        urls.push_back("https://user:secret@images.example.org:8443/a/b/../c/./pic%20" + n +
                       ".jpeg?size=large");
        urls.push_back("www.example.net/forum/viewtopic.php?t=" + n + "&start=20");
    }
    return urls;
}

void BM_CrackUrl(benchmark::State& state)
{
    const std::vector<std::string> urls = SampleUrls();
    kv::UrlParts parts;
    for (auto _ : state) {
        for (const std::string& url : urls) {
            kv::CrackUrl(url, false, parts);
            benchmark::DoNotOptimize(parts.object.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_CrackUrl);

void BM_ParseURL(benchmark::State& state)
{
    const std::vector<std::string> urls = SampleUrls();
    CURLParser parser;
    for (auto _ : state) {
        for (const std::string& url : urls)
            benchmark::DoNotOptimize(parser.ParseURL(url));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_ParseURL);

} // namespace
