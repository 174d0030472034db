#pragma once
// The transition engine's interface: plain functions over a per-window
// TransitionContext that animate one rectangle of a window from a background
// image to a picture with one of the 311 effect entries, synchronously or on
// a thread of the engine's own. None reports an error.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "effects/TransitionEvent.h"
#include "effects/TransitionWindow.h"
#include "platform/raster/MemoryDC.h"

struct TransitionContext {
    TransitionWindow* window = nullptr;
    int effect = 118;        // used by the next start, 0..310
    int secondEffect = 118;  // stored and clamped; nothing reads it
    int step = 4;            // percent added per frame
    int delay = 40;          // ms slept after a frame in which the effect drew
    kv::RasterRect targetRect;
    std::unique_ptr<kv::Dib24> pictureBitmap;  // own copy, to rebuild the picture after a capture
    int pictureFlags = 0;
    kv::ColorRef colorKey = 0;
    int async = 0;
    kv::RasterRect localRect;
    kv::MemoryDC workDC;        // what the window shows; a null image when absent
    kv::MemoryDC pictureDC;
    kv::MemoryDC backgroundDC;
    int currentEffect = 0;
    std::recursive_mutex lock;  // guards the three images; taken again inside attach
    std::thread thread;
    std::atomic<bool> running{false};  // the thread has not finished its loop
    TransitionEvent stopEvent;
    TransitionEvent finishedEvent;
    TransitionEvent capturedEvent;
    bool subclassed = false;  // the window routes its paint to the engine
    int attached = 0;
    std::atomic<int> capturePending{0};

    // Seams for tests and measurements: the pause after a frame (default: sleep
    // that long) and an observer called after each frame with the percent,
    // the effect's result and the work image (under the lock); also once
    // before the first frame, with percent 0.
    std::function<void(int ms)> sleep;
    std::function<void(int percent, int drew, const kv::Dib24& work)> frameObserver;
};

// The background argument of TransitionAttach: a bitmap, the window's present
// content at the target rectangle, or a capture from the window's next paint.
struct TransitionBackground {
    enum class Kind { Bitmap, WindowContent, CaptureOnNextPaint };
    Kind kind = Kind::WindowContent;
    const kv::Dib24* bitmap = nullptr;

    static TransitionBackground FromBitmap(const kv::Dib24* b) { return {Kind::Bitmap, b}; }
    static TransitionBackground FromWindow() { return {Kind::WindowContent, nullptr}; }
    static TransitionBackground CaptureOnNextPaint() { return {Kind::CaptureOnNextPaint, nullptr}; }
};

// Window -> attached context. Used on the windows' thread only.
extern std::map<TransitionWindow*, TransitionContext*> g_transitionWindows;
void DestroyTransitionWindows();

TransitionContext* TransitionCreate();
// Binds the context to the window and builds the images. Does nothing when
// the window or the picture is null. The target rectangle is used when given
// with left, top >= 0 and right >= left, bottom >= top; else the client area.
void TransitionAttach(TransitionContext* ctx, TransitionWindow* window, const kv::Dib24* picture,
                      TransitionBackground background, const kv::RasterRect* target, int pictureFlags,
                      kv::ColorRef colorKey, int backgroundFlags, int effect, int secondEffect, int step,
                      int delay);
void TransitionSetPicture(TransitionContext* ctx, const kv::Dib24* bitmap, int flags, kv::ColorRef key);
// A null bitmap takes a copy of the whole screen.
void TransitionSetBackground(TransitionContext* ctx, const kv::Dib24* bitmap, int flags);
void TransitionSetEffect(TransitionContext* ctx, int index);
void TransitionSetSecondEffect(TransitionContext* ctx, int index);
void TransitionSetStep(TransitionContext* ctx, int percent);
void TransitionSetDelay(TransitionContext* ctx, int milliseconds);
// effect := 1 + TransitionRandom(310): never the plain cut.
void TransitionRandomEffect(TransitionContext* ctx);
// 0 when not attached; else nonzero. A synchronous start returns when the
// picture is fully shown.
int TransitionStart(TransitionContext* ctx, int async);
void TransitionStop(TransitionContext* ctx);
int TransitionIsRunning(TransitionContext* ctx);
void TransitionDetach(TransitionContext* ctx);
void TransitionDestroy(TransitionContext* ctx);

// Takes the background from the window's own paint at the target rectangle,
// resets the work image to it, rebuilds the picture and sets capturedEvent.
void TransitionCaptureBackground(TransitionContext* ctx);

// The frame loop; the thread procedure of an asynchronous run.
int TransitionAnimate(TransitionContext* ctx);

// The messages the engine answers for an attached window.
enum class TransitionMessage { Paint, Destroy };
// True when the engine answered the message and the window's own handling
// must not run.
bool TransitionWndProc(TransitionWindow* window, TransitionMessage message);

// True while the context attached to the window waits for the background
// capture of the window's next paint. A port whose paint cannot grab the
// window's own content from inside the paint uses it to capture right after.
bool TransitionCapturePending(TransitionWindow* window);

// The rectangle less the visible child windows that are not owner-drawn.
kv::Region TransitionClipRegion(TransitionWindow* window, const kv::RasterRect& rect);
// Enumeration record: mode 0 removes the child from the region, mode 2
// repaints it when it is owner-drawn.
struct TransitionChildRecord {
    int mode = 0;
    kv::Region* region = nullptr;
    TransitionWindow* window = nullptr;
};
int TransitionChildWindowProc(const TransitionChildWindow& child, size_t index, TransitionChildRecord& record);
// "BUTTON" with (style & 0xB) == 0xB or "STATIC" with (style & 0xD) == 0xD,
// class names compared without regard to case.
int TransitionIsOwnerDrawnChild(const TransitionChildWindow& child);
