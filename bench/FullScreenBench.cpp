// The full-screen viewer on a 1920 x 1080 screen (offscreen platform):
// - the slide show's next picture with a random transition: the interval
//   between the frames the engine presents (paced at 40 ms) and the worst one;
// - a 6000 x 4000 JPEG loaded and shown fitted, as the preview pane hands it
//   to the viewer (load, the pane's fit, the viewer's fit, one repaint).
#include "browser/qt/FullScreen.h"
#include "browser/qt/PreviewBar.h"
#include "core/AppOptions.h"
#include "effects/TransitionContext.h"
#include "platform/image/ImageKit.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/random/CrtRandom.h"
#include "bench/OffscreenApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using kvbench::App;

class FixedScreen : public kv::ScreenInfo {
public:
    QRect ScreenRect(const QWidget*) override { return QRect(0, 0, 1920, 1080); }
    void ShowFullScreen(QWidget* viewer, const QRect& screen) override
    {
        viewer->setGeometry(screen);
        viewer->show();
    }
};

// A photograph-like picture: smooth colour fields with some fine detail.
kv::ImageKit Photo(int width, int height, int seed)
{
    kv::ImageKit picture;
    picture.Create(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            row[3 * x] = uint8_t(127 + 120 * std::sin(6.0 * u + seed));
            row[3 * x + 1] = uint8_t(127 + 120 * std::cos(5.0 * v + 2 * seed));
            row[3 * x + 2] = uint8_t((x ^ y) & 0x3F) + uint8_t(160 * u * v);
        }
    }
    return picture;
}

void BM_NextPictureWithTransition(benchmark::State& state)
{
    App();
    theOptions.slideEffect = 1;
    theOptions.slideDelay = 3600;  // the timer never fires inside the measurement
    QWidget owner;
    auto* viewer = new kv::CFullScreen(&owner);
    viewer->SetScreenInfo(std::make_unique<FixedScreen>());
    std::vector<kv::ImageKit> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(Photo(1920 - 160 * i, 1080 - 90 * i, i));

    // Each frame's time stamp and the time the engine slept before it, so
    // that the work of a frame (drawing and presenting) shows apart from the
    // pacing sleep.
    std::vector<Clock::time_point> frames;
    std::vector<double> sleptBefore;
    double slept = 0;
    viewer->SetTransitionSetup([&](TransitionContext& ctx) {
        ctx.sleep = [&](int ms) {
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            slept += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        };
        ctx.frameObserver = [&](int, int, const kv::Dib24&) {
            frames.push_back(Clock::now());
            sleptBefore.push_back(slept);
            slept = 0;
        };
    });
    viewer->SetStaticPicture(&pictures[0], true);
    viewer->OnFullScreenCommand(1);  // the first picture, first transition
    kv::CrtSrand(1);                 // the same effects on every run

    double worst = 0;
    double worstWork = 0;
    double sum = 0;
    size_t count = 0;
    int next = 1;
    for (auto _ : state) {
        frames.clear();
        sleptBefore.clear();
        viewer->SetStaticPicture(&pictures[size_t(next)], true);
        viewer->LoadPicture();
        next = (next + 1) % int(pictures.size());
        for (size_t i = 1; i < frames.size(); ++i) {
            const double ms = std::chrono::duration<double, std::milli>(frames[i] - frames[i - 1]).count();
            worst = std::max(worst, ms);
            worstWork = std::max(worstWork, ms - sleptBefore[i]);
            sum += ms;
            ++count;
        }
    }
    state.counters["worst_frame_ms"] = worst;
    state.counters["worst_work_ms"] = worstWork;
    state.counters["mean_frame_ms"] = count ? sum / double(count) : 0;
    state.counters["frames"] = double(count);
    viewer->OnFullScreenCommand(0);
}
BENCHMARK(BM_NextPictureWithTransition)->Iterations(12)->Unit(benchmark::kMillisecond);

std::string LargeJpeg()
{
    static const std::string path = [] {
        const std::string p = QDir::tempPath().toStdString() + "/kv-bench-6000x4000.jpg";
        Photo(6000, 4000, 3).Save(p, kv::ImageFormatJpg);
        return p;
    }();
    return path;
}

// Fit Picture mode, outside a slide show: the pane loads and fits, then the
// viewer fits the same picture to the screen and paints it.
void BM_LargeJpegShownFitted(benchmark::State& state)
{
    App();
    theOptions.fitPage = 0;
    const std::string path = LargeJpeg();
    QWidget frame;
    auto* pane = new kv::CPreviewBar(&frame);
    pane->resize(300, 400);
    kv::CFullScreen* viewer = pane->Viewer();
    viewer->SetScreenInfo(std::make_unique<FixedScreen>());
    viewer->OnFullScreenCommand(0);
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pane->ShowPicture(path, 5, nullptr, nullptr);
        viewer->repaint();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        pane->ShowPicture(std::string(), 0, nullptr, nullptr);
    }
    state.counters["worst_ms"] = worst;
    viewer->OnFullScreenCommand(0);
}
BENCHMARK(BM_LargeJpegShownFitted)->Iterations(8)->Unit(benchmark::kMillisecond);

// The parts of the above: the decode alone and the viewer's fit alone.
void BM_LargeJpegDecode(benchmark::State& state)
{
    const std::string path = LargeJpeg();
    for (auto _ : state) {
        kv::ImageKit picture;
        benchmark::DoNotOptimize(picture.Load(path, kv::ImageFormatJpg));
    }
}
BENCHMARK(BM_LargeJpegDecode)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_LargeViewerFit(benchmark::State& state)
{
    App();
    theOptions.fitPage = 0;
    kv::ImageKit picture;
    picture.Load(LargeJpeg(), kv::ImageFormatJpg);
    QWidget owner;
    auto* viewer = new kv::CFullScreen(&owner);
    viewer->SetScreenInfo(std::make_unique<FixedScreen>());
    viewer->SetStaticPicture(&picture, true);
    viewer->OnFullScreenCommand(0);
    for (auto _ : state) {
        viewer->LoadPicture();
        viewer->repaint();
    }
    viewer->OnFullScreenCommand(0);
}
BENCHMARK(BM_LargeViewerFit)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace
