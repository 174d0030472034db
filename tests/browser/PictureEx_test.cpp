#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "browser/qt/PictureEx.h"
#include "platform/image/ImageKit.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestGifs.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

using kvtest::GifFrame;
using kvtest::MakeTestGif;
using kvtest::TestGifFrame;
using namespace std::chrono_literals;

// Index: 0 black, 1 red, 2 green, 3 blue, 4 white.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kWhite = qRgb(255, 255, 255);

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// What the animation thread rendered: frame, wait and the canvas after it.
class FrameLog {
public:
    struct Entry {
        int frame;
        int waitMs;
        QImage canvas;
    };
    CPictureEx::FrameObserver Observer(CPictureEx& picture)
    {
        return [this, &picture](int frame, int waitMs) {
            QImage canvas = picture.CopyCanvas().copy();
            std::lock_guard<std::mutex> lock(lock_);
            entries_.push_back(Entry{frame, waitMs, std::move(canvas)});
            changed_.notify_all();
        };
    }
    // Waits (generously) until `count` frames were rendered.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, 20s, [&] { return entries_.size() >= count; });
    }
    std::vector<Entry> Entries()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return entries_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(lock_);
        entries_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

class PictureExTest : public ::testing::Test {
protected:
    void SetUp() override { kvtest::TestApp(); }
};

TEST_F(PictureExTest, StillPicturesRenderOnceWithoutAThread)
{
    const ImageKit colours = kvtest::MakeColorPicture(5, 4);
    const std::string png = kvtest::EncodePicture(colours, ImageFormatPng);
    CPictureEx picture;
    ASSERT_TRUE(picture.LoadGif(U8(png), png.size()));
    EXPECT_FALSE(picture.IsGif());
    EXPECT_FALSE(picture.IsAnimation());
    EXPECT_EQ(picture.GetFrameCount(), 1);
    EXPECT_EQ(picture.GetSize(), QSize(5, 4));
    EXPECT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.IsPlaying());
    const Rgb c = colours.GetPixelColor(3, 2);
    EXPECT_EQ(Pixel(picture.CopyCanvas(), 3, 2), qRgb(c.r, c.g, c.b));

    // A GIF with one image is a still picture too.
    const std::string one = MakeTestGif(3, 3, kPalette, {GifFrame(0, 0, 3, 3, 3, 20)});
    ASSERT_TRUE(picture.LoadGif(U8(one), one.size()));
    EXPECT_TRUE(picture.IsGif());
    EXPECT_FALSE(picture.IsAnimation());
    EXPECT_TRUE(picture.Draw());
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(Pixel(picture.CopyCanvas(), 1, 1), kBlue);

    // "GIF90a" is no GIF, and no still loader knows it.
    std::string wrongVersion = MakeTestGif(3, 3, kPalette, {GifFrame(0, 0, 3, 3, 1, 5), GifFrame(0, 0, 3, 3, 2, 5)});
    wrongVersion.replace(3, 3, "90a");
    EXPECT_FALSE(picture.LoadGif(U8(wrongVersion), wrongVersion.size()));
    EXPECT_FALSE(picture.IsGif());
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_FALSE(picture.Draw());

    // Damage refuses the file and leaves nothing behind.
    const std::string cut = one.substr(0, 12);
    EXPECT_FALSE(picture.LoadGif(U8(cut), cut.size()));
    EXPECT_EQ(picture.GetSize(), QSize(0, 0));
    EXPECT_TRUE(picture.CopyCanvas().isNull());
    EXPECT_EQ(picture.GetBackground(), QColor(Qt::white));
}

