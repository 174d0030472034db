// The crawl frontier under the load of a large site: a million distinct links
// and a million repeats through AddLink (a task with five include and five
// exclude patterns, site and domain scopes), the pause files saved with the
// full queue, every link popped, and the pause files loaded again.
//
// Reports admissions and pops per second, the save and load times and the
// peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/LinkItem.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/URLParser.h"

namespace {

constexpr int kDistinct = 1'000'000;

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Link i of the site: every fourth one a picture, the rest pages, all within
// the task's scopes and lists.
void MakeLink(LinkItem& link, int i)
{
    link.url = "http://www.example.com/gallery/album" + std::to_string(i / 100) +
               ((i % 4 == 0) ? "/photo" + std::to_string(i) + ".jpg"
                             : "/page" + std::to_string(i) + ".html?sort=date");
    link.referrer = "http://www.example.com/gallery/album" + std::to_string(i / 100) + "/index.html";
    link.postData.clear();
    link.title.clear();
    link.taskId = 1;
    link.level = 2;
    link.kind = LINK_UNKNOWN;
}

void BM_FrontierOfALargeSite(benchmark::State& state)
{
    theRunningTaskList.FreeRecords();
    RunningTask task;
    task.id = 1;
    task.startUrl = std::make_shared<CURLParser>("http://www.example.com/gallery/index.html");
    task.options.pageScope = SCOPE_SITE;
    task.options.pictureScope = SCOPE_DOMAIN;
    task.options.pageInclude = "gallery;album\\d+;photo;page\\d+\\.html;example";
    task.options.pageExclude = "banner;/ads/;\\.cgi;logout;tracking\\?id=";
    task.options.pictureInclude = "gallery;album\\d+;photo;\\.jpe?g$;example";
    task.options.pictureExclude = "banner;/ads/;thumb_;spacer\\.gif;pixel";
    theRunningTaskList.Add(task);

    const std::string base =
        (std::filesystem::temp_directory_path() / ("kv-linkbase-bench-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(base);
    const std::string pause = base + "/Pause";

    for (auto _ : state) {
        CLinkBase links;
        links.SetStopped(false);
        LinkItem link;

        auto start = std::chrono::steady_clock::now();
        int admitted = 0;
        for (int i = 0; i < kDistinct; ++i) {
            MakeLink(link, i);
            admitted += links.AddLink(link);
        }
        for (int i = 0; i < kDistinct; ++i) {
            MakeLink(link, i);
            admitted += links.AddLink(link);
        }
        const double addSeconds = Seconds(start);
        if (admitted != kDistinct)
            state.SkipWithError("wrong number of links admitted");

        start = std::chrono::steady_clock::now();
        const bool saved = links.SaveQueue(pause) == 1;
        const double saveSeconds = Seconds(start);
        const double pauseMb =
            static_cast<double>(std::filesystem::file_size(pause + ".m02") +
                                std::filesystem::file_size(pause + ".m01")) / (1024.0 * 1024.0);

        start = std::chrono::steady_clock::now();
        int popped = 0;
        for (links.PopLink(link); link.taskId >= 0; links.PopLink(link))
            ++popped;
        const double popSeconds = Seconds(start);
        if (popped != kDistinct)
            state.SkipWithError("wrong number of links popped");
        links.Clear();

        CLinkBase reloaded;
        start = std::chrono::steady_clock::now();
        const bool loaded = reloaded.LoadQueue(pause, nullptr) == 1;
        const double loadSeconds = Seconds(start);
        if (!saved || !loaded || reloaded.QueuedCount() != kDistinct)
            state.SkipWithError("pause files did not round-trip");

        state.counters["admissions_per_s"] = 2.0 * kDistinct / addSeconds;
        state.counters["pops_per_s"] = popped / popSeconds;
        state.counters["save_s"] = saveSeconds;
        state.counters["load_s"] = loadSeconds;
        state.counters["pause_files_MB"] = pauseMb;
        state.counters["peak_rss_MB"] = PeakRssMb();
    }
    std::filesystem::remove_all(base);
    theRunningTaskList.FreeRecords();
}
BENCHMARK(BM_FrontierOfALargeSite)->Iterations(1)->Unit(benchmark::kSecond);

// One admission at a time against a visited set that already holds a million
// links: the cost must not grow with the set.
void BM_AddLinkAgainstLargeVisitedSet(benchmark::State& state)
{
    theRunningTaskList.FreeRecords();
    RunningTask task;
    task.id = 1;
    task.startUrl = std::make_shared<CURLParser>("http://www.example.com/gallery/index.html");
    task.options.pageScope = SCOPE_SITE;
    task.options.pageInclude = "gallery;album\\d+;photo;page\\d+\\.html;example";
    task.options.pageExclude = "banner;/ads/;\\.cgi;logout;tracking\\?id=";
    theRunningTaskList.Add(task);

    CLinkBase links;
    links.SetStopped(false);
    LinkItem link;
    const int prefill = static_cast<int>(state.range(0));
    for (int i = 0; i < prefill; ++i) {
        MakeLink(link, i);
        links.AddLink(link);
    }
    int i = prefill;
    for (auto _ : state) {
        MakeLink(link, i++);
        benchmark::DoNotOptimize(links.AddLink(link));
    }
    state.SetItemsProcessed(state.iterations());
    theRunningTaskList.FreeRecords();
}
BENCHMARK(BM_AddLinkAgainstLargeVisitedSet)->Arg(1000)->Arg(1'000'000);

} // namespace
