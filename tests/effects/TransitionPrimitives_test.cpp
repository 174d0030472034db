#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/TransitionPrimitives.h"
#include "effects/TransitionRegions.h"
#include "platform/random/CrtRandom.h"
#include "platform/raster/Blit.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

using kv::RasterRect;
using kv::Region;

TEST(TransitionPrimitives, ProgressExtentsFollowTheLongerSide)
{
    struct Case {
        int w, h, p, s, X, Y, B;
    } cases[] = {
        {800, 600, 4, 4, 32, 24, 36},   {600, 800, 4, 4, 24, 32, 36},  {80, 60, 4, 4, 3, 2, 4},
        {800, 600, 20, 4, 160, 120, 36}, {600, 800, 20, 4, 120, 160, 36}, {50, 50, 50, 4, 25, 25, 2},
    };
    for (const auto& c : cases) {
        const TransitionExtents e = TransitionProgressExtents(RasterRect{0, 0, c.w, c.h}, c.s, c.p);
        EXPECT_EQ(e.W, c.w);
        EXPECT_EQ(e.H, c.h);
        EXPECT_EQ(e.X, c.X) << c.w << "x" << c.h << " p" << c.p;
        EXPECT_EQ(e.Y, c.Y) << c.w << "x" << c.h << " p" << c.p;
        EXPECT_EQ(e.B, c.B) << c.w << "x" << c.h;
    }
}

TEST(TransitionPrimitives, FadeWeightsAndMix)
{
    const std::pair<int, int> weights[] = {{1, 1}, {8, 2}, {90, 13}, {91, 13}, {96, 62}, {99, 91}};
    for (auto [p, w] : weights)
        EXPECT_EQ(TransitionFadeWeight(p), w) << p;

    kv::MemoryDC work(kvtest::SolidImage(3, 2, kv::MakeColorRef(200, 0, 100)));
    const kv::MemoryDC source(kvtest::SolidImage(3, 2, kv::MakeColorRef(0, 255, 101)));
    TransitionFadeMix(work, source, 96);  // w = 62
    // (62 * s + 38 * d) / 100, truncated, per channel.
    EXPECT_EQ(work.Image().Pixel(2, 1), kv::MakeColorRef(76, 158, 100));
}

TEST(TransitionPrimitives, RotationAtZeroShiftsByTheBuiltInOffsetOfOne)
{
    const kv::MemoryDC source(kvtest::GradientPicture(6, 5));
    kv::MemoryDC work(kvtest::SolidImage(6, 5, 0));
    TransitionRotateDib(work, source, 0, 0, 0.0);
    // At angle 0 the map is (x, y) -> (x + 1, y + 1); the last row and column
    // fall outside and keep the work image.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(work.Image().Pixel(x, y), (x < 5 && y < 4) ? source.Image().Pixel(x + 1, y + 1) : 0u);
}

