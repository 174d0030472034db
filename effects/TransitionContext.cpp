/*
 * Holds the calls that drive one transition context. Attach binds a window, builds the background,
 * picture and work images, and routes the window's paint to the engine. Start snapshots the effect
 * and runs the frame loop on the caller's thread or on a thread of its own; stop, detach and
 * destroy undo these in turn. The recursive lock guards the images, so functions that already hold
 * it can call one another. The paint handler finds its context through the window-to-context map.
 */
#include "effects/TransitionContext.h"

#include <algorithm>

#include "effects/TransitionEffect.h"
#include "effects/TransitionPrimitives.h"

std::map<TransitionWindow*, TransitionContext*> g_transitionWindows;

void DestroyTransitionWindows()
{
    g_transitionWindows.clear();
}

namespace {

// A key equal to this value stands for the picture's top-left pixel; TransitionSetPicture replaces
// it with that pixel.
constexpr kv::ColorRef kKeyOfTopLeft = 0xFFFFFFFFu;

kv::RasterRect WholeOf(const kv::Dib24& b)
{
    return kv::RasterRect{0, 0, b.Width(), b.Height()};
}

} // namespace

// Builds the background from the window's own paint at the target, resets the
// work image to it and rebuilds the picture (whose colour key may show the
// background). Called under the lock, from the window's thread.
void TransitionCaptureBackground(TransitionContext* ctx)
{
    // The lock is recursive because the paint handler already holds it when it calls here.
    std::lock_guard<std::recursive_mutex> guard(ctx->lock);
    const kv::Dib24 content = ctx->window->GrabContent(ctx->targetRect);
    ctx->backgroundDC = TransitionMakeDib(WholeOf(content), content, ctx->localRect.right,
                                          ctx->localRect.bottom, 0, kKeyOfTopLeft);
    ctx->workDC = kv::MemoryDC(ctx->backgroundDC.Image());
    // The picture is rebuilt after the background because flag 0x100 replaces its key colour with
    // background pixels.
    if (ctx->pictureBitmap)
        TransitionSetPicture(ctx, ctx->pictureBitmap.get(), ctx->pictureFlags, ctx->colorKey);
    ctx->capturedEvent.Set();
}

TransitionContext* TransitionCreate()
{
    return new TransitionContext;
}

void TransitionAttach(TransitionContext* ctx, TransitionWindow* window, const kv::Dib24* picture,
                      TransitionBackground background, const kv::RasterRect* target, int pictureFlags,
                      kv::ColorRef colorKey, int backgroundFlags, int effect, int secondEffect, int step,
                      int delay)
{
    // Returns before stopping, so an existing attachment stays as it was.
    if (picture == nullptr || window == nullptr)
        return;
    // Stop a running animation before taking the lock: the animation takes the
    // lock every frame, so waiting for it while holding the lock would hang.
    TransitionStop(ctx);
    std::lock_guard<std::recursive_mutex> guard(ctx->lock);
    // Drops the earlier binding. The recursive lock lets Detach take the lock again, and the stop
    // above leaves it nothing to wait for.
    TransitionDetach(ctx);

    ctx->window = window;
    // For example, a target with left 10 and right 5 fails right >= left, so the client area is
    // used.
    if (target != nullptr && target->left >= 0 && target->top >= 0 && target->right >= target->left &&
        target->bottom >= target->top)
        ctx->targetRect = *target;
    else
        ctx->targetRect = window->ClientRect();
    ctx->localRect = kv::RasterRect{0, 0, ctx->targetRect.Width(), ctx->targetRect.Height()};

    TransitionSetEffect(ctx, effect);
    TransitionSetSecondEffect(ctx, secondEffect);
    TransitionSetStep(ctx, step);
    TransitionSetDelay(ctx, delay);
    // Set before the images are built, because TransitionSetPicture and TransitionSetBackground
    // return at once while attached is 0.
    ctx->attached = 1;

    ctx->pictureBitmap = std::make_unique<kv::Dib24>(*picture);
    ctx->pictureFlags = pictureFlags;
    ctx->colorKey = colorKey;

    switch (background.kind) {
    case TransitionBackground::Kind::WindowContent: {
        const kv::Dib24 content = window->GrabContent(ctx->targetRect);
        ctx->backgroundDC = TransitionMakeDib(WholeOf(content), content, ctx->localRect.right,
                                              ctx->localRect.bottom, 0, kKeyOfTopLeft);
        ctx->workDC = kv::MemoryDC(ctx->backgroundDC.Image());
        TransitionSetPicture(ctx, picture, pictureFlags, colorKey);
        break;
    }
    case TransitionBackground::Kind::CaptureOnNextPaint:
        // No images are built yet; the next paint or a synchronous start captures them.
        ctx->capturePending = 1;
        break;
    case TransitionBackground::Kind::Bitmap:
        // The picture image is not built here: the caller sets it.
        TransitionSetBackground(ctx, background.bitmap, backgroundFlags);
        break;
    }

    // Registered before subclassing, so the first routed paint finds the context.
    g_transitionWindows[window] = ctx;
    window->Subclass();
    ctx->subclassed = true;
}

