// Exact frames of the effect families whose arithmetic leaves no latitude
// (cut, wipes, slides, rolls, fade), and the worked examples at 800 x 600.
#include <gtest/gtest.h>

#include <functional>

#include "effects/TransitionEffect.h"
#include "effects/TransitionPrimitives.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

using kv::Dib24;

struct Size {
    int w, h;
};
const Size kSizes[] = {{80, 60}, {60, 80}, {81, 61}};

// Expected frame: picture pixel (sx, sy) where map gives one, else background.
using PixelMap = std::function<bool(int x, int y, int W, int H, int X, int Y, int& sx, int& sy)>;

void ExpectFrames(int effect, const PixelMap& map)
{
    for (const Size s : kSizes) {
        const Dib24 background = kvtest::SolidImage(s.w, s.h, kvtest::kBackgroundColor);
        const Dib24 picture = kvtest::GradientPicture(s.w, s.h);
        const kvtest::EffectRun run = kvtest::RunEffect(effect, background, picture);
        for (const auto& f : run.frames) {
            if (f.percent == 100)
                continue;
            const TransitionExtents e = TransitionProgressExtents({0, 0, s.w, s.h}, 4, f.percent);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    int sx = 0;
                    int sy = 0;
                    const kv::ColorRef want =
                        map(x, y, s.w, s.h, e.X, e.Y, sx, sy) ? picture.Pixel(sx, sy) : kvtest::kBackgroundColor;
                    ASSERT_EQ(f.work.Pixel(x, y), want) << "effect " << effect << " " << s.w << "x" << s.h
                                                        << " at " << f.percent << "% pixel " << x << "," << y;
                }
        }
    }
}

bool In(int v, int lo, int len) { return v >= lo && v < lo + len; }

// A wipe reveals the picture in place inside (l, t, w, h).
PixelMap Wipe(std::function<kv::RasterRect(int W, int H, int X, int Y)> rect)
{
    return [rect](int x, int y, int W, int H, int X, int Y, int& sx, int& sy) {
        const kv::RasterRect r = rect(W, H, X, Y);
        sx = x;
        sy = y;
        return In(x, r.left, r.right) && In(y, r.top, r.bottom);  // (l, t, w, h)
    };
}

TEST(BasicEffects, CutShowsThePictureAtOnce)
{
    ExpectFrames(0, [](int x, int y, int, int, int, int, int& sx, int& sy) {
        sx = x;
        sy = y;
        return true;
    });
}

TEST(BasicEffects, WipesRevealThePictureInPlace)
{
    using R = kv::RasterRect;  // (left, top, width, height) here
    const std::pair<int, std::function<R(int, int, int, int)>> wipes[] = {
        {5, [](int, int H, int X, int) { return R{0, 0, X, H}; }},
        {6, [](int W, int H, int X, int) { return R{W - X, 0, X, H}; }},
        {22, [](int W, int, int, int Y) { return R{0, 0, W, Y}; }},
        {23, [](int W, int H, int, int Y) { return R{0, H - Y, W, Y}; }},
        {43, [](int, int, int X, int Y) { return R{0, 0, X, Y}; }},
        {44, [](int, int H, int X, int Y) { return R{0, H - Y, X, Y}; }},
        {45, [](int W, int H, int X, int Y) { return R{W - X, H - Y, X, Y}; }},
        {46, [](int W, int, int X, int Y) { return R{W - X, 0, X, Y}; }},
        {53, [](int W, int H, int X, int Y) { return R{(W - X) / 2, (H - Y) / 2, X, Y}; }},
    };
    for (const auto& [effect, rect] : wipes)
        ExpectFrames(effect, Wipe(rect));
}

TEST(BasicEffects, SlidesMoveTheUnscaledPictureIn)
{
    // Offset (dx, dy) of the picture's origin for each slide.
    const std::pair<int, std::function<std::pair<int, int>(int, int, int, int)>> slides[] = {
        {3, [](int W, int, int X, int) { return std::pair{W - X, 0}; }},
        {4, [](int W, int, int X, int) { return std::pair{X - W, 0}; }},
        {20, [](int, int H, int, int Y) { return std::pair{0, H - Y}; }},
        {21, [](int, int H, int, int Y) { return std::pair{0, Y - H}; }},
        {39, [](int W, int H, int X, int Y) { return std::pair{W - X, H - Y}; }},
        {40, [](int W, int H, int X, int Y) { return std::pair{W - X, Y - H}; }},
        {41, [](int W, int H, int X, int Y) { return std::pair{X - W, Y - H}; }},
        {42, [](int W, int H, int X, int Y) { return std::pair{X - W, H - Y}; }},
    };
    for (const auto& [effect, offset] : slides)
        ExpectFrames(effect, [offset = offset](int x, int y, int W, int H, int X, int Y, int& sx, int& sy) {
            const auto [dx, dy] = offset(W, H, X, Y);
            sx = x - dx;
            sy = y - dy;
            return sx >= 0 && sx < W && sy >= 0 && sy < H;
        });
}

