#pragma once
// One frame of an effect: the two images, the local size, the extents of the
// percent, and the drawing operations the effect tables are written in. A
// transposed frame exchanges x and y, width and height, X and Y, so that each
// vertical effect is its horizontal counterpart run on a transposed frame.
#include <climits>

#include "effects/TransitionPrimitives.h"
#include "platform/raster/Region.h"

class TransitionFrame {
public:
    TransitionFrame(kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top, int right,
                    int bottom, int step, int percent);

    kv::MemoryDC& work;
    const kv::MemoryDC& source;
    int W;
    int H;
    int X;
    int Y;
    int B;
    int step;
    int percent;
    bool transposed = false;

    TransitionFrame Transposed() const;

    // Copy P(x, y, w, h) to (u, v); in place keeps the coordinates.
    void Copy(int x, int y, int w, int h, int u, int v) const;
    void CopyInPlace(int x, int y, int w, int h) const { Copy(x, y, w, h, x, y); }
    // Stretch P(x, y, w, h) into (u, v, w2, h2).
    void Stretch(int x, int y, int w, int h, int u, int v, int w2, int h2) const;
    void StretchWhole(int u, int v, int w2, int h2) const { Stretch(0, 0, W, H, u, v, w2, h2); }
    // TransitionClipBlt on this frame's axes (mirror-x turns into mirror-y
    // on a transposed frame).
    void ClipBlt(const kv::RasterRect& dst, const kv::RasterRect& src, bool mirror) const;
    // Draws the whole picture through the region: the region is intersected
    // with the work image's clip, the picture copied, then all clipping
    // removed. The work image's clip is never replaced, so an effect run
    // inside a composite's half stays inside it. Regions are in true (not
    // transposed) coordinates.
    void Through(const kv::Region& region) const;
    // The copy of Through without touching the clip: the picture is copied
    // in place where the region, the work image's clip (if any) and both
    // images meet, on rows firstRow to lastRow - 1 only. Several threads may
    // copy different rows at once.
    void CopyThrough(const kv::Region& region, int firstRow = 0, int lastRow = INT_MAX) const;
};
