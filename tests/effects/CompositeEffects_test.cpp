// The composite entries 151-294: the rows of the table, the active ranges,
// and every composite's frames against its two basic effects run on their
// own and cut to the halves.
#include <gtest/gtest.h>

#include "effects/TransitionComposite.h"
#include "effects/TransitionEffect.h"
#include "platform/random/CrtRandom.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

using kv::Dib24;
using kv::MemoryDC;

const TransitionCompositeRow& Row(int entry)
{
    return g_transitionComposites[entry - TRANSITION_FIRST_COMPOSITE];
}

bool SameRow(const TransitionCompositeRow& a, const TransitionCompositeRow& b)
{
    return a.first == b.first && a.firstHalf == b.firstHalf && a.second == b.second &&
           a.secondHalf == b.secondHalf && a.range == b.range;
}

TEST(CompositeTable, RowsPairComplementaryHalvesOfClippedBasicEffects)
{
    for (int e = TRANSITION_FIRST_COMPOSITE; e <= TRANSITION_LAST_COMPOSITE; ++e) {
        const TransitionCompositeRow& r = Row(e);
        // Halves come in pairs 0/1, 2/3, 4/5, 6/7.
        EXPECT_EQ(r.firstHalf / 2, r.secondHalf / 2) << e;
        EXPECT_NE(r.firstHalf, r.secondHalf) << e;
        // Only basic effects that draw through the clip: never the cut, the
        // fade or the rotations, which write straight into the pixels.
        for (int b : {r.first, r.second}) {
            EXPECT_GE(b, 1) << e;
            EXPECT_LE(b, 150) << e;
            EXPECT_FALSE(b >= 118 && b <= 122) << e;
        }
    }
    EXPECT_TRUE(SameRow(Row(254), Row(253)));
}

TEST(CompositeTable, SampleRows)
{
    using enum TransitionRange;
    const struct {
        int entry;
        TransitionCompositeRow row;
    } rows[] = {
        {151, {2, TRANSITION_HALF_LEFT, 1, TRANSITION_HALF_RIGHT, All}},
        {152, {1, TRANSITION_HALF_LEFT, 2, TRANSITION_HALF_RIGHT, From50}},
        {161, {19, TRANSITION_HALF_TOP, 18, TRANSITION_HALF_BOTTOM, All}},
        {199, {37, TRANSITION_HALF_UPPER_LEFT, 35, TRANSITION_HALF_LOWER_RIGHT, All}},
        {204, {38, TRANSITION_HALF_UPPER_RIGHT, 36, TRANSITION_HALF_LOWER_LEFT, From50}},
        {223, {58, TRANSITION_HALF_LEFT, 59, TRANSITION_HALF_RIGHT, Below75}},
        {224, {59, TRANSITION_HALF_LEFT, 58, TRANSITION_HALF_RIGHT, From25}},
        {227, {61, TRANSITION_HALF_LEFT, 60, TRANSITION_HALF_RIGHT, Below25Or50To74}},
        {240, {71, TRANSITION_HALF_TOP, 72, TRANSITION_HALF_BOTTOM, From25To49Or75}},
        {248, {83, TRANSITION_HALF_UPPER_LEFT, 80, TRANSITION_HALF_LOWER_RIGHT, From40}},
        {253, {81, TRANSITION_HALF_UPPER_LEFT, 82, TRANSITION_HALF_LOWER_RIGHT, All}},
        {267, {111, TRANSITION_HALF_UPPER_RIGHT, 112, TRANSITION_HALF_LOWER_LEFT, Below50}},
        {275, {126, TRANSITION_HALF_TOP, 125, TRANSITION_HALF_BOTTOM, Below50}},
        {294, {135, TRANSITION_HALF_LEFT, 134, TRANSITION_HALF_RIGHT, All}},
    };
    for (const auto& [entry, row] : rows)
        EXPECT_TRUE(SameRow(Row(entry), row)) << entry;
}

// Whether entry e draws (returns 1) at percent p on a fresh work image, and
// whether the image changed.
std::pair<int, bool> DrawsAt(int e, int p)
{
    const Dib24 background = kvtest::SolidImage(40, 30, kvtest::kBackgroundColor);
    MemoryDC work(background);
    const MemoryDC picture(kvtest::GradientPicture(40, 30));
    const int drew = g_transitionEffects[size_t(e)](work, picture, 0, 0, 40, 30, 4, p);
    return {drew, !(work.Image() == background)};
}

TEST(CompositeEffects, ActiveRangesOnThePercentAsReceived)
{
    EXPECT_EQ(DrawsAt(152, 49), std::pair(0, false));
    // At 50 both squeezes still lie in the other half: drawn, nothing shows.
    EXPECT_EQ(DrawsAt(152, 50), std::pair(1, false));
    EXPECT_EQ(DrawsAt(152, 60), std::pair(1, true));
    for (int p : {24, 50, 74})
        EXPECT_EQ(DrawsAt(227, p).first, 1) << p;
    for (int p : {25, 49, 75})
        EXPECT_EQ(DrawsAt(227, p), std::pair(0, false)) << p;
    for (int p = 1; p < 100; ++p)
        EXPECT_NE(DrawsAt(227, p).first, DrawsAt(228, p).first) << p;
    for (int e : {248, 252}) {
        EXPECT_EQ(DrawsAt(e, 39).first, 0) << e;
        EXPECT_EQ(DrawsAt(e, 40).first, 1) << e;
    }
}

