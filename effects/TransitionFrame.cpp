#include "effects/TransitionFrame.h"

#include <utility>

#include "platform/raster/Blit.h"

TransitionFrame::TransitionFrame(kv::MemoryDC& work_, const kv::MemoryDC& source_, int left, int top,
                                 int right, int bottom, int step_, int percent_)
    : work(work_), source(source_), step(step_), percent(percent_)
{
    const TransitionExtents e = TransitionProgressExtents(kv::RasterRect{left, top, right, bottom}, step,
                                                          percent);
    W = e.W;
    H = e.H;
    X = e.X;
    Y = e.Y;
    B = e.B;
}

TransitionFrame TransitionFrame::Transposed() const
{
    TransitionFrame t = *this;
    std::swap(t.W, t.H);
    std::swap(t.X, t.Y);
    t.transposed = !transposed;
    return t;
}

void TransitionFrame::Copy(int x, int y, int w, int h, int u, int v) const
{
    if (transposed)
        kv::BitBlt(work, v, u, h, w, source, y, x);
    else
        kv::BitBlt(work, u, v, w, h, source, x, y);
}

void TransitionFrame::Stretch(int x, int y, int w, int h, int u, int v, int w2, int h2) const
{
    if (transposed)
        kv::StretchBlt(work, v, u, h2, w2, source, y, x, h, w);
    else
        kv::StretchBlt(work, u, v, w2, h2, source, x, y, w, h);
}

void TransitionFrame::ClipBlt(const kv::RasterRect& dst, const kv::RasterRect& src, bool mirror) const
{
    const kv::RasterRect clip{0, 0, W, H};
    if (!transposed) {
        TransitionClipBlt(work, dst, source, src, clip, mirror, false);
        return;
    }
    auto swap = [](const kv::RasterRect& r) { return kv::RasterRect{r.top, r.left, r.bottom, r.right}; };
    TransitionClipBlt(work, swap(dst), source, swap(src), swap(clip), false, mirror);
}

void TransitionFrame::Through(kv::Region region) const
{
    work.AndClip(std::move(region));
    kv::BitBlt(work, 0, 0, transposed ? H : W, transposed ? W : H, source, 0, 0);
    work.RemoveClip();
}
