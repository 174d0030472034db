// kv-page-links: the links the built-in analysis of a task that allows
// scripts finds on each of a set of pages (the HTML parser and the hidden
// browser, offscreen), as the link base would receive them. A check tool:
// two builds, or the two ways below, must give the same lines.
//
//   kv-page-links --base URL [--browser auto|always] [--times] [--stop-after MS] FILE...
//
// Each FILE is analysed as the page at URL + its file name. --browser always
// runs every page through the hidden browser; auto (the default) lets the
// analysis skip it where the page holds nothing a browser could run.
//
// One line per link handed over: page, URL, post data, title (tab-separated),
// in the order they came; the last line is "pages=N links=N browser=N".
// --times adds, on standard error, each page's analysis time and whether it
// went through the browser. --stop-after MS stops the run (as Pause does)
// MS milliseconds into each page and tells, on standard error, how long the
// analysis took to end after the stop.
#include <QApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/AnalystWin.h"
#include "engine/LinkSink.h"
#include "engine/qt/AnalystWinHost.h"
#include "engine/qt/BrowserEngine.h"

namespace {

class PrintingSink final : public ILinkSink {
public:
    std::string page;
    long long count = 0;
    int AddLink(LinkItem& link) override
    {
        ++count;
        std::printf("%s\t%s\t%s\t%s\n", page.c_str(), link.url.c_str(), link.postData.c_str(), link.title.c_str());
        return 1;
    }
};

int Usage()
{
    std::fprintf(stderr, "usage: kv-page-links --base URL [--browser auto|always] [--times] [--stop-after MS] FILE...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string base;
    bool always = false;
    bool times = false;
    int stopAfterMs = -1;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--base" && first + 1 < argc) {
            base = argv[++first];
        } else if (arg == "--browser" && first + 1 < argc) {
            const std::string mode = argv[++first];
            if (mode != "auto" && mode != "always")
                return Usage();
            always = mode == "always";
        } else if (arg == "--times") {
            times = true;
        } else if (arg == "--stop-after" && first + 1 < argc) {
            stopAfterMs = std::stoi(argv[++first]);
        } else {
            break;
        }
    }
    if (base.empty() || first >= argc)
        return Usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kv::PrepareBrowserEngine();
    static int qtArgc = 1;
    static char qtName[] = "kv-page-links";
    static char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);

    CHiddenPagePool hiddenPages;
    CAnalystWinHost host(hiddenPages);
    auto window = std::make_unique<CAnalystWin>();
    PrintingSink sink;
    window->SetLinkSink(&sink);
    window->BindScriptParser(&host);
    window->SetInternet(static_cast<IScriptDownloader*>(nullptr));
    window->SetInertPageShortcut(!always);

    int pages = 0;
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kv-page-links: cannot read %s\n", argv[i]);
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        sink.page = base + name;
        window->SetStopFlag(0);
        const int browserBefore = host.PagesRun();
        using Clock = std::chrono::steady_clock;
        // The stop comes from another thread, as the run's Pause does.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        Clock::time_point stoppedAt{};
        std::thread stopper;
        if (stopAfterMs >= 0) {
            stopper = std::thread([&] {
                std::unique_lock<std::mutex> lock(m);
                if (!cv.wait_for(lock, std::chrono::milliseconds(stopAfterMs), [&] { return done; })) {
                    stoppedAt = Clock::now();
                    window->SetStopFlag(1);
                }
            });
        }
        const Clock::time_point start = Clock::now();
        const int result = window->Analyse(text.str(), sink.page, "", 0, 0, 1);
        const Clock::time_point end = Clock::now();
        if (stopper.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m);
                done = true;
            }
            cv.notify_all();
            stopper.join();
        }
        if (times)
            std::fprintf(stderr, "%s\t%.3f s\tbrowser=%d\tresult=%d\n", name.c_str(),
                         std::chrono::duration<double>(end - start).count(), host.PagesRun() - browserBefore, result);
        if (stopAfterMs >= 0) {
            if (stoppedAt == Clock::time_point{})
                std::fprintf(stderr, "%s\tended before the stop (%.3f s)\n", name.c_str(),
                             std::chrono::duration<double>(end - start).count());
            else
                std::fprintf(stderr, "%s\tstop honoured %.3f s after it was set\n", name.c_str(),
                             std::chrono::duration<double>(end - stoppedAt).count());
        }
        ++pages;
    }
    std::printf("pages=%d links=%lld browser=%d\n", pages, sink.count, host.PagesRun());
    return 0;
}
