// The Queue view over a queue of 1,000,000 links while workers take links
// from the head and add links at the tail (frame time of a scroll step and
// repaint, with the posted notices handled in the same frame), and the Report
// view over 100,000 error rows (open: load and first paint; sort by each
// column). The machine's load average is reported beside the figures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <atomic>
#include <chrono>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include "browser/qt/SortListCtrl.h"
#include "core/CppSQLite3DB.h"
#include "core/CppSQLite3Sql.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/URLParser.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/QueueView.h"
#include "shell/qt/ReportView.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds the single QApplication on the first call and returns it on later calls. The offscreen
// platform is chosen only when the environment names none. The message pump and an in-memory
// settings store are installed before any view exists. argc and argv are static because Qt
// requires them to outlive the application object.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        kv::QtMessagePump::Install();
        kv::SetProcessSettings(kv::MakeMemorySettingsStore());
        return a;
    }();
    return *app;
}

// Reads the first field of /proc/loadavg, the one-minute load average. If the file cannot be read,
// it returns 0.
double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread: on a loaded machine the wall time also
// holds the time the GUI thread waited for a core.
double ThreadCpuMs()
{
    // Example: tv_sec 2 and tv_nsec 500,000 give 2000.5 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Takes the frames by value, so sorting does not reorder the caller's vector. With 1,000 frames,
// the p99 entry is index 990 of the sorted list, and the max is the last entry.
void Report(benchmark::State& state, const char* prefix, std::vector<double> frames)
{
    std::sort(frames.begin(), frames.end());
    const std::string p = prefix;
    state.counters[p + "mean_ms"] = std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size());
    state.counters[p + "p99_ms"] = frames[frames.size() * 99 / 100];
    state.counters[p + "max_ms"] = frames.back();
}

constexpr char kSite[] = "http://www.example.com/";

