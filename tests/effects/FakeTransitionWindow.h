#pragma once
// A headless window for the transition engine: its "screen" is an image that
// the engine's paint draws into, its own content is a solid colour, and it
// records what the engine asked of it.
#include <atomic>
#include <mutex>
#include <vector>

#include "effects/TransitionContext.h"
#include "platform/raster/Blit.h"

namespace kvtest {

class FakeTransitionWindow : public TransitionWindow {
public:
    FakeTransitionWindow(int width, int height, kv::ColorRef ownColor)
        : screen_(kv::Dib24(width, height)), ownColor_(ownColor)
    {
        PaintOwnContent();
    }

    kv::RasterRect ClientRect() override { return {0, 0, screen_.Width(), screen_.Height()}; }
    kv::Dib24 GrabContent(const kv::RasterRect& rect) override
    {
        ++grabs;
        PaintOwnContent();
        kv::MemoryDC out(kv::Dib24(rect.Width(), rect.Height()));
        kv::BitBlt(out, 0, 0, rect.Width(), rect.Height(), screen_, rect.left, rect.top);
        return out.Image();
    }
    kv::Dib24 GrabScreen() override { return screenCopy; }
    void Subclass() override { subclassed = true; }
    void Unsubclass() override { subclassed = false; }
    void PaintImage(const kv::Dib24& image, int x, int y) override
    {
        ++enginePaints;
        kv::BitBlt(screen_, x, y, image.Width(), image.Height(), image, 0, 0);
    }
    void PresentNow(const kv::Region&) override
    {
        ++presents;
        Paint();
    }
    void InvalidateAsync(const kv::Region&) override
    {
        ++invalidations;
        if (onInvalidate)
            onInvalidate();
    }
    std::vector<TransitionChildWindow> ChildWindows() override { return children; }
    void RepaintChild(size_t index) override { repaintedChildren.push_back(index); }

    // The window's paint: routed to the engine while subclassed, else its own.
    void Paint()
    {
        if (!subclassed || !TransitionWndProc(this, TransitionMessage::Paint))
            PaintOwnContent();
    }
    void PaintOwnContent() { kv::FillRect(screen_, {0, 0, screen_.Width(), screen_.Height()}, ownColor_); }

    const kv::Dib24& Screen() const { return screen_.Image(); }
    void SetOwnColor(kv::ColorRef c) { ownColor_ = c; }

    std::atomic<bool> subclassed{false};
    std::atomic<int> presents{0};
    std::atomic<int> invalidations{0};
    std::atomic<int> enginePaints{0};
    int grabs = 0;
    kv::Dib24 screenCopy;
    std::vector<TransitionChildWindow> children;
    std::vector<size_t> repaintedChildren;
    std::function<void()> onInvalidate;

private:
    kv::MemoryDC screen_;
    kv::ColorRef ownColor_;
};

} // namespace kvtest