TEST_F(PictureExTest, FramesPlayInOrderWithTheirWaits)
{
    const std::string gif = MakeTestGif(4, 4, kPalette,
                                        {GifFrame(0, 0, 4, 4, 1, 5), GifFrame(0, 0, 4, 4, 2, 3),
                                         GifFrame(0, 0, 4, 4, 3, 7), GifFrame(0, 0, 4, 4, 4)},
                                        kvtest::WithExtensions());
    CPictureEx picture;
    FrameLog log;
    picture.SetFrameObserver(log.Observer(picture));
    ASSERT_TRUE(picture.LoadGif(U8(gif), gif.size()));
    EXPECT_TRUE(picture.IsAnimation());
    EXPECT_EQ(picture.GetFrameCount(), 4);
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(log.WaitFor(9));
    EXPECT_TRUE(picture.Stop());
    const auto entries = log.Entries();
    const int waits[] = {50, 100, 70, 100};
    const QRgb colours[] = {kRed, kGreen, kBlue, kWhite};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(entries[i].frame, int(i % 4)) << i;
        EXPECT_EQ(entries[i].waitMs, waits[i % 4]) << i;
        EXPECT_EQ(Pixel(entries[i].canvas, 2, 2), colours[i % 4]) << i;
    }
}

TEST_F(PictureExTest, FramesThatDoNotDecodeAreLeftOut)
{
    std::string gif = MakeTestGif(4, 4, kPalette,
                                  {GifFrame(0, 0, 4, 4, 1, 5), GifFrame(0, 0, 4, 4, 2, 5), GifFrame(0, 0, 4, 4, 3, 5)});
    // The second image gets width 0: its blocks stay readable, it does not decode.
    const size_t second = gif.find(std::string("\x2C\x00\x00\x00\x00\x04\x00", 7), 13 + 24 + 8 + 10);
    ASSERT_NE(second, std::string::npos);
    gif[second + 5] = 0;
    CPictureEx picture;
    FrameLog log;
    picture.SetFrameObserver(log.Observer(picture));
    ASSERT_TRUE(picture.LoadGif(U8(gif), gif.size()));
    EXPECT_EQ(picture.GetFrameCount(), 2);
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(log.WaitFor(3));
    picture.Stop();
    const auto entries = log.Entries();
    EXPECT_EQ(Pixel(entries[0].canvas, 0, 0), kRed);
    EXPECT_EQ(Pixel(entries[1].canvas, 0, 0), kBlue);
    EXPECT_EQ(Pixel(entries[2].canvas, 0, 0), kRed);
}

TEST_F(PictureExTest, DisposalRestoresAndTheLoopStartsOnTheBackground)
{
    // Frame 0 covers rows 0-4 in red. Frame 1 is blue at (1,1) with a
    // transparent corner, disposal 2 (background). Frame 2 is green at
    // (3,3), disposal 3 (what was there before). Frame 3 is white at (5,5).
    TestGifFrame blue = GifFrame(1, 1, 2, 2, 3, 5, 2, 0);
    blue.pixels = {3, 0, 3, 3};
    const std::string gif = MakeTestGif(6, 6, kPalette,
                                        {GifFrame(0, 0, 6, 5, 1, 5, 1), blue, GifFrame(3, 3, 2, 2, 2, 5, 3),
                                         GifFrame(5, 5, 1, 1, 4, 5, 1)});
    CPictureEx picture;
    FrameLog log;
    picture.SetFrameObserver(log.Observer(picture));
    ASSERT_TRUE(picture.LoadGif(U8(gif), gif.size()));
    const QRgb background = picture.GetBackground().rgb();
    const QRgb menu = Pixel(picture.CopyCanvas(), 0, 5);  // the first fill
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(log.WaitFor(5));
    picture.Stop();
    const auto e = log.Entries();
    // Frame 0 over the first fill.
    EXPECT_EQ(Pixel(e[0].canvas, 0, 0), kRed);
    EXPECT_EQ(Pixel(e[0].canvas, 0, 5), menu);
    // Frame 1: the transparent pixel shows the red beneath.
    EXPECT_EQ(Pixel(e[1].canvas, 1, 1), kBlue);
    EXPECT_EQ(Pixel(e[1].canvas, 2, 1), kRed);
    // Frame 2: frame 1's rectangle went to the background.
    EXPECT_EQ(Pixel(e[2].canvas, 1, 1), background);
    EXPECT_EQ(Pixel(e[2].canvas, 2, 2), background);
    EXPECT_EQ(Pixel(e[2].canvas, 3, 3), kGreen);
    EXPECT_EQ(Pixel(e[2].canvas, 0, 0), kRed);
    // Frame 3: frame 2's area is back to red.
    EXPECT_EQ(Pixel(e[3].canvas, 3, 3), kRed);
    EXPECT_EQ(Pixel(e[3].canvas, 4, 4), kRed);
    EXPECT_EQ(Pixel(e[3].canvas, 5, 5), kWhite);
    // The loop starts again on a canvas filled with the background.
    EXPECT_EQ(e[4].frame, 0);
    EXPECT_EQ(Pixel(e[4].canvas, 5, 5), background);
    EXPECT_EQ(Pixel(e[4].canvas, 0, 5), background);
    EXPECT_EQ(Pixel(e[4].canvas, 1, 1), kRed);
}

