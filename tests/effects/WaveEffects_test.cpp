// Waves (295-302), curtains (303-308) and bands (309, 310): the worked
// examples, and each family's frames against the destination rule written
// out pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "effects/TransitionComposite.h"
#include "effects/TransitionEffect.h"
#include "effects/TransitionPrimitives.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

using kv::Dib24;
using kv::MemoryDC;

struct Drawn {
    Dib24 picture;
    Dib24 work;
    bool Shows(int x, int y, int sx, int sy) const { return work.Pixel(x, y) == picture.Pixel(sx, sy); }
    bool Untouched(int x, int y) const { return work.Pixel(x, y) == kvtest::kBackgroundColor; }
};

// One frame of the entry on the background.
Drawn Frame(int effect, int W, int H, int percent)
{
    Drawn r{kvtest::GradientPicture(W, H), kvtest::SolidImage(W, H, kvtest::kBackgroundColor)};
    MemoryDC work(r.work);
    const MemoryDC picture(r.picture);
    EXPECT_EQ(g_transitionEffects[size_t(effect)](work, picture, 0, 0, W, H, 4, percent), 1);
    EXPECT_FALSE(work.HasClip());
    r.work = work.Image();
    return r;
}

TEST(WaveEffects, Wave298ShiftsARowWithSineOneByHalfTheWidthAtZero)
{
    // Row 10 of 80 has phase 10 * 4pi / 80 = pi / 2.
    const Drawn d = Frame(298, 80, 80, 0);
    for (int x = 0; x < 40; ++x) {
        EXPECT_TRUE(d.Untouched(x, 10)) << x;
        EXPECT_TRUE(d.Shows(x + 40, 10, x, 10)) << x;
    }
    // At 100 percent no row moves, in any wave.
    for (int e = 295; e <= 302; ++e)
        EXPECT_TRUE(Frame(e, 80, 60, 100).work == kvtest::GradientPicture(80, 60)) << e;
}

TEST(WaveEffects, TheLineWithPhaseZeroNeverMoves)
{
    for (int e = 295; e <= 302; ++e)
        for (int p : {4, 40, 96}) {
            const Drawn d = Frame(e, 81, 61, p);
            if (e <= 298) {
                for (int x = 0; x < 81; ++x)
                    ASSERT_TRUE(d.Shows(x, 0, x, 0)) << e << " at " << p << "% x " << x;
            } else {
                for (int y = 0; y < 61; ++y)
                    ASSERT_TRUE(d.Shows(0, y, 0, y)) << e << " at " << p << "% y " << y;
            }
        }
}

// Destination along the line of the pixel at t, for wave kind 0-3 (295/299,
// 296/300, 297/301, 298/302): L the side along the line, s the line's sine.
// The stretching kinds sum the increment pixel by pixel, which is what the
// running value `acc` holds on entry (the value for t).
int WaveDestination(int kind, int t, int L, double s, int p, double acc)
{
    switch (kind) {
    case 0:
        return int(t + s * ((L - t) * (100 - p) / 100));
    case 1:
    case 2:
        return int(acc);
    default:
        return t + int(s * (100 - p) * L / 200);
    }
}

// The waves' frames at several percents against the rule, written with x and
// y (the effect walks raw rows; this walks lines of pixels).
TEST(WaveEffects, WavesMoveEachPixelAlongItsLine)
{
    const int W = 81;
    const int H = 61;
    const Dib24 picture = kvtest::GradientPicture(W, H);
    for (int e = 295; e <= 302; ++e) {
        const bool rows = e <= 298;
        const int kind = (e - 295) % 4;
        for (int p : {4, 28, 52, 96}) {
            Dib24 expected = kvtest::SolidImage(W, H, kvtest::kBackgroundColor);
            const int lines = rows ? H : W;
            const int L = rows ? W : H;
            for (int line = 0; line < lines; ++line) {
                const double s = std::sin(line * 12.56637061436 / (rows ? H : W));
                const double a = (100 - p) / 100.0;
                double acc = kind == 2 ? s * a * L / 2 : 0;
                const double inc = kind == 2 ? 1 - s * a : 1 + s * a;
                for (int t = 0; t < L; ++t) {
                    const int d = WaveDestination(kind, t, L, s, p, acc);
                    acc += inc;
                    if (d < 0 || d >= L)
                        continue;
                    if (rows)
                        expected.SetPixel(d, line, picture.Pixel(t, line));
                    else
                        expected.SetPixel(line, d, picture.Pixel(line, t));
                }
            }
            EXPECT_TRUE(Frame(e, W, H, p).work == expected) << e << " at " << p;
        }
    }
}

