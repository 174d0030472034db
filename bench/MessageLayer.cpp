// The message layer under load: many download workers announcing to one
// window, and the blocking round trip of a cross-thread send.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "bench/RoundTripStats.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"

namespace {

using namespace kv;

constexpr UINT kStop = WM_USER + 1;

// A window on a thread of its own that runs the thread's message loop.
class LoopWindow : public MessageTarget {
public:
    // The handle is created on the loop thread itself, because that thread's loop is the one that
    // must serve it; the promise hands the handle back, and f.get() blocks until it exists, so
    // hwnd is never read before it is set.
    LoopWindow()
    {
        std::promise<HWND> ready;
        auto f = ready.get_future();
        thread_ = std::thread([&] {
            ready.set_value(CreateWindowHandle(this));
            RunMessageLoop();
        });
        hwnd = f.get();
    }
    // Posting kStop lets the loop thread destroy its own handle and leave its loop; join then
    // waits for that thread to finish.
    ~LoopWindow() override
    {
        PostMessage(hwnd, kStop);
        thread_.join();
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM) override
    {
        // kStop is handled before the counting below, so the stop message never adds to received.
        if (message == kStop) {
            DestroyWindowHandle(hwnd);
            PostQuitMessage(0);
            return 0;
        }
        // When the count reaches expected, allIn is published with release so the benchmark
        // thread's acquire load sees it. In the send benchmarks expected stays 0, and received
        // plus one is never 0, so allIn stays false there.
        if (received.fetch_add(1, std::memory_order_relaxed) + 1 == expected.load(std::memory_order_relaxed))
            allIn.store(true, std::memory_order_release);
        // Replying with wParam plus one lets a sender check that the answer came from this
        // handler: sending 5 must return 6.
        return static_cast<LRESULT>(wParam) + 1;
    }

    HWND hwnd = nullptr;
    std::atomic<long> received{0};
    std::atomic<long> expected{0};
    std::atomic<bool> allIn{false};

private:
    std::thread thread_;
};

// 1,000,000 posts from 8 threads to one window, until the last is handled.
void BM_PostsFromEightThreadsToOneWindow(benchmark::State& state)
{
    constexpr int kThreads = 8;
    // Each of the 8 threads posts kTotal / kThreads = 125,000 messages, which adds up to exactly
    // kTotal, the count that sets allIn.
    constexpr long kTotal = 1'000'000;
    LoopWindow window;
    double seconds = 0;
    for (auto _ : state) {
        // The counters are reset before any poster exists; the previous iteration waited for
        // allIn, so no message of it is still in flight.
        window.received = 0;
        window.allIn = false;
        window.expected = kTotal;
        std::atomic<bool> go{false};
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                // Every poster spins until go is set, so all eight start together and thread
                // creation stays out of the timing.
                while (!go.load(std::memory_order_acquire)) {
                }
                for (long i = 0; i < kTotal / kThreads; ++i)
                    PostMessage(window.hwnd, WM_USER + 100, static_cast<WPARAM>(t));
            });
        const auto start = std::chrono::steady_clock::now();
        go = true;
        for (auto& p : posters)
            p.join();
        // This stamp after the joins gives the posting rate; the wait that follows adds the time
        // until the window has handled the last message.
        const auto posted = std::chrono::steady_clock::now();
        while (!window.allIn.load(std::memory_order_acquire))
            std::this_thread::yield();
        const auto handled = std::chrono::steady_clock::now();
        const double postSec = std::chrono::duration<double>(posted - start).count();
        const double allSec = std::chrono::duration<double>(handled - start).count();
        seconds += allSec;
        // The manual time is the full span up to the last handled message, not only the posting.
        state.SetIterationTime(allSec);
        state.counters["posts_per_second"] = kTotal / postSec;
        state.counters["handled_per_second"] = kTotal / allSec;
    }
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_PostsFromEightThreadsToOneWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One cross-thread send and its reply; the owner thread idles in its loop.
void BM_SendRoundTripAcrossThreads(benchmark::State& state)
{
    LoopWindow window;
    WPARAM i = 0;
    for (auto _ : state) {
        const LRESULT r = SendMessage(window.hwnd, WM_USER + 200, i);
        if (r != static_cast<LRESULT>(i + 1))
            state.SkipWithError("wrong reply");
        ++i;
    }
}
BENCHMARK(BM_SendRoundTripAcrossThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same with a pause between sends, so the owner is asleep each time, as
// the user-interface thread is between announcements.
void BM_SendRoundTripToASleepingThread(benchmark::State& state)
{
    LoopWindow window;
    constexpr int kSends = 20000;
    std::vector<double> micros;
    micros.reserve(kSends);
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < kSends; ++i) {
            // The 100 µs pause lets the owner thread fall asleep in its loop, so each timed send
            // includes waking it; the 20,000 samples go to ReportRoundTrips.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(SendMessage(window.hwnd, WM_USER + 200, static_cast<WPARAM>(i)));
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        ReportRoundTrips(state, micros);
    }
}
BENCHMARK(BM_SendRoundTripToASleepingThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