TEST_F(PictureExTest, StopKeepsTheFrameAndDrawFinishesItsDisposalFirst)
{
    // Frame 1 waits 10 s: stopping must end that wait at once.
    TestGifFrame blue = GifFrame(1, 1, 2, 2, 3, 1000, 2, 0);
    blue.pixels = {3, 0, 3, 3};
    const std::string gif = MakeTestGif(4, 4, kPalette,
                                        {GifFrame(0, 0, 4, 4, 1, 5, 1), blue, GifFrame(0, 0, 4, 4, 2, 5)});
    CPictureEx picture;
    FrameLog log;
    picture.SetFrameObserver(log.Observer(picture));
    ASSERT_TRUE(picture.LoadGif(U8(gif), gif.size()));
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(log.WaitFor(2));
    EXPECT_TRUE(picture.Stop());  // the thread ended within the wait: the stop event cut the delay
    EXPECT_FALSE(picture.IsPlaying());
    EXPECT_EQ(picture.GetCurrentFrame(), 1);
    EXPECT_EQ(Pixel(picture.CopyCanvas(), 2, 1), kRed);  // frame 1 still shown

    log.Clear();
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_TRUE(picture.Stop());
    const auto resumed = log.Entries();
    EXPECT_EQ(resumed[0].frame, 1);
    // Its disposal ran before it was drawn again: the transparent pixel now
    // shows the background instead of the red of frame 0.
    EXPECT_EQ(Pixel(resumed[0].canvas, 1, 1), kBlue);
    EXPECT_EQ(Pixel(resumed[0].canvas, 2, 1), picture.GetBackground().rgb());
    EXPECT_TRUE(picture.Stop());  // stopping twice is harmless
}