TEST(BasicEffects, RollsShowTheWholePictureShifted)
{
    auto mod = [](int a, int m) { return ((a % m) + m) % m; };
    ExpectFrames(128, [&](int x, int y, int W, int, int X, int, int& sx, int& sy) {
        sx = mod(x - X, W);
        sy = y;
        return true;
    });
    ExpectFrames(129, [&](int x, int y, int W, int, int X, int, int& sx, int& sy) {
        sx = mod(x + X, W);
        sy = y;
        return true;
    });
    ExpectFrames(132, [&](int x, int y, int, int H, int, int Y, int& sx, int& sy) {
        sx = x;
        sy = mod(y - Y, H);
        return true;
    });
    ExpectFrames(133, [&](int x, int y, int, int H, int, int Y, int& sx, int& sy) {
        sx = x;
        sy = mod(y + Y, H);
        return true;
    });
    // The stretched rolls cover the whole target from the first frame too.
    for (int effect : {130, 131, 134, 135}) {
        const Dib24 background = kvtest::SolidImage(80, 60, kvtest::kBackgroundColor);
        const kvtest::EffectRun run = kvtest::RunEffect(effect, background, kvtest::GradientPicture(80, 60));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_NE(run.frames[0].work.Pixel(x, y), kvtest::kBackgroundColor) << effect;
    }
}

TEST(BasicEffects, FadeCompoundsFrameByFrame)
{
    const Dib24 background = kvtest::SolidImage(81, 61, kvtest::kBackgroundColor);
    const Dib24 picture = kvtest::GradientPicture(81, 61);
    const kvtest::EffectRun run = kvtest::RunEffect(118, background, picture);
    Dib24 expected = background;
    for (const auto& f : run.frames) {
        if (f.percent == 100)
            break;
        int w;
        if (f.percent <= 90)
            w = (f.percent + 6) / 7;
        else
            w = (87 * f.percent - 7909) / 9 + 13;
        for (size_t i = 0; i < expected.ByteSize(); ++i)
            expected.Bits()[i] = uint8_t((w * picture.Bits()[i] + (100 - w) * expected.Bits()[i]) / 100);
        ASSERT_TRUE(f.work == expected) << f.percent;
    }
}

// One frame of an effect at 800 x 600 (or 600 x 800), step 4, on the
// background.
struct Worked {
    Dib24 picture;
    Dib24 work;
    bool Picture(int x, int y) const { return work.Pixel(x, y) != kvtest::kBackgroundColor; }
    // The picture column shown at (x, y) (the gradient's red is 7x + y).
    bool Shows(int x, int y, int sx, int sy) const { return work.Pixel(x, y) == picture.Pixel(sx, sy); }
};

Worked Frame(int effect, int W, int H, int percent)
{
    Worked r{kvtest::GradientPicture(W, H), kvtest::SolidImage(W, H, kvtest::kBackgroundColor)};
    kv::MemoryDC work(r.work);
    const kv::MemoryDC picture(r.picture);
    EXPECT_EQ(g_transitionEffects[size_t(effect)](work, picture, 0, 0, W, H, 4, percent), 1);
    r.work = work.Image();
    return r;
}

