#pragma once
// What the transition engine needs of the window it animates. The Qt binding
// (effects/qt) implements it for a widget; tests use a fake.
//
// While a context is attached, the window routes its paint to
// TransitionWndProc, which paints the work image through PaintImage() (the
// window's own paint does not run), or captures the background.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster/Dib24.h"
#include "platform/raster/Region.h"

// A child window as the clipping of the animation sees it.
struct TransitionChildWindow {
    std::string className;
    uint32_t style = 0;
    kv::RasterRect rect;  // in the parent's client coordinates
    bool visible = false;
};

class TransitionWindow {
public:
    virtual ~TransitionWindow() = default;

    // The client rectangle (origin 0, 0).
    virtual kv::RasterRect ClientRect() = 0;
    // The window's own present pixels at the rectangle, painted by the window
    // itself (never the engine's work image).
    virtual kv::Dib24 GrabContent(const kv::RasterRect& rect) = 0;
    // A copy of the whole screen.
    virtual kv::Dib24 GrabScreen() = 0;

    // Starts and ends routing the window's paint and destruction to
    // TransitionWndProc (the subclassing of the window).
    virtual void Subclass() = 0;
    virtual void Unsubclass() = 0;

    // Only inside the routed paint: shows the image with its top-left corner
    // at (x, y) of the client area.
    virtual void PaintImage(const kv::Dib24& image, int x, int y) = 0;
    // Synchronous run: paints the region now (the paint shows the work image).
    // Never called from inside a paint.
    virtual void PresentNow(const kv::Region& region) = 0;
    // Asynchronous run, from the engine's thread: asks the window's own
    // thread to repaint the region, without erasing.
    virtual void InvalidateAsync(const kv::Region& region) = 0;

    virtual std::vector<TransitionChildWindow> ChildWindows() = 0;
    // Repaints child i of ChildWindows() at once.
    virtual void RepaintChild(size_t index) = 0;
};