void TransitionSetPicture(TransitionContext* ctx, const kv::Dib24* bitmap, int flags, kv::ColorRef key)
{
    if (!ctx->attached || bitmap == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(ctx->lock);
    ctx->pictureDC = kv::MemoryDC();
    if (key == kKeyOfTopLeft)
        key = bitmap->Pixel(0, 0);
    ctx->pictureDC = TransitionMakeDib(WholeOf(*bitmap), *bitmap, ctx->localRect.right, ctx->localRect.bottom,
                                       flags & 0xFF, key);
    // Done only when a background exists; with a capture pending, TransitionCaptureBackground runs
    // it again.
    if ((flags & 0x100) && !ctx->backgroundDC.IsNull())
        TransitionReplaceColorKey(ctx->pictureDC, ctx->backgroundDC, key);
    // Refreshes the stored copy only when one exists and is not the bitmap passed in, so the
    // rebuild from TransitionCaptureBackground keeps it. The key stored is the resolved one.
    if (ctx->pictureBitmap && ctx->pictureBitmap.get() != bitmap) {
        ctx->pictureBitmap = std::make_unique<kv::Dib24>(*bitmap);
        ctx->pictureFlags = flags;
        ctx->colorKey = key;
    }
}

void TransitionSetBackground(TransitionContext* ctx, const kv::Dib24* bitmap, int flags)
{
    if (!ctx->attached)
        return;
    std::lock_guard<std::recursive_mutex> guard(ctx->lock);
    ctx->backgroundDC = kv::MemoryDC();
    kv::Dib24 screen;
    // The grabbed screen lives in screen until the function ends, which is past the build below.
    if (bitmap == nullptr) {
        screen = ctx->window->GrabScreen();
        bitmap = &screen;
    }
    ctx->backgroundDC = TransitionMakeDib(WholeOf(*bitmap), *bitmap, ctx->localRect.right,
                                          ctx->localRect.bottom, flags & 0xFF, bitmap->Pixel(0, 0));
    // The work image restarts from the new background.
    ctx->workDC = kv::MemoryDC(ctx->backgroundDC.Image());
}

void TransitionSetEffect(TransitionContext* ctx, int index)
{
    // For example, 400 becomes 310 and -5 becomes 0.
    ctx->effect = std::clamp(index, 0, TRANSITION_LAST_EFFECT);
}

void TransitionSetSecondEffect(TransitionContext* ctx, int index)
{
    ctx->secondEffect = std::clamp(index, 0, TRANSITION_LAST_EFFECT);
}

void TransitionSetStep(TransitionContext* ctx, int percent)
{
    // A negative value gives the default 4. Zero is kept, and the frame loop then shows the
    // picture at once.
    ctx->step = percent < 0 ? 4 : percent;
}

void TransitionSetDelay(TransitionContext* ctx, int milliseconds)
{
    ctx->delay = milliseconds < 0 ? 40 : milliseconds;
}

void TransitionRandomEffect(TransitionContext* ctx)
{
    ctx->effect = 1 + TransitionRandom(TRANSITION_LAST_EFFECT);
}

int TransitionStart(TransitionContext* ctx, int async)
{
    if (!ctx->attached)
        return 0;
    TransitionStop(ctx);
    // A synchronous run would wait for a paint that only this (blocked) thread
    // could deliver: take the background from the window at once instead.
    if (!async && ctx->capturePending) {
        // Nothing waits for capturedEvent in a synchronous run, so the capture's signal is dropped
        // and the frame loop skips its wait.
        TransitionCaptureBackground(ctx);
        ctx->capturedEvent.Reset();
        ctx->capturePending = 0;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(ctx->lock);
        ctx->currentEffect = ctx->effect;
        // Every run starts from the background, whatever the last run left.
        ctx->workDC = kv::MemoryDC(ctx->backgroundDC.Image());
    }
    ctx->async = async;
    if (async) {
        // Set before the thread starts, so TransitionIsRunning and TransitionStop see the run at
        // once.
        ctx->running = true;
        ctx->thread = std::thread([ctx] { TransitionAnimate(ctx); });
        return 1;
    }
    TransitionAnimate(ctx);
    // Clears the signal the frame loop left, since no stop waited for it.
    ctx->finishedEvent.Reset();
    return 1;
}

int TransitionIsRunning(TransitionContext* ctx)
{
    // A synchronous run has no thread and never counts as running.
    return ctx->thread.joinable() && ctx->running ? 1 : 0;
}

void TransitionStop(TransitionContext* ctx)
{
    if (TransitionIsRunning(ctx)) {
        ctx->stopEvent.Set();
        ctx->finishedEvent.Wait();
    }
    // Also joins a thread that finished on its own.
    if (ctx->thread.joinable())
        ctx->thread.join();
    ctx->stopEvent.Reset();
    ctx->finishedEvent.Reset();
}

void TransitionDetach(TransitionContext* ctx)
{
    TransitionStop(ctx);
    {
        std::lock_guard<std::recursive_mutex> guard(ctx->lock);
        ctx->workDC = kv::MemoryDC();
        ctx->pictureDC = kv::MemoryDC();
        ctx->backgroundDC = kv::MemoryDC();
        ctx->pictureBitmap.reset();
    }
    if (ctx->window && ctx->subclassed)
        ctx->window->Unsubclass();
    ctx->subclassed = false;
    if (ctx->window) {
        auto it = g_transitionWindows.find(ctx->window);
        // Erased only when the entry belongs to this context, since another context may have
        // attached the same window since.
        if (it != g_transitionWindows.end() && it->second == ctx)
            g_transitionWindows.erase(it);
    }
    // Unbound for good: a later start does nothing until the next attach,
    // and the window (which may be gone by then) is never touched again.
    ctx->attached = 0;
    ctx->window = nullptr;
    ctx->capturePending = 0;
}

void TransitionDestroy(TransitionContext* ctx)
{
    if (ctx == nullptr)
        return;
    // Stops the thread and unsubclasses the window before the memory is freed.
    TransitionDetach(ctx);
    ctx->capturedEvent.Reset();
    delete ctx;
}
