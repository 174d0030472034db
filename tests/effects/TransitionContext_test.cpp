/*
 * Drives the transition context against FakeTransitionWindow, a headless window whose screen is an
 * image and whose counters record presents, invalidations and child repaints. A test creates a
 * context and binds it with TransitionAttach, which subclasses the window and takes a background.
 * It then starts a run either synchronously, which returns once the picture is shown, or
 * asynchronously, in which case the test polls TransitionIsRunning and ends with TransitionStop.
 * Most tests replace the context's sleep hook so runs take no real time, and several look at
 * frames through frameObserver or the fake's Paint. The window's paint reaches the engine only
 * while it is subclassed, which is how detach and destruction are checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "effects/TransitionContext.h"
#include "platform/random/CrtRandom.h"
#include "tests/effects/FakeTransitionWindow.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

using kvtest::FakeTransitionWindow;

// The fake window's own content colour: an image equal to a solid fill of it shows that the
// content came from the window, not from the picture or a bitmap.
constexpr kv::ColorRef kWindowColor = 0x00203040;

// Frees contexts through TransitionDestroy when the unique_ptr goes out of scope, including when
// an ASSERT leaves a test early.
struct ContextDeleter {
    void operator()(TransitionContext* c) const { TransitionDestroy(c); }
};
using ContextPtr = std::unique_ptr<TransitionContext, ContextDeleter>;

ContextPtr NewContext()
{
    return ContextPtr(TransitionCreate());
}

// Attached to the window's present content with a stretched picture, step 4,
// no real sleeping.
void AttachToWindow(TransitionContext* ctx, FakeTransitionWindow& window, const kv::Dib24& picture,
                    int effect = 5, int step = 4)
{
    // The 3 is the picture-flags value that gives the stretched picture, and effect and step pass
    // through unchanged. The delay of 40 stays set, but the sleep hook below turns each wait into
    // nothing.
    TransitionAttach(ctx, &window, &picture, TransitionBackground::FromWindow(), nullptr, 3, 0, 0, effect, 118,
                     step, 40);
    ctx->sleep = [](int) {};
}

TEST(TransitionContext, DefaultsAndClamps)
{
    auto ctx = NewContext();
    EXPECT_EQ(ctx->effect, 118);
    EXPECT_EQ(ctx->secondEffect, 118);
    EXPECT_EQ(ctx->step, 4);
    EXPECT_EQ(ctx->delay, 40);
    EXPECT_EQ(ctx->attached, 0);

    // Effects clamp to 0..310 for both the first and second effect: -5 becomes 0, 400 becomes 310,
    // and 57 is kept.
    const std::pair<int, int> clamps[] = {{-5, 0}, {400, 310}, {57, 57}};
    for (auto [in, out] : clamps) {
        TransitionSetEffect(ctx.get(), in);
        TransitionSetSecondEffect(ctx.get(), in);
        EXPECT_EQ(ctx->effect, out);
        EXPECT_EQ(ctx->secondEffect, out);
    }
    // A negative step or delay is ignored and the previous value (4, 40) stays, while 0 is
    // accepted for both.
    TransitionSetStep(ctx.get(), -1);
    EXPECT_EQ(ctx->step, 4);
    TransitionSetStep(ctx.get(), 0);
    EXPECT_EQ(ctx->step, 0);
    TransitionSetDelay(ctx.get(), -1);
    EXPECT_EQ(ctx->delay, 40);
    TransitionSetDelay(ctx.get(), 0);
    EXPECT_EQ(ctx->delay, 0);
}

TEST(TransitionContext, RandomEffectNeverPicksTheCut)
{
    auto ctx = NewContext();
    // Seed 1 pins the first five picks of the CRT generator; the loop after it checks that later
    // picks stay within 1..310, so 0 is never chosen.
    kv::CrtSrand(1);
    for (int expected : {2, 176, 61, 251, 182}) {
        TransitionRandomEffect(ctx.get());
        EXPECT_EQ(ctx->effect, expected);
    }
    for (int i = 0; i < 2000; ++i) {
        TransitionRandomEffect(ctx.get());
        EXPECT_GE(ctx->effect, 1);
        EXPECT_LE(ctx->effect, 310);
    }
}

TEST(TransitionContext, NothingHappensUntilAttached)
{
    auto ctx = NewContext();
    const kv::Dib24 picture = kvtest::GradientPicture(8, 6);
    EXPECT_EQ(TransitionStart(ctx.get(), 0), 0);
    TransitionSetPicture(ctx.get(), &picture, 3, 0);
    EXPECT_TRUE(ctx->pictureDC.IsNull());
    TransitionStop(ctx.get());  // works in every state

    FakeTransitionWindow window(8, 6, kWindowColor);
    // Attach needs both a picture and a window: a null picture, or a null window below, leaves the
    // context unattached.
    TransitionAttach(ctx.get(), &window, nullptr, TransitionBackground::FromWindow(), nullptr, 3, 0, 0, 5, 118,
                     4, 40);
    EXPECT_EQ(ctx->attached, 0);
    TransitionAttach(ctx.get(), nullptr, &picture, TransitionBackground::FromWindow(), nullptr, 3, 0, 0, 5, 118,
                     4, 40);
    EXPECT_EQ(ctx->attached, 0);
}

TEST(TransitionContext, TargetRectangleRules)
{
    FakeTransitionWindow window(100, 80, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(10, 10);
    struct Case {
        kv::RasterRect given;
        kv::RasterRect used;
    } cases[] = {
        {{-1, 0, 100, 100}, {0, 0, 100, 80}},
        {{10, 10, 10, 10}, {10, 10, 10, 10}},
        {{5, 6, 4, 60}, {0, 0, 100, 80}},
        {{5, 6, 50, 60}, {5, 6, 50, 60}},
    };
    // The first case, with a negative left and a bottom past the 80-high window, and the third,
    // whose right lies before its left, fall back to the whole client rect. The empty rect at
    // 10,10 and the proper one are kept as given. localRect is always the used size moved to the
    // origin.
    for (const auto& c : cases) {
        auto ctx = NewContext();
        TransitionAttach(ctx.get(), &window, &picture, TransitionBackground::FromWindow(), &c.given, 3, 0, 0, 5,
                         118, 4, 40);
        EXPECT_EQ(ctx->targetRect, c.used);
        EXPECT_EQ(ctx->localRect, (kv::RasterRect{0, 0, c.used.Width(), c.used.Height()}));
    }
}

TEST(TransitionContext, SynchronousRunPresentsEveryFrameAndEndsOnThePicture)
{
    FakeTransitionWindow window(40, 30, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(40, 30);
    auto ctx = NewContext();
    AttachToWindow(ctx.get(), window, picture);
    EXPECT_TRUE(window.subclassed);
    EXPECT_TRUE(ctx->backgroundDC.Image() == kvtest::SolidImage(40, 30, kWindowColor));

    std::vector<int> sleeps;
    ctx->sleep = [&](int ms) { sleeps.push_back(ms); };
    EXPECT_NE(TransitionStart(ctx.get(), 0), 0);
    // Step 4 gives percents 4, 8, ..., 96 and then 100, which makes 25 frames, each presented at
    // once. A sleep falls only between consecutive frames, so there are 24.
    EXPECT_EQ(window.presents, 25);
    EXPECT_EQ(sleeps.size(), 24u);
    EXPECT_TRUE(window.Screen() == picture);
    EXPECT_FALSE(TransitionIsRunning(ctx.get()));

    // While attached the window's paint keeps showing the work image.
    window.PaintOwnContent();
    // PaintOwnContent has just overwritten the screen with the window colour; the subclassed Paint
    // goes to the engine, which puts the work image back.
    window.Paint();
    EXPECT_TRUE(window.Screen() == picture);
}

TEST(TransitionContext, StepsGiveTheirFrames)
{
    const kv::Dib24 background = kvtest::SolidImage(20, 10, kvtest::kBackgroundColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    struct Case {
        int step;
        std::vector<int> percents;
        size_t sleeps;
    } cases[] = {
        {30, {30, 60, 90, 100}, 3},
        {100, {100}, 0},
        {250, {100}, 0},
        {0, {100}, 0},  // a step of 0 would never end: the picture is shown at once
    };
    // Frames run at step, 2·step, ... below 100 and always end with 100. Step 30 gives 30, 60, 90,
    // 100 with three sleeps, while any step of 100 or more gives only 100.
    for (const auto& c : cases) {
        const kvtest::EffectRun run = kvtest::RunEffect(5, background, picture, c.step);
        std::vector<int> percents;
        for (const auto& f : run.frames)
            percents.push_back(f.percent);
        EXPECT_EQ(percents, c.percents) << "step " << c.step;
        EXPECT_EQ(run.sleeps.size(), c.sleeps) << "step " << c.step;
        EXPECT_TRUE(run.after == picture);
    }
}

TEST(TransitionContext, DetachUnbindsForGood)
{
    FakeTransitionWindow window(20, 10, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    auto ctx = NewContext();
    AttachToWindow(ctx.get(), window, picture);
    // Attach registers the window in g_transitionWindows; detach removes it, ends the subclassing
    // and frees the work image.
    EXPECT_EQ(g_transitionWindows.count(&window), 1u);
    TransitionDetach(ctx.get());
    EXPECT_EQ(ctx->attached, 0);
    EXPECT_EQ(ctx->window, nullptr);
    EXPECT_FALSE(window.subclassed);
    EXPECT_EQ(g_transitionWindows.count(&window), 0u);
    EXPECT_TRUE(ctx->workDC.IsNull());
    // A later start does nothing and touches no window.
    EXPECT_EQ(TransitionStart(ctx.get(), 0), 0);
    EXPECT_EQ(window.presents, 0);
    // The window paints itself again.
    window.Paint();
    // Pixel 3,3 holding the window colour shows the paint went to the window's own content, not to
    // the engine.
    EXPECT_EQ(window.Screen().Pixel(3, 3), kWindowColor);
}

TEST(TransitionContext, WindowDestructionEndsTheSubclassing)
{
    FakeTransitionWindow window(20, 10, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    auto ctx = NewContext();
    AttachToWindow(ctx.get(), window, picture);
    // A destroy message through the window procedure returns false and clears the subclassing on
    // both the window and the context.
    EXPECT_FALSE(TransitionWndProc(&window, TransitionMessage::Destroy));
    EXPECT_FALSE(window.subclassed);
    EXPECT_FALSE(ctx->subclassed);
}

TEST(TransitionContext, BitmapBackgroundAndColorKey)
{
    FakeTransitionWindow window(9, 7, kWindowColor);
    const kv::Dib24 background = kvtest::SolidImage(9, 7, kvtest::kBackgroundColor);
    // A 3 x 3 picture with one black pixel, centred with a black fill.
    kv::Dib24 picture = kvtest::SolidImage(3, 3, 0x000000FF);
    picture.SetPixel(1, 1, 0);
    auto ctx = NewContext();
    TransitionAttach(ctx.get(), &window, &picture, TransitionBackground::FromBitmap(&background), nullptr, 0x101,
                     0, 0, 5, 118, 4, 40);
    EXPECT_TRUE(ctx->pictureDC.IsNull());  // the caller sets the picture
    EXPECT_TRUE(ctx->workDC.Image() == background);
    TransitionSetPicture(ctx.get(), &picture, 0x101, 0);
    // The 3 x 3 picture lands in the 9 x 7 target at offset (9-3)/2 = 3, (7-3)/2 = 2, so (3,2) is
    // its top-left pixel and (4,3) its black centre. With key 0, both the black fill and that
    // black centre show the bitmap background.
    const kv::Dib24& p = ctx->pictureDC.Image();
    EXPECT_EQ(p.Pixel(0, 0), kvtest::kBackgroundColor);  // fill shows the background
    EXPECT_EQ(p.Pixel(4, 3), kvtest::kBackgroundColor);  // a black pixel of the picture too
    EXPECT_EQ(p.Pixel(3, 2), 0x000000FFu);

    // Key -1 is stored resolved: the bitmap's top-left colour.
    const kv::Dib24 other = kvtest::GradientPicture(4, 4);
    TransitionSetPicture(ctx.get(), &other, 1, 0xFFFFFFFFu);
    EXPECT_EQ(ctx->colorKey, other.Pixel(0, 0));
    // The flags of the latest SetPicture replace those given at attach.
    EXPECT_EQ(ctx->pictureFlags, 1);
}

TEST(TransitionContext, ScreenCopyBackground)
{
    FakeTransitionWindow window(6, 4, kWindowColor);
    window.screenCopy = kvtest::SolidImage(10, 10, 0x00ABCDEF);
    const kv::Dib24 picture = kvtest::GradientPicture(6, 4);
    auto ctx = NewContext();
    AttachToWindow(ctx.get(), window, picture);
    // A null bitmap with 0 takes the background from the window's GrabScreen. The 10 x 10 copy
    // comes out cut to the 6 x 4 target, and the work image is reset to it.
    TransitionSetBackground(ctx.get(), nullptr, 0);
    EXPECT_TRUE(ctx->backgroundDC.Image() == kvtest::SolidImage(6, 4, 0x00ABCDEF));
    EXPECT_TRUE(ctx->workDC.Image() == ctx->backgroundDC.Image());
}

TEST(TransitionContext, SynchronousStartWithACapturePendingTakesTheWindowAtOnce)
{
    FakeTransitionWindow window(20, 10, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    auto ctx = NewContext();
    TransitionAttach(ctx.get(), &window, &picture, TransitionBackground::CaptureOnNextPaint(), nullptr, 3, 0, 0,
                     5, 118, 4, 40);
    ctx->sleep = [](int) {};
    kv::Dib24 first;
    // Percent 0 is reported before any effect frame, so first holds what the capture took from the
    // window.
    ctx->frameObserver = [&](int percent, int, const kv::Dib24& work) {
        if (percent == 0)
            first = work;
    };
    EXPECT_NE(TransitionStart(ctx.get(), 0), 0);  // returns instead of waiting for a paint
    EXPECT_EQ(ctx->capturePending, 0);
    EXPECT_TRUE(first == kvtest::SolidImage(20, 10, kWindowColor));
    EXPECT_TRUE(window.Screen() == picture);
}

TEST(TransitionContext, AsynchronousRunCapturesInTheWindowsPaint)
{
    FakeTransitionWindow window(20, 10, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    auto ctx = NewContext();
    TransitionAttach(ctx.get(), &window, &picture, TransitionBackground::CaptureOnNextPaint(), nullptr, 3, 0, 0,
                     5, 118, 4, 0);
    ASSERT_NE(TransitionStart(ctx.get(), 1), 0);
    EXPECT_TRUE(TransitionIsRunning(ctx.get()));
    // The window's thread (this one) paints: the first paint captures.
    window.Paint();
    while (TransitionIsRunning(ctx.get()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TransitionStop(ctx.get());
    // An asynchronous run never calls PresentNow. It asks for repaints through InvalidateAsync, at
    // least once for each of the 25 frames, and only the Paint below shows the result.
    EXPECT_EQ(window.presents, 0);
    EXPECT_GE(window.invalidations, 25);
    window.Paint();
    EXPECT_TRUE(window.Screen() == picture);
}

TEST(TransitionContext, StopEndsTheWaitForACaptureThatNeverComes)
{
    FakeTransitionWindow window(20, 10, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    auto ctx = NewContext();
    TransitionAttach(ctx.get(), &window, &picture, TransitionBackground::CaptureOnNextPaint(), nullptr, 3, 0, 0,
                     5, 118, 4, 0);
    ASSERT_NE(TransitionStart(ctx.get(), 1), 0);
    // After 20 ms without a paint the run is still waiting for its capture; stop ends it and
    // leaves capturePending set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(TransitionIsRunning(ctx.get()));
    TransitionStop(ctx.get());  // the window never painted
    EXPECT_FALSE(TransitionIsRunning(ctx.get()));
    EXPECT_EQ(ctx->capturePending, 1);
}

TEST(TransitionContext, StopAndReattachDuringAnAsynchronousRun)
{
    FakeTransitionWindow window(20, 10, kWindowColor);
    const kv::Dib24 picture = kvtest::GradientPicture(20, 10);
    auto ctx = NewContext();
    // Step 1 gives 100 frames and each sleep takes 2 ms, so the stop after three counted frames
    // comes well before the end.
    AttachToWindow(ctx.get(), window, picture, 5, 1);
    std::atomic<int> frames{0};
    ctx->sleep = [&](int) {
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    ASSERT_NE(TransitionStart(ctx.get(), 1), 0);
    while (frames < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TransitionStop(ctx.get());
    EXPECT_FALSE(TransitionIsRunning(ctx.get()));
    EXPECT_FALSE(ctx->workDC.Image() == picture);  // stopped part-way
    window.Paint();
    // After a stop the window's paint shows the work image as it stood, not the picture.
    EXPECT_TRUE(window.Screen() == ctx->workDC.Image());

    // Attaching again while a run goes on stops it first instead of hanging.
    ASSERT_NE(TransitionStart(ctx.get(), 1), 0);
    // Reattaching while the run goes on stops it first, then takes the new effect 7.
    AttachToWindow(ctx.get(), window, picture, 7, 1);
    EXPECT_FALSE(TransitionIsRunning(ctx.get()));
    EXPECT_EQ(ctx->effect, 7);
    TransitionStop(ctx.get());  // on a finished context: only resets the events
    // The reset leaves finishedEvent unsignalled, so a zero wait fails.
    EXPECT_FALSE(ctx->finishedEvent.Wait(0));
}

TEST(TransitionContext, ChildWindowsKeepTheirPlace)
{
    struct Case {
        const char* cls;
        uint32_t style;
        int ownerDrawn;
    } cases[] = {
        {"BUTTON", 0xB, 1}, {"button", 0x1B, 1}, {"Button", 0x9, 0}, {"STATIC", 0xD, 1},
        {"static", 0xF, 1}, {"STATIC", 0xC, 0},  {"EDIT", 0xF, 0},
    };
    // Class names match regardless of case, and within a class only some style values count.
    // BUTTON counts with 0xB, and 0x1B counts like it, but 0x9 does not; STATIC counts with 0xD
    // and 0xF but not 0xC; EDIT does not count here.
    for (const auto& c : cases)
        EXPECT_EQ(TransitionIsOwnerDrawnChild({c.cls, c.style, {}, true}), c.ownerDrawn) << c.cls << c.style;

    FakeTransitionWindow window(40, 30, kWindowColor);
    window.children = {
        {"BUTTON", 0x0, {0, 0, 10, 10}, true},     // plain button: kept out of the animation
        {"BUTTON", 0xB, {20, 0, 30, 10}, true},    // owner-drawn: repainted after each frame
        {"EDIT", 0x0, {0, 20, 10, 30}, false},     // invisible: ignored
    };
    // The clip leaves out only the visible plain button. The owner-drawn button is drawn over, and
    // the invisible edit is ignored.
    const kv::Region clip = TransitionClipRegion(&window, {0, 0, 40, 30});
    EXPECT_FALSE(clip.Contains(5, 5));
    EXPECT_TRUE(clip.Contains(25, 5));
    EXPECT_TRUE(clip.Contains(5, 25));

    const kv::Dib24 picture = kvtest::GradientPicture(40, 30);
    auto ctx = NewContext();
    AttachToWindow(ctx.get(), window, picture);
    TransitionStart(ctx.get(), 0);
    // Child 1, the owner-drawn button, is repainted once after each of the 25 frames, and no other
    // child is repainted.
    EXPECT_EQ(window.repaintedChildren, std::vector<size_t>(25, 1));
}

} // namespace