TEST_F(PictureExTest, AThreadOutlivingStopKeepsWhatItUses)
{
    const std::string gif = MakeTestGif(4, 4, kPalette, {GifFrame(0, 0, 4, 4, 1, 5), GifFrame(0, 0, 4, 4, 2, 5)});
    // The observer stands for a render that does not end in time: it blocks
    // until the test lets it go. What it holds lives as long as the thread's
    // state.
    struct Gate {
        std::mutex lock;
        std::condition_variable cv;
        bool entered = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    auto picture = std::make_unique<CPictureEx>();
    picture->SetStopWait(50ms);
    picture->SetFrameObserver([gate, held](int, int) {
        std::unique_lock<std::mutex> lock(gate->lock);
        gate->entered = true;
        gate->cv.notify_all();
        gate->cv.wait(lock, [&] { return gate->open; });
    });
    held.reset();
    ASSERT_TRUE(picture->LoadGif(U8(gif), gif.size()));
    ASSERT_TRUE(picture->Draw());
    {
        std::unique_lock<std::mutex> lock(gate->lock);
        ASSERT_TRUE(gate->cv.wait_for(lock, 20s, [&] { return gate->entered; }));
    }
    EXPECT_FALSE(picture->Stop());  // the thread did not end within the wait
    EXPECT_FALSE(picture->IsPlaying());
    EXPECT_FALSE(picture->CopyCanvas().isNull());  // the object goes on with its own canvas
    picture.reset();                                // and may go away
    EXPECT_FALSE(watch.expired());                  // while the thread keeps its state
    {
        std::lock_guard<std::mutex> lock(gate->lock);
        gate->open = true;
        gate->cv.notify_all();
    }
    // The thread sees the stop, ends and frees its state.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(watch.expired());
}

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(PictureExTest, EachFrameRepaintsTheTargetThroughItsEventLoop)
{
    const std::string gif = MakeTestGif(4, 4, kPalette, {GifFrame(0, 0, 4, 4, 1, 5), GifFrame(0, 0, 4, 4, 2, 5)});
    PaintCounter target;
    target.resize(40, 40);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QCoreApplication::processEvents();
    const int before = target.paints;
    CPictureEx picture;
    picture.SetTarget(&target);
    EXPECT_EQ(picture.GetTarget(), &target);
    ASSERT_TRUE(picture.LoadGif(U8(gif), gif.size()));
    EXPECT_EQ(picture.GetTarget(), &target);  // kept over a load
    ASSERT_TRUE(picture.Draw());
    EXPECT_TRUE(QTest::qWaitFor([&] { return target.paints >= before + 3; }, 20000));
    picture.Stop();
}

TEST_F(PictureExTest, ShownPictureIsTheFrameOnScreen)
{
    const std::string gif = MakeTestGif(4, 3, kPalette, {GifFrame(1, 0, 3, 3, 1, 5), GifFrame(0, 0, 4, 3, 3, 1000)});
    CPictureEx picture;
    FrameLog log;
    picture.SetFrameObserver(log.Observer(picture));
    ASSERT_TRUE(picture.LoadGif(U8(gif), gif.size()));
    // Before anything was drawn: the first frame over the background.
    QImage shown = picture.ShownPicture();
    ASSERT_EQ(shown.size(), QSize(4, 3));
    EXPECT_EQ(Pixel(shown, 0, 0), picture.GetBackground().rgb());
    EXPECT_EQ(Pixel(shown, 1, 0), kRed);
    ASSERT_TRUE(picture.Draw());
    ASSERT_TRUE(log.WaitFor(2));
    picture.Stop();
    ImageKit kit;
    ASSERT_TRUE(picture.GetShownPicture(kit));
    EXPECT_EQ(kit.GetWidth(), 4);
    EXPECT_EQ(kit.GetHeight(), 3);
    EXPECT_EQ(kit.GetPixelColor(0, 0), (Rgb{0, 0, 255}));

    picture.UnLoad();
    EXPECT_FALSE(picture.GetShownPicture(kit));
    EXPECT_EQ(picture.GetFrameCount(), 0);
}

TEST_F(PictureExTest, LoadReadsTheFile)
{
    kvtest::TempDir dir;
    const std::string gif = MakeTestGif(4, 4, kPalette, {GifFrame(0, 0, 4, 4, 1, 5), GifFrame(0, 0, 4, 4, 2, 5)});
    const std::string path = dir.file("a \"b\" $c.gif");
    ASSERT_TRUE(kvtest::WriteFileBytes(path, gif));
    CPictureEx picture;
    EXPECT_TRUE(picture.Load(path));
    EXPECT_TRUE(picture.IsAnimation());
    EXPECT_EQ(picture.GetSize(), QSize(4, 4));
    EXPECT_FALSE(picture.Load(dir.file("missing.gif")));
    EXPECT_FALSE(picture.IsLoaded());
}

} // namespace
} // namespace kv
