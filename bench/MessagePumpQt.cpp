// The message layer driven by Qt's event loop, as on the user-interface
// thread: posts from 8 worker threads to one window, and the round trip of a
// worker's send while the GUI thread idles in Qt's loop.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/RoundTripStats.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"

namespace {

using namespace kv;

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    QtMessagePump::Install();
    return *app;
}

struct Counter : MessageTarget {
    std::atomic<long> received{0};
    long expected = 0;
    QEventLoop* loop = nullptr;
    LRESULT WndProc(UINT, WPARAM w, LPARAM) override
    {
        if (received.fetch_add(1, std::memory_order_relaxed) + 1 == expected && loop)
            loop->quit();
        return static_cast<LRESULT>(w) + 1;
    }
};

void BM_QtPostsFromEightThreadsToOneWindow(benchmark::State& state)
{
    App();
    constexpr int kThreads = 8;
    constexpr long kTotal = 1'000'000;
    Counter counter;
    const HWND h = CreateWindowHandle(&counter);
    for (auto _ : state) {
        counter.received = 0;
        counter.expected = kTotal;
        QEventLoop loop;
        counter.loop = &loop;
        std::vector<std::thread> posters;
        std::chrono::steady_clock::time_point start;
        double postSec = 0;
        QTimer::singleShot(0, [&] {
            start = std::chrono::steady_clock::now();
            for (int t = 0; t < kThreads; ++t)
                posters.emplace_back([&] {
                    for (long i = 0; i < kTotal / kThreads; ++i)
                        PostMessage(h, WM_USER + 100);
                });
            std::thread([&] {
                for (auto& p : posters)
                    p.join();
                postSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }).detach();
        });
        loop.exec();
        const double allSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (postSec == 0)
            std::this_thread::yield();
        state.SetIterationTime(allSec);
        state.counters["posts_per_second"] = kTotal / postSec;
        state.counters["handled_per_second"] = kTotal / allSec;
    }
    DestroyWindowHandle(h);
}
BENCHMARK(BM_QtPostsFromEightThreadsToOneWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A worker sends to a window of the GUI thread, which idles in Qt's loop
// between sends; the time of each SendMessage is the round trip.
void BM_QtSendRoundTripFromAWorker(benchmark::State& state)
{
    App();
    Counter counter;
    const HWND h = CreateWindowHandle(&counter);
    constexpr int kSends = 20000;
    std::vector<double> micros;
    micros.reserve(kSends);
    for (auto _ : state) {
        micros.clear();
        QEventLoop loop;
        std::thread worker([&] {
            for (int i = 0; i < kSends; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));  // the GUI thread falls asleep
                const auto t0 = std::chrono::steady_clock::now();
                SendMessage(h, WM_USER + 200, static_cast<WPARAM>(i));
                micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            }
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        ReportRoundTrips(state, micros);
    }
    DestroyWindowHandle(h);
}
BENCHMARK(BM_QtSendRoundTripFromAWorker)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The cost of one PumpWindowMessage with nothing waiting: a maintenance pass
// over 100,000 pictures makes 500,000 of them.
void BM_QtWindowPumpWithNothingWaiting(benchmark::State& state)
{
    App();
    Counter dialog;
    const HWND h = CreateWindowHandle(&dialog);
    for (auto _ : state)
        benchmark::DoNotOptimize(PumpWindowMessage(h));
    DestroyWindowHandle(h);
}
BENCHMARK(BM_QtWindowPumpWithNothingWaiting)->Unit(benchmark::kMicrosecond);

} // namespace