// The rotation as one plain loop over every pixel: what the frames have
// always been, byte for byte.
void ReferenceRotateDib(kv::MemoryDC& work, const kv::MemoryDC& source, int cx, int cy, double theta)
{
    int W, H, stride, sW, sH, sStride;
    uint8_t* dtop = TransitionDibBits(work, &W, &H, &stride);
    const uint8_t* stop = TransitionDibBits(source, &sW, &sH, &sStride);
    const int32_t S = int32_t(std::sin(-theta) * 65536);
    const int32_t C = int32_t(std::cos(-theta) * 65536);
    for (int y = H - 1; y >= 0; --y) {
        const uint32_t dy = uint32_t(y + 1 - cy);
        const uint32_t dx0 = uint32_t(W - 1 + 1 - cx);
        uint32_t u = dx0 * uint32_t(C) - dy * uint32_t(S);
        uint32_t v = dx0 * uint32_t(S) + dy * uint32_t(C);
        uint8_t* d = TransitionPixelAt(dtop, stride, W - 1, y);
        for (int x = W - 1; x >= 0; --x, d -= 3, u -= uint32_t(C), v -= uint32_t(S)) {
            const int sx = cx + int16_t(int32_t(u) >> 16);
            const int sy = cy + int16_t(int32_t(v) >> 16);
            if (sx < 0 || sx >= sW || sy < 0 || sy >= sH)
                continue;
            const uint8_t* s = TransitionPixelAt(stop, sStride, sx, sy);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

TEST(TransitionPrimitives, RotationFramesAreThoseOfThePlainLoop)
{
    struct Size {
        int w, h, sw, sh;
    };
    // Small, odd, split over threads (1280 x 720), a source of another size,
    // and one too wide for the fast path's fixed point (every pixel tested).
    const Size sizes[] = {{1, 1, 1, 1}, {7, 5, 7, 5}, {64, 33, 64, 33}, {301, 199, 250, 240},
                          {1280, 720, 1280, 720}, {33000, 2, 33000, 2}};
    for (const Size& z : sizes) {
        const kv::MemoryDC source(kvtest::GradientPicture(z.sw, z.sh));
        std::vector<std::pair<std::pair<int, int>, double>> turns;
        // The four rotation entries' centres and angles, frame by frame.
        for (int p = 0; p <= 100; p += 4) {
            turns.push_back({{-1, -1}, TRANSITION_PI * (100 - p) / 200});
            turns.push_back({{-1, z.h}, TRANSITION_PI * (p - 100) / 200});
            turns.push_back({{z.w, -1}, TRANSITION_PI * (p - 100) / 200});
            turns.push_back({{z.w, z.h}, TRANSITION_PI * (100 - p) / 200});
        }
        for (double t : {0.0, 1.0, -2.5, TRANSITION_PI, 3.5, -TRANSITION_PI / 2})
            turns.push_back({{z.w / 2, z.h / 3}, t});
        for (const auto& [centre, theta] : turns) {
            SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " about " << centre.first << ","
                                            << centre.second << " by " << theta);
            kv::MemoryDC expected(kvtest::SolidImage(z.w, z.h, kv::MakeColorRef(9, 8, 7)));
            kv::MemoryDC actual(kvtest::SolidImage(z.w, z.h, kv::MakeColorRef(9, 8, 7)));
            ReferenceRotateDib(expected, source, centre.first, centre.second, theta);
            TransitionRotateDib(actual, source, centre.first, centre.second, theta);
            ASSERT_EQ(std::memcmp(expected.Image().Bits(), actual.Image().Bits(), expected.Image().ByteSize()), 0);
        }
    }
}

TEST(TransitionPrimitives, RotatePointsTruncatesTowardsZero)
{
    kv::RasterPoint pts[2] = {{10, 0}, {-7, 3}};
    TransitionRotatePoints(2, pts, 0, 0, TRANSITION_PI / 4);
    EXPECT_EQ(pts[0], (kv::RasterPoint{7, 7}));     // 7.07, 7.07
    EXPECT_EQ(pts[1], (kv::RasterPoint{-7, -2}));   // -7.07, -2.83
}

TEST(TransitionPrimitives, StripRegionCompletesTheFirstPassEarly)
{
    const int W = 80;
    const int H = 60;
    // Less than one band left: complete even rows.
    const Region early = TransitionStripRegion(W - 3, 0, W, H, 4, 1, 0);
    EXPECT_TRUE(early.Contains(0, 0));
    EXPECT_FALSE(early.Contains(0, 5));
    // Five pixels left with a band of 4: the even rows start at x = 5.
    const Region notYet = TransitionStripRegion(W - 5, 0, W, H, 4, 1, 0);
    EXPECT_FALSE(notYet.Contains(4, 0));
    EXPECT_TRUE(notYet.Contains(5, 0));
    // Second pass from the left (mode 2): even rows complete, odd from 0 to hx - W.
    const Region second = TransitionStripRegion(W + 10, 0, W, H, 4, 2, 0);
    EXPECT_TRUE(second.Contains(79, 10));
    EXPECT_TRUE(second.Contains(9, 15));
    EXPECT_FALSE(second.Contains(10, 15));
    // Mode 3: even rows from the right and odd rows from the left at once.
    const Region comb = TransitionStripRegion(20, 0, W, H, 0, 3, 0);
    EXPECT_TRUE(comb.Contains(60, 0));
    EXPECT_FALSE(comb.Contains(59, 0));
    EXPECT_TRUE(comb.Contains(19, 5));
    EXPECT_FALSE(comb.Contains(20, 5));
    // Columns are rows transposed.
    const Region cols = TransitionStripRegion(0, 20, W, H, 0, 0, 3);
    EXPECT_TRUE(cols.Contains(0, 40));
    EXPECT_FALSE(cols.Contains(0, 39));
    EXPECT_TRUE(cols.Contains(5, 19));
    EXPECT_TRUE(TransitionStripRegion(30, 30, W, H, 4, 0, 0).IsEmpty());
}

TEST(TransitionPrimitives, ArcRegionEndsOneStepShortOfTheEndAngle)
{
    // n = 20 from -pi/2 to -pi/10: the last point is at -pi/2 + 19 pi / 50.
    const Region arc = TransitionArcRegion(100, 100, 100, -TRANSITION_HALF_PI, -TRANSITION_PI / 10, 20);
    const double last = -TRANSITION_HALF_PI + 19 * TRANSITION_PI / 50;
    auto at = [](double a, double r, int& x, int& y) {
        x = 100 + int(std::cos(a) * r);
        y = 100 + int(std::sin(a) * r);
    };
    int x, y;
    at(last - 0.05, 60, x, y);
    EXPECT_TRUE(arc.Contains(x, y));   // just before the last point
    at(last + 0.08, 60, x, y);
    EXPECT_FALSE(arc.Contains(x, y));  // between the last point and the end angle
    EXPECT_TRUE(arc.Contains(101, 10));  // just after 12 o'clock
    EXPECT_FALSE(arc.Contains(90, 50));  // before 12 o'clock
}

TEST(TransitionPrimitives, HalvesOfAnOddWidth)
{
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 0) == Region::FromRect(0, 0, 40, 61));
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 1) == Region::FromRect(40, 0, 81, 61));
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 2) == Region::FromRect(0, 0, 81, 30));
    for (int k : {4, 6}) {
        const Region a = TransitionHalfRegion(81, 61, k);
        const Region b = TransitionHalfRegion(81, 61, k + 1);
        EXPECT_TRUE(Region::Combine(a, b, kv::RegionOp::And).IsEmpty());
        EXPECT_TRUE(Region::Combine(a, b, kv::RegionOp::Or) == Region::FromRect(0, 0, 81, 61));
    }
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 4).Contains(0, 0));
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 5).Contains(80, 60));
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 6).Contains(80, 0));
    EXPECT_TRUE(TransitionHalfRegion(81, 61, 7).Contains(0, 60));
}

