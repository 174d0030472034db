// The running half of the engine: the frame loop, the paint routing of the
// attached window, and the clipping that keeps the animation off child
// windows.
#include <chrono>
#include <thread>

#include "effects/TransitionContext.h"
#include "effects/TransitionEffect.h"
#include "platform/raster/Blit.h"
#include "platform/text/Text.h"

// Runs on the caller's thread for a synchronous start, or on the engine's thread for an
// asynchronous one. Every exit clears running and sets finishedEvent, which TransitionStop waits
// on.
int TransitionAnimate(TransitionContext* ctx)
{
    if (ctx->capturePending) {
        // The capture happens in the window's next paint; ask for one. A stop
        // ends the wait too, so a window that never paints cannot hang the
        // caller of TransitionStop.
        ctx->window->InvalidateAsync(kv::Region::FromRect(ctx->targetRect));
        // Polls capturedEvent every 10 ms and checks stopEvent between polls.
        // TransitionCaptureBackground sets capturedEvent from the window's paint.
        while (!ctx->capturedEvent.Wait(10)) {
            if (ctx->stopEvent.Wait(0)) {
                ctx->running = false;
                ctx->finishedEvent.Set();
                return 0;
            }
        }
        // This is the only place the flag is cleared, so every paint that arrives before this line
        // captures again.
        ctx->capturePending = 0;
    }
    int percent = 0;
    // Computed once before the first frame, so every frame presents through the same region.
    const kv::Region region = TransitionClipRegion(ctx->window, ctx->targetRect);
    const int W = ctx->localRect.Width();
    const int H = ctx->localRect.Height();
    if (ctx->frameObserver) {
        std::lock_guard<std::recursive_mutex> guard(ctx->lock);
        ctx->frameObserver(0, 0, ctx->workDC.Image());
    }
    do {
        if (ctx->stopEvent.Wait(0))
            break;
        // A step of 0 (or less) would never reach 100: show the picture at once.
        percent = ctx->step > 0 ? percent + ctx->step : 100;
        int drew = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(ctx->lock);
            // With step 4 the percents run 4, 8, ..., 96 and then 100. With step 30 they run 30,
            // 60, 90 and then 120, which is clamped here to 100. A run that is not stopped ends
            // with a full copy of the picture rather than an effect frame.
            if (percent >= 100) {
                percent = 100;
                kv::BitBlt(ctx->workDC, 0, 0, W, H, ctx->pictureDC, 0, 0);
            } else {
                // currentEffect is the copy TransitionStart took, so setting the effect during a
                // run only changes the next run.
                drew = g_transitionEffects[size_t(ctx->currentEffect)](ctx->workDC, ctx->pictureDC, 0, 0, W, H,
                                                                      ctx->step, percent);
            }
            if (ctx->frameObserver)
                ctx->frameObserver(percent, drew, ctx->workDC.Image());
        }
        // A synchronous run presents the region at once, then repaints the owner-drawn children,
        // which the region did not exclude. An asynchronous run only invalidates, and the window's
        // paint, routed through TransitionWndProc, draws the work image.
        if (!ctx->async) {
            ctx->window->PresentNow(region);
            TransitionChildRecord record{2, nullptr, ctx->window};
            const auto children = ctx->window->ChildWindows();
            for (size_t i = 0; i < children.size(); ++i)
                TransitionChildWindowProc(children[i], i, record);
        } else {
            ctx->window->InvalidateAsync(region);
        }
        // A frame on which the effect drew nothing, such as a composite outside its range, is
        // followed by the next one at once.
        if (drew) {
            if (ctx->sleep)
                ctx->sleep(ctx->delay);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(ctx->delay));
        }
    } while (percent < 100);
    ctx->running = false;
    ctx->finishedEvent.Set();
    return 0;
}

bool TransitionWndProc(TransitionWindow* window, TransitionMessage message)
{
    // A window with no attached context gets false, so its own handling runs.
    const auto it = g_transitionWindows.find(window);
    if (it == g_transitionWindows.end())
        return false;
    TransitionContext* ctx = it->second;
    switch (message) {
    case TransitionMessage::Paint: {
        std::lock_guard<std::recursive_mutex> guard(ctx->lock);
        if (ctx->capturePending) {
            // The window paints its own content; the capture keeps a copy.
            // capturePending stays set until the animation has seen the event.
            TransitionCaptureBackground(ctx);
            return false;
        }
        // Draws the whole work image at the target's top-left corner. Returning true keeps the
        // window's own paint from running over it.
        window->PaintImage(ctx->workDC.Image(), ctx->targetRect.left, ctx->targetRect.top);
        return true;
    }
    case TransitionMessage::Destroy:
        // Returns false so the window's own destroy handling still runs; the map entry stays until
        // TransitionDetach.
        if (ctx->subclassed) {
            window->Unsubclass();
            ctx->subclassed = false;
        }
        return false;
    }
    return false;
}

bool TransitionCapturePending(TransitionWindow* window)
{
    const auto it = g_transitionWindows.find(window);
    return it != g_transitionWindows.end() && it->second->capturePending != 0;
}

int TransitionIsOwnerDrawnChild(const TransitionChildWindow& child)
{
    const std::string name = child.className.substr(0, 127);
    if (kv::EqualsNoCase(name, "BUTTON"))
        return (child.style & 0xB) == 0xB ? 1 : 0;
    if (kv::EqualsNoCase(name, "STATIC"))
        return (child.style & 0xD) == 0xD ? 1 : 0;
    return 0;
}

int TransitionChildWindowProc(const TransitionChildWindow& child, size_t index, TransitionChildRecord& record)
{
    if (!child.visible)
        return 1;
    const bool ownerDrawn = TransitionIsOwnerDrawnChild(child) != 0;
    // Mode 0 cuts visible children that are not owner-drawn out of the region, and mode 2 repaints
    // visible owner-drawn ones. Hidden children are skipped, and the result is 1 in every case.
    if (record.mode == 0 && !ownerDrawn && record.region != nullptr)
        *record.region = kv::Region::Combine(*record.region, kv::Region::FromRect(child.rect), kv::RegionOp::Diff);
    else if (record.mode == 2 && ownerDrawn && record.window != nullptr)
        record.window->RepaintChild(index);
    return 1;
}

kv::Region TransitionClipRegion(TransitionWindow* window, const kv::RasterRect& rect)
{
    kv::Region region = kv::Region::FromRect(rect);
    TransitionChildRecord record{0, &region, window};
    const auto children = window->ChildWindows();
    for (size_t i = 0; i < children.size(); ++i)
        TransitionChildWindowProc(children[i], i, record);
    return region;
}
