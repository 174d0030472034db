// A 50-frame GIF (320 x 240, delays 5, 6, 8 and 10 hundredths in turn)
// played by the animated picture for two loops on the offscreen platform:
// how far the frames drift from their stated delays. Reported per frame
// (mean and worst lateness of each frame against its delay) and over the
// whole play (elapsed time less the sum of the delays), with the machine's
// load average.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "browser/qt/PictureEx.h"

namespace {

constexpr int kFrames = 50;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kDelays[] = {5, 6, 8, 10};

int AppendBytes(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

// Every frame covers the screen in a colour of its own, with a square that
// moves across it.
std::string MakeAnimation()
{
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, AppendBytes, &err);
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    GifFreeMapObject(map);
    std::vector<GifPixelType> line(kWidth);
    for (int f = 0; f < kFrames; ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = kDelays[f % 4];
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool square = x >= f * 5 && x < f * 5 + 40 && y >= 100 && y < 140;
                line[x] = square ? GifPixelType(255 - f) : GifPixelType(f * 5 + (x >> 6));
            }
            EGifPutLine(gif, line.data(), kWidth);
        }
    }
    EGifCloseFile(gif, &err);
    return out;
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

void BM_GifPlaybackDrift(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);

    const std::string data = MakeAnimation();
    using Clock = std::chrono::steady_clock;
    // Two loops measured from the second frame on (the first includes the
    // thread's start), to the second frame of the third loop.
    const int kShown = 2 * kFrames + 2;
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        std::vector<std::pair<Clock::time_point, int>> shown;
        shown.reserve(kShown);
        kv::CPictureEx picture;
        picture.SetFrameObserver([&](int, int waitMs) {
            std::lock_guard<std::mutex> guard(lock);
            shown.emplace_back(Clock::now(), waitMs);
            done.notify_all();
        });
        if (!picture.LoadGif(reinterpret_cast<const uint8_t*>(data.data()), data.size()) ||
            picture.GetFrameCount() != kFrames) {
            state.SkipWithError("the animation did not load");
            return;
        }
        picture.Draw();
        {
            std::unique_lock<std::mutex> guard(lock);
            done.wait(guard, [&] { return static_cast<int>(shown.size()) >= kShown; });
        }
        picture.Stop();
        double stated = 0, worst = 0, sum = 0;
        for (int i = 1; i + 1 < kShown; ++i) {
            const double interval = std::chrono::duration<double, std::milli>(shown[i + 1].first - shown[i].first).count();
            const double late = interval - shown[i].second;
            stated += shown[i].second;
            sum += late;
            worst = std::max(worst, late);
        }
        const double elapsed = std::chrono::duration<double, std::milli>(shown[kShown - 1].first - shown[1].first).count();
        state.counters["stated_ms"] = stated;
        state.counters["played_ms"] = elapsed;
        state.counters["drift_ms"] = elapsed - stated;
        state.counters["drift_pct"] = 100.0 * (elapsed - stated) / stated;
        state.counters["mean_late_ms"] = sum / (kShown - 2);
        state.counters["worst_late_ms"] = worst;
        state.counters["load_avg"] = LoadAverage();
        std::printf("GIF playback: %d frames in two loops, stated %.0f ms, played %.1f ms, drift %.1f ms (%.2f%%), "
                    "mean lateness %.2f ms, worst %.2f ms, load average %.2f\n",
                    kShown - 2, stated, elapsed, elapsed - stated, 100.0 * (elapsed - stated) / stated,
                    sum / (kShown - 2), worst, LoadAverage());
    }
}
BENCHMARK(BM_GifPlaybackDrift)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