TEST(TransitionPrimitives, JaggedAndBlockRegionsCompleteAtTheFullSide)
{
    kv::CrtSrand(7);
    // Once the progress reaches the side the jitter is 0 and the zone gone.
    EXPECT_TRUE(TransitionJaggedRegion(80, 0, 80, 60, 1, 0) == Region::FromRect(0, 0, 80, 60));
    EXPECT_TRUE(TransitionBlockRegion(0, 60, 80, 60, 0, 2) == Region::FromRect(0, 0, 80, 60));
    // Mid-way the edge is ragged but stays near the progress.
    const Region j = TransitionJaggedRegion(40, 0, 80, 60, 2, 0);
    for (int y = 0; y < 60; ++y) {
        EXPECT_TRUE(j.Contains(40 - 11 - 1, y));
        EXPECT_FALSE(j.Contains(40 + 11 + 1, y));
    }
    // Block rows: the solid part, and the two blocks next to the edge always.
    const Region b = TransitionBlockRegion(400, 0, 800, 100, 2, 0);  // g = 80, h = 4
    for (int y = 0; y < 100; ++y) {
        EXPECT_TRUE(b.Contains(399, y));
        EXPECT_TRUE(b.Contains(407, y));
        EXPECT_FALSE(b.Contains(400 + 80, y));
    }
}

