// The invariants every entry of the effect table keeps, run headlessly frame
// by frame at three small sizes, and the direct checks of the basic effects'
// clip discipline.
#include <gtest/gtest.h>

#include <string>

#include "effects/TransitionEffect.h"
#include "platform/raster/Blit.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

using kvtest::EffectRun;

struct TableCase {
    int effect;
    int width;
    int height;
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << "effect " << c.effect << " at " << c.width << "x" << c.height;
}

std::string CaseName(const testing::TestParamInfo<TableCase>& info)
{
    return "E" + std::to_string(info.param.effect) + "_" + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height);
}

std::vector<TableCase> AllCases()
{
    std::vector<TableCase> cases;
    for (int e = 0; e < TRANSITION_EFFECT_COUNT; ++e)
        for (auto [w, h] : {std::pair{80, 60}, std::pair{60, 80}, std::pair{81, 61}})
            cases.push_back({e, w, h});
    return cases;
}

class EffectTableInvariants : public testing::TestWithParam<TableCase> {};

TEST_P(EffectTableInvariants, FramesFollowTheLoopContract)
{
    const TableCase c = GetParam();
    const kv::Dib24 background = kvtest::SolidImage(c.width, c.height, kvtest::kBackgroundColor);
    const kv::Dib24 picture = kvtest::GradientPicture(c.width, c.height);
    const EffectRun run = kvtest::RunEffect(c.effect, background, picture);

    // Before the first frame the work image is the background.
    EXPECT_TRUE(run.before == background);

    // The effect sees 4, 8, ..., 96; the frame at 100 is the final copy.
    ASSERT_EQ(run.frames.size(), 25u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(run.frames[size_t(i)].percent, 4 * (i + 1));
    EXPECT_EQ(run.frames.back().percent, 100);
    EXPECT_EQ(run.frames.back().drew, 0);

    // Afterwards the work image is the picture, byte for byte.
    EXPECT_TRUE(run.after == picture);

    // One sleep of the delay per frame that drew, none after the final copy.
    int drawn = 0;
    for (const auto& f : run.frames)
        drawn += f.drew != 0;
    EXPECT_EQ(int(run.sleeps.size()), drawn);
    for (int ms : run.sleeps)
        EXPECT_EQ(ms, 40);

    // A frame that did not draw leaves the work image as it was.
    const kv::Dib24* previous = &run.before;
    for (const auto& f : run.frames) {
        if (f.drew == 0 && f.percent < 100) {
            EXPECT_TRUE(f.work == *previous) << "frame " << f.percent;
        }
        previous = &f.work;
    }

    // Entries other than the composites draw on every frame.
    if (c.effect < 151 || c.effect > 294) {
        EXPECT_EQ(drawn, 24);
    }
}

INSTANTIATE_TEST_SUITE_P(AllEntries, EffectTableInvariants, testing::ValuesIn(AllCases()), CaseName);

TEST(EffectTable, Entry254IsTheVerySameRoutineAs253)
{
    EXPECT_EQ(g_transitionEffects[254], g_transitionEffects[253]);
    for (int e = 0; e < TRANSITION_EFFECT_COUNT; ++e)
        EXPECT_NE(g_transitionEffects[size_t(e)], nullptr);
}

// The basic effects never replace the work image's clip (region effects
// intersect it and remove all clipping when done): run inside a half (as a composite does), an effect that
// draws through blits or regions leaves everything outside the half alone.
// The fade and rotations write straight into the pixels and ignore clips.
TEST(EffectTable, BasicEffectsStayInsideTheClipAndRemoveIt)
{
    const int W = 81;
    const int H = 61;
    const kv::Dib24 background = kvtest::SolidImage(W, H, kvtest::kBackgroundColor);
    const kv::MemoryDC picture(kvtest::GradientPicture(W, H));
    const kv::Region left = kv::Region::FromRect(0, 0, W / 2, H);
    for (int e = 0; e <= 150; ++e) {
        if (e >= 118 && e <= 122)
            continue;
        for (int p : {4, 48, 96}) {
            kv::MemoryDC work(background);
            work.SelectClip(&left);
            EXPECT_EQ(g_transitionEffects[size_t(e)](work, picture, 0, 0, W, H, 4, p), 1) << e;
            // Region effects end by removing all clipping; blit effects leave
            // the clip alone.
            const bool blitOnly = e <= 57 || (e >= 128 && e <= 135);
            EXPECT_EQ(work.HasClip(), blitOnly) << "effect " << e;
            for (int y = 0; y < H; ++y)
                for (int x = W / 2; x < W; ++x)
                    ASSERT_EQ(work.Image().Pixel(x, y), kvtest::kBackgroundColor)
                        << "effect " << e << " at " << p << "% drew (" << x << ", " << y << ")";
        }
    }
}

// Targets far smaller than the effects are made for (no pixels at all,
// extents and bands of 0, a side of 1), very flat or very tall ones, and
// other steps: every entry still runs to the picture without touching memory
// outside the images.
TEST(EffectTable, TinyFlatAndTallTargetsRunToThePicture)
{
    struct Case {
        int w, h, step;
    };
    const Case cases[] = {{0, 0, 4}, {1, 1, 4}, {2, 3, 4}, {1, 9, 4}, {9, 1, 4}, {300, 4, 4},
                          {4, 300, 4}, {7, 5, 1}, {7, 5, 33}, {13, 13, 99}};
    for (const Case& c : cases) {
        const kv::Dib24 background = kvtest::SolidImage(c.w, c.h, kvtest::kBackgroundColor);
        const kv::Dib24 picture = kvtest::GradientPicture(c.w, c.h);
        for (int e = 0; e < TRANSITION_EFFECT_COUNT; ++e) {
            const EffectRun run = kvtest::RunEffect(e, background, picture, c.step, false);
            ASSERT_EQ(int(run.frames.size()), 99 / c.step + 1) << e << " at " << c.w << "x" << c.h;
            ASSERT_TRUE(run.after == picture) << e << " at " << c.w << "x" << c.h << " step " << c.step;
        }
    }
}

} // namespace
