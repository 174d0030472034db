// Every entry of the transition effect table at 1920 x 1080 (or the size in
// KV_EFFECTS_SIZE, e.g. "3840x2160"): the mean and
// worst drawing time per frame of a full run (step 4: percents 4 to 96),
// beside the time of one memcpy of a 1920 x 1080 x 3 frame measured in the
// same run. The last benchmark prints a summary.
//
// Each entry runs five times (KV_EFFECTS_RUNS). Besides the raw worst frame, "settled worst" is
// the slowest frame index taking each frame's best time over the runs: it
// keeps frames that are really slow and drops one-off preemptions on a busy
// machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "effects/TransitionEffect.h"
#include "platform/random/CrtRandom.h"

namespace {

// The frame size, and the longest a frame may take at it: a 40 ms slide-show
// pace leaves 10 ms at 1920 x 1080 and 20 ms on a 4K screen.
struct FrameSize {
    int w = 1920, h = 1080;
    double limitMs = 10.0;
};

FrameSize ReadFrameSize()
{
    FrameSize size;
    if (const char* text = std::getenv("KV_EFFECTS_SIZE")) {
        int w = 0, h = 0;
        if (std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
            size.w = w;
            size.h = h;
        }
    }
    if (int64_t(size.w) * size.h > 1920 * 1080)
        size.limitMs = 20.0;
    return size;
}

const FrameSize g_size = ReadFrameSize();
const int kW = g_size.w;
const int kH = g_size.h;

struct EntryResult {
    int effect = 0;
    double meanMs = 0;
    double worstMs = 0;
    double settledWorstMs = 0;
    double worstCpuMs = 0;
    double worstProcessCpuMs = 0;
};

// The calling thread's processor time: on a busy machine it leaves out the
// time others held the core. (A routine that splits its rows over threads is
// measured by its own share, which is what its frame waits for when the
// cores are free.)
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The whole process's processor time: the calling thread's and that of the
// helper threads a routine splits its rows over, i.e. all the work a frame
// costs.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int Runs()
{
    const char* text = std::getenv("KV_EFFECTS_RUNS");
    const int runs = text ? std::atoi(text) : 5;
    return runs > 0 && runs <= 100 ? runs : 5;
}

std::vector<EntryResult> g_results;
double g_memcpyMs = 0;

kv::Dib24 MakePicture()
{
    kv::Dib24 img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        uint8_t* row = img.Row(y);
        for (int x = 0; x < kW; ++x) {
            row[3 * x] = uint8_t(x + y);
            row[3 * x + 1] = uint8_t(x * 3);
            row[3 * x + 2] = uint8_t(y * 5);
        }
    }
    return img;
}

const kv::MemoryDC& Picture()
{
    static const kv::MemoryDC picture(MakePicture());
    return picture;
}

const kv::Dib24& Background()
{
    static const kv::Dib24 background = [] {
        kv::Dib24 img(kW, kH);
        std::memset(img.Bits(), 100, img.ByteSize());
        return img;
    }();
    return background;
}

void BM_MemcpyFrame(benchmark::State& state)
{
    kv::Dib24 dst(kW, kH);
    const kv::Dib24& src = Background();
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(dst.Bits(), src.Bits(), src.ByteSize());
        benchmark::DoNotOptimize(dst.Bits());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    g_memcpyMs = total / double(n);
    state.counters["ms"] = g_memcpyMs;
}

void BM_Entry(benchmark::State& state, int effect)
{
    kv::MemoryDC work(Background());
    const kv::MemoryDC& picture = Picture();
    double total = 0;
    double worst = 0;
    double worstCpu = 0;
    double worstProcessCpu = 0;
    int64_t frames = 0;
    std::vector<double> best(24, 1e300);
    kv::CrtSrand(1);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.Image().Bits(), Background().Bits(), Background().ByteSize());
        state.ResumeTiming();
        for (int p = 4; p < 100; p += 4) {
            const double cpu0 = ThreadCpuMs();
            const double processCpu0 = ProcessCpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            g_transitionEffects[size_t(effect)](work, picture, 0, 0, kW, kH, 4, p);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worstCpu = std::max(worstCpu, ThreadCpuMs() - cpu0);
            worstProcessCpu = std::max(worstProcessCpu, ProcessCpuMs() - processCpu0);
            total += ms;
            worst = std::max(worst, ms);
            best[size_t(p / 4 - 1)] = std::min(best[size_t(p / 4 - 1)], ms);
            ++frames;
        }
    }
    const double mean = total / double(frames);
    const double settled = *std::max_element(best.begin(), best.end());
    state.counters["mean_ms"] = mean;
    state.counters["worst_ms"] = worst;
    state.counters["settled_worst_ms"] = settled;
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["worst_process_cpu_ms"] = worstProcessCpu;
    state.counters["x_memcpy"] = g_memcpyMs > 0 ? mean / g_memcpyMs : 0;
    g_results.push_back({effect, mean, worst, settled, worstCpu, worstProcessCpu});
}