TEST(TransitionPrimitives, FitRectComparesTruncatedQuotients)
{
    EXPECT_EQ(TransitionFitRect({0, 0, 300, 200}, {0, 0, 800, 600}), (RasterRect{0, 33, 800, 566}));
    EXPECT_EQ(TransitionFitRect({0, 0, 1600, 1000}, {0, 0, 800, 600}), (RasterRect{-80, 0, 880, 600}));
    EXPECT_EQ(TransitionFitRect({0, 0, 400, 300}, {0, 0, 800, 700}), (RasterRect{-66, 0, 867, 700}));
}

TEST(TransitionPrimitives, MakeDibPlacesTheBitmapByMode)
{
    const kv::Dib24 src = kvtest::GradientPicture(3, 2);
    const kv::ColorRef key = 0x000000FF;
    const RasterRect whole{0, 0, 3, 2};

    const kv::MemoryDC topLeft = TransitionMakeDib(whole, src, 5, 4, 0, key);
    EXPECT_EQ(topLeft.Image().Pixel(2, 1), src.Pixel(2, 1));
    EXPECT_EQ(topLeft.Image().Pixel(3, 1), key);

    const kv::MemoryDC centred = TransitionMakeDib(whole, src, 7, 6, 1, key);
    EXPECT_EQ(centred.Image().Pixel(2, 2), src.Pixel(0, 0));
    EXPECT_EQ(centred.Image().Pixel(1, 2), key);

    const kv::MemoryDC tiled = TransitionMakeDib(whole, src, 7, 5, 2, key);
    EXPECT_EQ(tiled.Image().Pixel(6, 4), src.Pixel(0, 0));
    EXPECT_EQ(tiled.Image().Pixel(4, 3), src.Pixel(1, 1));

    const kv::MemoryDC stretched = TransitionMakeDib(whole, src, 6, 4, 7, key);
    EXPECT_EQ(stretched.Image().Pixel(5, 3), src.Pixel(2, 1));

    // Key -1: the source's top-left pixel fills.
    const kv::MemoryDC keyed = TransitionMakeDib(whole, src, 5, 4, 0, 0xFFFFFFFFu);
    EXPECT_EQ(keyed.Image().Pixel(4, 3), src.Pixel(0, 0));

    // A source of no width tiles nothing instead of looping.
    const kv::Dib24 none;
    EXPECT_TRUE(TransitionMakeDib({0, 0, 0, 0}, none, 4, 4, 2, key).Image() == kv::Dib24(4, 4));
}

TEST(TransitionPrimitives, ColorKeyNeedsAllThreeBytes)
{
    kv::MemoryDC picture(kv::Dib24(3, 1));
    picture.Image().SetPixel(0, 0, 0x00010203);
    picture.Image().SetPixel(1, 0, 0x00010204);
    picture.Image().SetPixel(2, 0, 0x00010203);
    const kv::MemoryDC background(kvtest::SolidImage(3, 1, 0x00AAAAAA));
    TransitionReplaceColorKey(picture, background, 0x00010203);
    EXPECT_EQ(picture.Image().Pixel(0, 0), 0x00AAAAAAu);
    EXPECT_EQ(picture.Image().Pixel(1, 0), 0x00010204u);
    EXPECT_EQ(picture.Image().Pixel(2, 0), 0x00AAAAAAu);
}

TEST(TransitionPrimitives, RandomDrawsFromTheFifteenBitGenerator)
{
    kv::CrtSrand(1);  // first values 41, 18467, 6334, 26500, 19169
    const int expected[] = {1, 175, 60, 250, 181};
    for (int e : expected)
        EXPECT_EQ(TransitionRandom(310), e);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(TransitionRandom(1), 0);
        const int r = TransitionRandom(310);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 309);
    }
}

} // namespace