TEST(BasicEffects, WorkedExamplesAt800x600)
{
    // p = 20: X = 160, Y = 120, B = 36.
    const Worked squeeze = Frame(1, 800, 600, 20);  // stretched into (640, 0, 160, 600)
    EXPECT_FALSE(squeeze.Picture(639, 300));
    EXPECT_TRUE(squeeze.Shows(640, 300, 2, 300));
    EXPECT_TRUE(squeeze.Shows(799, 300, 797, 300));

    const Worked both = Frame(12, 800, 600, 20);  // (0, 0, 81, 600) and (719, 0, 81, 600)
    EXPECT_TRUE(both.Shows(80, 5, 80, 5));
    EXPECT_FALSE(both.Picture(81, 5));
    EXPECT_FALSE(both.Picture(718, 5));
    EXPECT_TRUE(both.Shows(719, 5, 719, 5));

    // Fold e = 80: destination from 161 with width -82 covers 160..241,
    // showing source columns 319 down to 240 mirrored.
    const Worked fold = Frame(14, 800, 600, 20);
    EXPECT_TRUE(fold.Shows(159, 7, 159, 7));
    EXPECT_TRUE(fold.Shows(160, 7, 319, 7));
    EXPECT_TRUE(fold.Shows(241, 7, 240, 7));
    EXPECT_FALSE(fold.Picture(242, 7));

    // Smear: columns 160..181 (d = 800 / 36 = 22) stretched over 160..799.
    const Worked smear = Frame(16, 800, 600, 20);
    EXPECT_TRUE(smear.Shows(160, 9, 160, 9));
    EXPECT_TRUE(smear.Shows(799, 9, 181, 9));

    // Bars 4 wide every 22 pixels.
    const Worked bars = Frame(136, 800, 600, 20);
    EXPECT_TRUE(bars.Picture(0, 3));
    EXPECT_TRUE(bars.Picture(3, 3));
    EXPECT_FALSE(bars.Picture(4, 3));
    EXPECT_FALSE(bars.Picture(21, 3));
    EXPECT_TRUE(bars.Picture(22, 3));
    EXPECT_FALSE(bars.Picture(26, 3));

    // Grid boxes (788, 591, 796, 597) and every 44 by 33 from there.
    const Worked grid = Frame(142, 800, 600, 20);
    EXPECT_TRUE(grid.Picture(788, 591));
    EXPECT_TRUE(grid.Picture(795, 596));
    EXPECT_FALSE(grid.Picture(787, 591));
    EXPECT_FALSE(grid.Picture(788, 590));
    EXPECT_FALSE(grid.Picture(796, 596));
    EXPECT_TRUE(grid.Picture(744, 558));
    EXPECT_FALSE(grid.Picture(752, 558));

    // 600 x 800 follows the height: X = 120, and the smear is 16 columns.
    const Worked tall = Frame(16, 600, 800, 20);
    EXPECT_TRUE(tall.Shows(119, 9, 119, 9));
    EXPECT_TRUE(tall.Shows(120, 9, 120, 9));
    EXPECT_TRUE(tall.Shows(599, 9, 135, 9));
}

// The combs 64 and 75 pass a band of 0: at 96 percent on 80 x 60 (X = 77,
// Y = 58) the even strips still stop short of the far edge, where a band of
// B = 4 would have completed them.
TEST(BasicEffects, CombsNeverCompleteEarly)
{
    const Worked rows = Frame(64, 80, 60, 96);
    EXPECT_FALSE(rows.Picture(2, 0));
    EXPECT_TRUE(rows.Shows(3, 0, 3, 0));
    EXPECT_TRUE(rows.Shows(76, 5, 76, 5));
    EXPECT_FALSE(rows.Picture(77, 5));

    const Worked columns = Frame(75, 80, 60, 96);
    EXPECT_FALSE(columns.Picture(0, 1));
    EXPECT_TRUE(columns.Shows(0, 2, 0, 2));
    EXPECT_TRUE(columns.Shows(5, 57, 5, 57));
    EXPECT_FALSE(columns.Picture(5, 58));
}

TEST(BasicEffects, SmallTargetsDoNotDivideByZero)
{
    // 10 x 8 with step 4: B = 0 and X = 0 on the first frames. The effects that
    // divide by B or step by X or Y still run to the picture.
    const Dib24 background = kvtest::SolidImage(10, 8, kvtest::kBackgroundColor);
    const Dib24 picture = kvtest::GradientPicture(10, 8);
    for (int effect : {16, 17, 33, 34, 117, 127, 136, 137, 138, 139, 140, 141, 142, 145, 146, 147, 148}) {
        const kvtest::EffectRun run = kvtest::RunEffect(effect, background, picture);
        EXPECT_EQ(run.frames.size(), 25u) << effect;
        EXPECT_TRUE(run.after == picture) << effect;
    }
}

} // namespace