void BM_Summary(benchmark::State& state)
{
    for (auto _ : state) {
    }
    if (g_results.empty())
        return;
    std::vector<EntryResult> byMean = g_results;
    std::sort(byMean.begin(), byMean.end(), [](auto& a, auto& b) { return a.meanMs < b.meanMs; });
    const double median = byMean[byMean.size() / 2].meanMs;
    std::vector<EntryResult> byWorst = g_results;
    std::sort(byWorst.begin(), byWorst.end(), [](auto& a, auto& b) { return a.worstMs > b.worstMs; });
    const double limit = g_size.limitMs;
    const auto over =
        std::count_if(g_results.begin(), g_results.end(), [limit](auto& r) { return r.worstMs >= limit; });
    const auto settledOver =
        std::count_if(g_results.begin(), g_results.end(), [limit](auto& r) { return r.settledWorstMs >= limit; });
    std::vector<EntryResult> bySettled = g_results;
    std::sort(bySettled.begin(), bySettled.end(), [](auto& a, auto& b) { return a.settledWorstMs > b.settledWorstMs; });
    std::printf("\nTransition effects at %dx%d, step 4 (24 frames per run)\n", kW, kH);
    std::printf("  memcpy of one frame:        %.3f ms\n", g_memcpyMs);
    std::printf("  entries measured:           %zu\n", g_results.size());
    std::printf("  median entry, mean/frame:   %.3f ms (%.2fx memcpy)\n", median,
                g_memcpyMs > 0 ? median / g_memcpyMs : 0.0);
    std::printf("  fastest entry, mean/frame:  %.3f ms (entry %d)\n", byMean.front().meanMs, byMean.front().effect);
    std::printf("  slowest entry, mean/frame:  %.3f ms (entry %d)\n", byMean.back().meanMs, byMean.back().effect);
    std::printf("  worst single frame:         %.3f ms (entry %d)\n", byWorst.front().worstMs, byWorst.front().effect);
    std::printf("  settled worst frame:        %.3f ms (entry %d)\n", bySettled.front().settledWorstMs,
                bySettled.front().effect);
    std::vector<EntryResult> byCpu = g_results;
    std::sort(byCpu.begin(), byCpu.end(), [](auto& a, auto& b) { return a.worstCpuMs > b.worstCpuMs; });
    const auto cpuOver =
        std::count_if(g_results.begin(), g_results.end(), [limit](auto& r) { return r.worstCpuMs >= limit; });
    std::printf("  worst frame in CPU time (calling thread): %.3f ms (entry %d)\n", byCpu.front().worstCpuMs, byCpu.front().effect);
    std::printf("  entries with a frame >= %.0f ms: %td raw, %td settled, %td in CPU time\n", limit, over,
                settledOver, cpuOver);
    std::vector<EntryResult> byProcess = g_results;
    std::sort(byProcess.begin(), byProcess.end(),
              [](auto& a, auto& b) { return a.worstProcessCpuMs > b.worstProcessCpuMs; });
    std::printf("  worst frame in process CPU time (all threads): %.3f ms (entry %d)\n",
                byProcess.front().worstProcessCpuMs, byProcess.front().effect);
    std::printf("  ten worst frames in process CPU time:");
    for (size_t i = 0; i < std::min<size_t>(10, byProcess.size()); ++i)
        std::printf(" %d:%.2f", byProcess[i].effect, byProcess[i].worstProcessCpuMs);
    std::printf("\n");
    std::printf("  ten worst frames in CPU time:");
    for (size_t i = 0; i < std::min<size_t>(10, byCpu.size()); ++i)
        std::printf(" %d:%.2f", byCpu[i].effect, byCpu[i].worstCpuMs);
    std::printf("\n");
    std::printf("  ten worst frames:");
    for (size_t i = 0; i < std::min<size_t>(10, byWorst.size()); ++i)
        std::printf(" %d:%.2f", byWorst[i].effect, byWorst[i].worstMs);
    std::printf("\n  ten worst settled frames:");
    for (size_t i = 0; i < std::min<size_t>(10, bySettled.size()); ++i)
        std::printf(" %d:%.2f", bySettled[i].effect, bySettled[i].settledWorstMs);
    std::printf("\n\n");
    state.counters["median_mean_ms"] = median;
    state.counters["memcpy_ms"] = g_memcpyMs;
    state.counters["worst_ms"] = byWorst.front().worstMs;
}

int RegisterAll()
{
    benchmark::RegisterBenchmark("MemcpyFrame", BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
    for (int e = 0; e < TRANSITION_EFFECT_COUNT; ++e)
        benchmark::RegisterBenchmark(("Entry/" + std::to_string(e)).c_str(), BM_Entry, e)
            ->Iterations(Runs())
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Summary", BM_Summary)->Iterations(1);
    return 0;
}

const int g_registered = RegisterAll();

} // namespace