TEST(WaveEffects, CurtainWorkedExamplesOn40By30)
{
    // 303 at 50%: the middle column puts source row 1 at row 15 and row 29
    // at row 29; column 10 (weight 0.25) puts row 1 at row 11; the picture
    // comes from the bottom, so the middle column's top is still untouched.
    const Drawn up = Frame(303, 40, 30, 50);
    EXPECT_TRUE(up.Shows(20, 15, 20, 1));
    EXPECT_TRUE(up.Shows(20, 29, 20, 29));
    EXPECT_TRUE(up.Shows(10, 11, 10, 1));
    for (int y = 0; y < 15; ++y)
        EXPECT_TRUE(up.Untouched(20, y)) << y;
    // The edge columns have weight (near) 1: drawn (nearly) in place.
    for (int y = 0; y < 30; ++y)
        EXPECT_TRUE(up.Shows(0, y, 0, y)) << y;

    // 304 at 50%: the middle column puts row 29 at row 14 and leaves rows
    // 15 and below as they were.
    const Drawn down = Frame(304, 40, 30, 50);
    EXPECT_TRUE(down.Shows(20, 14, 20, 29));
    for (int y = 15; y < 30; ++y)
        EXPECT_TRUE(down.Untouched(20, y)) << y;

    // 305 at 50%: the middle column gathers around row 15 (rows 7 to 22).
    const Drawn centre = Frame(305, 40, 30, 50);
    EXPECT_TRUE(centre.Shows(20, 7, 20, 0));
    EXPECT_TRUE(centre.Shows(20, 22, 20, 29));
    EXPECT_TRUE(centre.Untouched(20, 6));
    EXPECT_TRUE(centre.Untouched(20, 23));

    // The row curtains are the same across: 306 on 30 x 40, middle row 20.
    const Drawn left = Frame(306, 30, 40, 50);
    EXPECT_TRUE(left.Shows(15, 20, 1, 20));
    EXPECT_TRUE(left.Shows(29, 20, 29, 20));
    EXPECT_TRUE(left.Shows(11, 10, 1, 10));
    for (int x = 0; x < 15; ++x)
        EXPECT_TRUE(left.Untouched(x, 20)) << x;
    const Drawn right = Frame(307, 30, 40, 50);
    EXPECT_TRUE(right.Shows(14, 20, 29, 20));
    EXPECT_TRUE(right.Untouched(15, 20));
    const Drawn middle = Frame(308, 30, 40, 50);
    EXPECT_TRUE(middle.Shows(7, 20, 0, 20));
    EXPECT_TRUE(middle.Shows(22, 20, 29, 20));
}

// The curtains' frames against the rule: source pixel (x, y) lands in its
// own column (row) at trunc(A + (y - A) * u), later pixels winning.
TEST(WaveEffects, CurtainsSqueezeEachLineTowardsTheAnchor)
{
    const int W = 81;
    const int H = 61;
    const Dib24 picture = kvtest::GradientPicture(W, H);
    for (int e = 303; e <= 308; ++e) {
        const bool columns = e <= 305;
        const int kind = (e - 303) % 3;
        const int side = columns ? H : W;
        const int across = columns ? W : H;
        for (int p : {4, 48, 96}) {
            Dib24 expected = kvtest::SolidImage(W, H, kvtest::kBackgroundColor);
            for (int line = 0; line < across; ++line) {
                const double r = 2.0 * line / across - 1;
                for (int at = 0; at < side; ++at) {
                    const double A = kind == 0   ? side - p * (side - at) / 100.0
                                     : kind == 1 ? at * p / 100.0
                                                 : side / 2 + (at - side / 2) * p / 100.0;
                    const int d = int(A + (at - A) * (r * r));
                    if (d < 0 || d >= side)
                        continue;
                    if (columns)
                        expected.SetPixel(line, d, picture.Pixel(line, at));
                    else
                        expected.SetPixel(d, line, picture.Pixel(at, line));
                }
            }
            EXPECT_TRUE(Frame(e, W, H, p).work == expected) << e << " at " << p;
        }
    }
}

TEST(WaveEffects, BandsStretchTheMiddleSliceFromTheCentreLine)
{
    // 309 at 20% on 800 x 600: P(320, 0, 160, 600) into (0, 240, 800, 120).
    const Drawn wide = Frame(309, 800, 600, 20);
    for (int x : {0, 400, 799}) {
        EXPECT_TRUE(wide.Untouched(x, 239));
        EXPECT_TRUE(wide.Untouched(x, 360));
    }
    EXPECT_TRUE(wide.Shows(0, 240, 320, 2));
    EXPECT_TRUE(wide.Shows(799, 359, 479, 597));

    // 310 at 20%: P(0, 240, 800, 120) into (320, 0, 160, 600).
    const Drawn tall = Frame(310, 800, 600, 20);
    for (int y : {0, 300, 599}) {
        EXPECT_TRUE(tall.Untouched(319, y));
        EXPECT_TRUE(tall.Untouched(480, y));
    }
    EXPECT_TRUE(tall.Shows(320, 0, 2, 240));
    EXPECT_TRUE(tall.Shows(479, 599, 797, 359));
}

TEST(WaveEffects, SmallTargetsRunToThePicture)
{
    // Sides of 1 and 2 and targets whose extents stay 0 for several frames.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3}, std::pair{10, 8}}) {
        const Dib24 background = kvtest::SolidImage(w, h, kvtest::kBackgroundColor);
        const Dib24 picture = kvtest::GradientPicture(w, h);
        for (int e = TRANSITION_FIRST_COMPOSITE; e < TRANSITION_EFFECT_COUNT; ++e) {
            const kvtest::EffectRun run = kvtest::RunEffect(e, background, picture, 4, false);
            EXPECT_EQ(run.frames.size(), 25u) << e << " at " << w << "x" << h;
            EXPECT_TRUE(run.after == picture) << e << " at " << w << "x" << h;
        }
    }
}

} // namespace