// Number of frames of a step-4 run (4, 8, ..., 96) inside the range.
int ActiveFrames(TransitionRange range)
{
    int n = 0;
    for (int p = 4; p < 100; p += 4)
        n += TransitionInRange(range, p);
    return n;
}

TEST(CompositeEffects, ActiveFramesOfAStep4Run)
{
    using enum TransitionRange;
    EXPECT_EQ(ActiveFrames(All), 24);
    EXPECT_EQ(ActiveFrames(Below50), 12);
    EXPECT_EQ(ActiveFrames(From50), 12);  // 50 itself is never passed: 52..96
    EXPECT_EQ(ActiveFrames(Below75), 18);
    EXPECT_EQ(ActiveFrames(From25), 18);
    EXPECT_EQ(ActiveFrames(From40), 15);
    EXPECT_EQ(ActiveFrames(Below25Or50To74), 12);
    EXPECT_EQ(ActiveFrames(From25To49Or75), 12);
}

// Each half of a composite's frame is exactly what its basic effect alone
// would have drawn there over the composite's active frames. The random
// effects draw in the same order (first effect, then second, frame by frame)
// from the same seed.
class CompositeFrames : public testing::TestWithParam<int> {};

TEST_P(CompositeFrames, EachHalfShowsItsBasicEffect)
{
    const int entry = GetParam();
    const TransitionCompositeRow& row = Row(entry);
    for (auto [W, H] : {std::pair{81, 61}, std::pair{60, 80}}) {
        const Dib24 background = kvtest::SolidImage(W, H, kvtest::kBackgroundColor);
        const Dib24 picture = kvtest::GradientPicture(W, H);
        kv::CrtSrand(17);
        const kvtest::EffectRun run = kvtest::RunEffect(entry, background, picture);

        const kv::Region firstHalf = TransitionHalfRegion(W, H, row.firstHalf);
        const MemoryDC source(picture);
        MemoryDC first(background);
        MemoryDC second(background);
        kv::CrtSrand(17);
        int drawn = 0;
        for (const auto& f : run.frames) {
            if (f.percent == 100)
                break;
            const bool active = TransitionInRange(row.range, f.percent);
            ASSERT_EQ(f.drew, active ? 1 : 0) << entry << " at " << f.percent;
            drawn += active;
            if (active) {
                g_transitionEffects[size_t(row.first)](first, source, 0, 0, W, H, 4, f.percent);
                g_transitionEffects[size_t(row.second)](second, source, 0, 0, W, H, 4, f.percent);
            }
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const MemoryDC& expected = firstHalf.Contains(x, y) ? first : second;
                    ASSERT_EQ(f.work.Pixel(x, y), expected.Image().Pixel(x, y))
                        << "entry " << entry << " " << W << "x" << H << " at " << f.percent << "% pixel "
                        << x << "," << y;
                }
        }
        EXPECT_EQ(drawn, ActiveFrames(row.range)) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(AllComposites, CompositeFrames,
                         testing::Range(TRANSITION_FIRST_COMPOSITE, TRANSITION_LAST_COMPOSITE + 1),
                         [](const testing::TestParamInfo<int>& info) { return "E" + std::to_string(info.param); });

TEST(CompositeEffects, OddWidthSplitsAfterColumn39)
{
    // 151 at 96%: effect 2 (squeezed into 0..77) left, effect 1 (squeezed
    // into 3..80) right; on an 81-wide target the left half is columns 0-39.
    const Dib24 background = kvtest::SolidImage(81, 61, kvtest::kBackgroundColor);
    const MemoryDC picture(kvtest::GradientPicture(81, 61));
    MemoryDC composite(background);
    MemoryDC left(background);
    MemoryDC right(background);
    g_transitionEffects[151](composite, picture, 0, 0, 81, 61, 4, 96);
    g_transitionEffects[2](left, picture, 0, 0, 81, 61, 4, 96);
    g_transitionEffects[1](right, picture, 0, 0, 81, 61, 4, 96);
    for (int y = 0; y < 61; ++y) {
        ASSERT_NE(left.Image().Pixel(39, y), right.Image().Pixel(39, y));
        ASSERT_NE(left.Image().Pixel(40, y), right.Image().Pixel(40, y));
        EXPECT_EQ(composite.Image().Pixel(39, y), left.Image().Pixel(39, y));
        EXPECT_EQ(composite.Image().Pixel(40, y), right.Image().Pixel(40, y));
    }
    EXPECT_FALSE(composite.HasClip());
}

TEST(CompositeEffects, Entries253And254GiveTheSameFrames)
{
    const Dib24 background = kvtest::SolidImage(81, 61, kvtest::kBackgroundColor);
    const Dib24 picture = kvtest::GradientPicture(81, 61);
    const kvtest::EffectRun a = kvtest::RunEffect(253, background, picture);
    const kvtest::EffectRun b = kvtest::RunEffect(254, background, picture);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_TRUE(a.frames[i].work == b.frames[i].work) << a.frames[i].percent;
}

} // namespace
