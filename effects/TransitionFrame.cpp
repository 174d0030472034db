#include "effects/TransitionFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "effects/TransitionThreads.h"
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

namespace {

// Runs blit(firstRow, lastRow) over the destination rows top to bottom - 1
// (cut to the image), split into parts when the blit is large. Each row of
// a blit depends on nothing but its own source row, so the parts are
// independent.
template <class Blit>
void SplitBlit(const kv::MemoryDC& work, int64_t top, int64_t bottom, int64_t width, Blit blit)
{
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, work.Height());
    width = std::min<int64_t>(width, work.Width());
    if (top >= bottom || width <= 0)
        return;
    const int parts = TransitionFrameParts((bottom - top) * width);
    if (parts == 1) {
        blit(int(top), int(bottom));
        return;
    }
    TransitionSplitRange(int(bottom - top), parts,
                         [&](int first, int last) { blit(int(top) + first, int(top) + last); });
}

} // namespace

void TransitionFrame::Copy(int x, int y, int w, int h, int u, int v) const
{
    if (transposed)
        std::swap(x, y), std::swap(w, h), std::swap(u, v);
    if (w <= 0 || h <= 0)
        return;
    SplitBlit(work, v, int64_t(v) + h, w, [&](int first, int last) {
        kv::BitBlt(work, u, v, w, h, source.Image(), x, y, first, last);
    });
}

void TransitionFrame::Stretch(int x, int y, int w, int h, int u, int v, int w2, int h2) const
{
    if (transposed)
        std::swap(x, y), std::swap(w, h), std::swap(u, v), std::swap(w2, h2);
    if (w <= 0 || h <= 0 || w2 == 0 || h2 == 0)
        return;
    // The destination rows the stretch covers (a negative height mirrors).
    const int64_t top = h2 > 0 ? int64_t(v) : int64_t(v) + h2 + 1;
    SplitBlit(work, top, top + std::abs(int64_t(h2)), std::abs(int64_t(w2)), [&](int first, int last) {
        kv::StretchBlt(work, u, v, w2, h2, source.Image(), x, y, w, h, first, last);
    });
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

void TransitionFrame::Through(const kv::Region& region) const
{
    CopyThrough(region);
    work.RemoveClip();
}

void TransitionFrame::CopyThrough(const kv::Region& region, int firstRow, int lastRow) const
{
    // The blit of the whole picture to (0, 0) through the clip intersected
    // with the region, without building that intersection: each row's spans
    // are cut against the clip's as they are copied.
    kv::Dib24& out = work.Image();
    const kv::Dib24& in = source.Image();
    const int w = transposed ? H : W;
    const int h = transposed ? W : H;
    if (w <= 0 || h <= 0 || out.IsNull() || in.IsNull() || region.IsEmpty())
        return;
    const int xb = std::min({w, out.Width(), in.Width()});
    int ya = std::max({0, firstRow, region.TopRow()});
    int yb = std::min({h, out.Height(), in.Height(), region.BottomRow(), lastRow});
    const bool clipped = work.HasClip();
    if (clipped) {
        ya = std::max(ya, work.Clip().TopRow());
        yb = std::min(yb, work.Clip().BottomRow());
    }
    auto copy = [&](int y, int x0, int x1) {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, xb);
        if (x0 < x1)
            std::memcpy(out.Row(y) + 3 * size_t(x0), in.Row(y) + 3 * size_t(x0), 3 * size_t(x1 - x0));
    };
    for (int y = ya; y < yb; ++y) {
        const auto spans = region.RowSpans(y);
        if (!clipped) {
            for (const kv::RegionSpan& s : spans)
                copy(y, s.x0, s.x1);
            continue;
        }
        // Both lists are sorted and disjoint: walk them together.
        const auto clip = work.Clip().RowSpans(y);
        size_t i = 0;
        size_t j = 0;
        while (i < spans.size() && j < clip.size()) {
            copy(y, std::max(spans[i].x0, clip[j].x0), std::min(spans[i].x1, clip[j].x1));
            if (spans[i].x1 < clip[j].x1)
                ++i;
            else
                ++j;
        }
    }
}
