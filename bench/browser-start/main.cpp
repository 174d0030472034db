// The GUI thread while the hidden browser (Qt WebEngine) starts: a shown
// window, a 10 ms timer whose lateness is recorded, and the browser started
// either at idle before any script page (as the program does for a project
// with a task that allows scripts) or by the first script page a worker hands
// over (as a run did before), or in the analyst process beside the program
// (as the program does when the analyst program is there). Then a worker runs
// script pages.
//
//   kv-browser-start [--mode idle|first-page|process] [--pages N] [--analyst PATH]
//
// --analyst names the analyst program (default: the build's, beside this
// tool's folder: ../app/kestrovane-analyst).
//
// Prints the longest and the 99th-percentile lateness of the timer and the
// number of ticks over 50 ms, for the start and for the pages after it.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnalystProcess.h"
#include "engine/qt/AnalystWinHost.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/paths/Paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lateness of a 10 ms timer, in milliseconds per tick.
class LatenessProbe {
public:
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            const double late = std::chrono::duration<double, std::milli>(now - m_last).count() - 10.0;
            m_samples.push_back(std::max(0.0, late));
            m_last = now;
        });
    }
    void Start()
    {
        m_last = Clock::now();
        m_timer.start();
    }
    // Summary of the ticks since the last call.
    std::string Take(const char* phase)
    {
        std::vector<double> s;
        s.swap(m_samples);
        if (s.empty())
            return std::string(phase) + ": no ticks";
        std::sort(s.begin(), s.end());
        const double p99 = s[std::min(s.size() - 1, size_t(double(s.size()) * 0.99))];
        const long over50 = std::count_if(s.begin(), s.end(), [](double v) { return v > 50; });
        char line[200];
        std::snprintf(line, sizeof line, "%-12s ticks %5zu  max_late_ms %7.1f  p99_ms %6.1f  over_50ms %ld", phase,
                      s.size(), s.back(), p99, over50);
        return line;
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    std::vector<double> m_samples;
};

void Serve(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Runs `pages` script pages on a worker thread while the GUI thread serves
// events; returns the pages that loaded.
int RunPages(IScriptPageRunner& host, int pages)
{
    std::atomic<int> done{0}, loaded{0};
    std::atomic<int> stop{0};
    std::thread worker([&] {
        for (int i = 0; i < pages; ++i) {
            const std::string page = "<html><body><script>document.write('<a href=\"p" + std::to_string(i) +
                                     ".html\">x</a>');</script></body></html>";
            if (host.Run(page, "http://127.0.0.1/index.html", stop).loaded)
                ++loaded;
        }
        done = 1;
    });
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    worker.join();
    return loaded;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = "idle";
    int pages = 20;
    std::string analystProgram = kv::ExecutableFolder() + "../app/kestrovane-analyst";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mode"))
            mode = argv[i + 1];
        else if (!std::strcmp(argv[i], "--pages"))
            pages = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--analyst"))
            analystProgram = argv[i + 1];
    }
    kv::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);

    LatenessProbe probe;
    probe.Start();
    Serve(500);
    std::printf("%s\n", probe.Take("shown").c_str());

    CHiddenPagePool hiddenPages;
    CAnalystWinHost ownHost(hiddenPages);
    CAnalystProcess analyst(analystProgram);
    IScriptPageRunner& host = mode == "process" ? static_cast<IScriptPageRunner&>(analyst) : ownHost;
    const Clock::time_point start = Clock::now();
    if (mode == "process") {
        // Started as the program starts it at idle; its first page waits
        // for the analyst's browser engine, the window does not.
        if (!analyst.Start()) {
            std::fprintf(stderr, "kv-browser-start: cannot start %s\n", analystProgram.c_str());
            return 1;
        }
        Serve(300);
        std::printf("%s\n", probe.Take("start").c_str());
        const int loaded = RunPages(host, 1);
        std::printf("first page after %.0f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::printf("%s  (loaded %d)\n", probe.Take("first-page").c_str(), loaded);
    } else if (mode == "idle") {
        bool ready = false;
        kv::StartBrowserEngine([&ready] { ready = true; });
        while (!ready)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::printf("engine ready after %.0f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        Serve(300);
        std::printf("%s\n", probe.Take("start").c_str());
        const int loaded = RunPages(host, 1);
        std::printf("%s  (loaded %d)\n", probe.Take("first-page").c_str(), loaded);
    } else {
        const int loaded = RunPages(host, 1);
        std::printf("first page after %.0f ms\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::printf("%s  (loaded %d)\n", probe.Take("first-page").c_str(), loaded);
    }
    const int loaded = RunPages(host, pages);
    std::printf("%s  (loaded %d of %d)\n", probe.Take("pages").c_str(), loaded, pages);
    return 0;
}