void BM_QueueViewMillionLinksWhileWorkersPopAndAdd(benchmark::State& state)
{
    App();
    // Clears the global task list and registers task 7 with a start URL. Every link created below
    // carries taskId 7.
    theRunningTaskList.FreeRecords();
    RunningTask task;
    task.id = 7;
    task.startUrl = std::make_shared<CURLParser>(kSite);
    theRunningTaskList.Add(task);
    CLinkBase base;
    base.SetStopped(false);
    constexpr int kLinks = 1'000'000;
    // Counts down from 999,999 to 0, so the links are put back in descending order of number.
    for (int i = kLinks; i-- > 0;) {
        LinkItem link;
        link.url = std::string(kSite) + "gallery/" + std::to_string(i) + ".html";
        link.title = "page " + std::to_string(i);
        link.taskId = 7;
        base.PutBackLink(link);
    }
    // range(0) is the worker count and range(1) the pause between a worker's rounds, in
    // microseconds. For example, Args {8, 200} means 8 workers that each sleep 200 µs per round.
    const int workers = static_cast<int>(state.range(0));
    const auto pause = std::chrono::microseconds(state.range(1));

    for (auto _ : state) {
        const double loadBefore = LoadAverage();
        const auto openStart = Clock::now();
        const double openCpu = ThreadCpuMs();
        // The view is built inside the timed open section, so open_ms covers construction,
        // attaching, showing and the first paint.
        kv::CQueueView view(base, nullptr);
        view.resize(800, 600);
        view.AttachToLinkBase();
        view.show();
        view.repaint();
        const double openMs = Ms(Clock::now() - openStart);
        state.counters["open_cpu_ms"] = ThreadCpuMs() - openCpu;

        std::atomic<bool> stop{false};
        std::atomic<long> operations{0};
        std::vector<std::thread> threads;
        // Each worker pops one link and adds one per round, counted as two operations. It checks
        // stop only at the top of each round.
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                for (long n = 0; !stop; ++n) {
                    LinkItem link;
                    base.PopLink(link);
                    LinkItem added;
                    // The added URL includes the worker number and the round counter, so no two
                    // added links share a URL.
                    added.url = std::string(kSite) + "new/" + std::to_string(w) + "/" + std::to_string(n) + ".html";
                    added.referrer = kSite;
                    added.taskId = 7;
                    added.level = 1;
                    base.AddLink(added);
                    operations += 2;
                    std::this_thread::sleep_for(pause);
                }
            });

        // Frames: one scroll step (down a page, back to the top now and then),
        // the notices that arrived, one repaint.
        std::vector<double> frames, cpuFrames;
        QScrollBar* bar = view.verticalScrollBar();
        const auto runStart = Clock::now();
        // Frames are taken for five seconds of wall time, however many that turns out to be.
        while (Clock::now() - runStart < std::chrono::seconds(5)) {
            const auto frameStart = Clock::now();
            const double cpuStart = ThreadCpuMs();
            const int next = bar->value() + bar->pageStep();
            // When the next page would pass one fiftieth of the bar's range, the bar jumps back to
            // 0. For a maximum of 1,000,000, that happens once the value would exceed 20,000.
            bar->setValue(next > bar->maximum() / 50 ? 0 : next);
            // Handles the notices the workers posted since the last frame, inside the measured
            // frame.
            QCoreApplication::processEvents();
            view.viewport()->repaint();
            frames.push_back(Ms(Clock::now() - frameStart));
            cpuFrames.push_back(ThreadCpuMs() - cpuStart);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
        // The workers stop only after the frame loop ends. The final processEvents runs after the
        // join, so notices posted up to the last round are handled before the counters are read.
        stop = true;
        for (std::thread& t : threads)
            t.join();
        QCoreApplication::processEvents();

        state.counters["frames"] = static_cast<double>(frames.size());
        Report(state, "frame_", frames);
        Report(state, "frame_cpu_", cpuFrames);
        state.counters["open_ms"] = openMs;
        // Divides the operations by the measured run length rather than by a fixed five seconds.
        state.counters["queue_ops_per_s"] = static_cast<double>(operations.load()) / seconds;
        state.counters["rows"] = view.GetItemCount();
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = LoadAverage();
    }
    // The view was destroyed at the end of the loop body. This leaves the base with no queue view
    // before its links are cleared.
    base.SetQueueView(nullptr, nullptr);
    base.Clear();
    theRunningTaskList.FreeRecords();
}
// Both configurations run exactly one iteration.
BENCHMARK(BM_QueueViewMillionLinksWhileWorkersPopAndAdd)
    ->Args({8, 200})
    ->Args({50, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ReportViewHundredThousandErrors(benchmark::State& state)
{
    App();
    // QTemporaryDir deletes the folder when it goes out of scope at the end of the function.
    QTemporaryDir temp;
    const std::string folder = temp.path().toStdString() + "/";
    {
        CppSQLite3DB db;
        db.Open(folder + "Project.log");
        db.ExecuteStatement("create table err(id integer primary key,url,type,tag,post,ref,site int,level int,err);");
        // All 100,000 inserts go into one transaction, between begin and commit.
        db.ExecuteStatement("begin;");
        CppSQLite3Sql sql;
        const char* types[] = {"jpg", "html", "gif", "png", "htm"};
        const char* errors[] = {"404", "500", "403", "Timeout", "10005"};
        for (int i = 0; i < 100'000; ++i) {
            // Example for i = 1: the URL ends in "section1/gallery7919/picture.jpg", the type is
            // "html", and the error is errors[31 % 5] = "500".
            const std::string url = "http://www.example.com/section" + std::to_string(i % 97) + "/gallery" +
                                    std::to_string((i * 7919) % 100'003) + "/picture.jpg";
            // %Q is SQLite's quoting format, so each string goes in quoted. The empty tag and post
            // become empty strings.
            db.ExecuteStatement(sql.Format(
                "insert into err (url,type,tag,post,ref,site,level,err) values (%Q,%Q,%Q,%Q,%Q,%d,%d,%Q);",
                url.c_str(), types[i % 5], "", "", kSite, 1, 2, errors[(i * 31) % 5]));
        }
        db.ExecuteStatement("commit;");
    }
    CProject project;
    CLinkBase base;
    for (auto _ : state) {
        const double loadBefore = LoadAverage();
        const auto openStart = Clock::now();
        const double openCpu = ThreadCpuMs();
        kv::CReportView view(project, base, nullptr);
        // The view takes its data folder from this lambda, so it reads the temporary Project.log.
        view.m_dataFolder = [&] { return folder; };
        view.resize(1000, 700);
        view.LoadErrors();
        view.show();
        view.repaint();
        state.counters["open_ms"] = Ms(Clock::now() - openStart);
        state.counters["open_cpu_ms"] = ThreadCpuMs() - openCpu;
        state.counters["rows"] = view.GetErrorList()->GetItemCount();

        const char* names[] = {"sort_url_ms", "sort_type_ms", "sort_error_ms", "sort_error_desc_ms"};
        // Column 2 is clicked twice in a row. The counter for the second click carries the "desc"
        // name.
        const int columns[] = {0, 1, 2, 2};
        for (int i = 0; i < 4; ++i) {
            const auto start = Clock::now();
            const double cpu = ThreadCpuMs();
            view.GetErrorList()->OnColumnClick(columns[i]);
            view.GetErrorList()->viewport()->repaint();
            state.counters[names[i]] = Ms(Clock::now() - start);
            // Cuts the trailing "_ms" and appends "_cpu_ms". For example, "sort_url_ms" becomes
            // "sort_url_cpu_ms".
            state.counters[std::string(names[i]).replace(std::string(names[i]).size() - 3, 3, "_cpu_ms")] =
                ThreadCpuMs() - cpu;
        }
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = LoadAverage();
    }
}
BENCHMARK(BM_ReportViewHundredThousandErrors)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
