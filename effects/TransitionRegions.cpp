#include "effects/TransitionRegions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/TransitionPrimitives.h"

using kv::RasterPoint;
using kv::RasterRect;
using kv::Region;
using kv::RegionBuilder;

namespace {

// Adds a rectangle given along the strips' axis: `along` runs the way the
// strips grow, `across` the way they are stacked. Columns are rows with the
// axes exchanged.
void AddAxisRect(RegionBuilder& b, bool columns, int along0, int across0, int along1, int across1)
{
    if (columns)
        b.AddRect(across0, along0, across1, along1);
    else
        b.AddRect(along0, across0, along1, across1);
}

// One set of strips: progress h along a side of length `side`, strips stacked
// over `extent`; mode as in the table of the strip effects.
//   mode  first pass (h <= side)            second pass (h > side)
//   1     even strips from the far end      odd strips from the far end
//   2     even strips from the near end     odd strips from the near end
//   3     even from the far end and odd from the near end at once (one pass)
//   4     even strips from the near end     odd strips from the far end
//   5     even strips from the far end      odd strips from the near end
// The far end is the right (bottom for columns), the near end the left (top).
void AddStripSet(RegionBuilder& b, bool columns, int h, int side, int extent, int band, int mode)
{
    if (mode == 0)
        return;
    const bool evenFar = mode == 1 || mode == 3 || mode == 5;
    const bool oddFar = mode == 1 || mode == 4;
    for (int k = 0; 10 * k < extent + 5; ++k) {
        const int y = 10 * k;
        if (h <= side || mode == 3) {
            // The pass is completed once less than one band remains.
            const int g = side < band + h ? side : h;
            if (evenFar)
                AddAxisRect(b, columns, side - g, y, side, y + 5);
            else
                AddAxisRect(b, columns, 0, y, g, y + 5);
            if (mode == 3)
                AddAxisRect(b, columns, 0, y + 5, g, y + 10);
        } else {
            AddAxisRect(b, columns, 0, y, side, y + 5);
            if (oddFar)
                AddAxisRect(b, columns, 2 * side - h, y + 5, side, y + 10);
            else
                AddAxisRect(b, columns, 0, y + 5, h - side, y + 10);
        }
    }
}

// One set of jagged rows (or columns): progress h along `side`, rows of
// 5 + (extent mod 5) every 5 pixels over `extent`. Each rectangle draws its
// own jitter R - R' (R first) while the progress is below the side.
void AddJaggedSet(RegionBuilder& b, bool columns, int h, int side, int extent, int mode)
{
    if (mode == 0)
        return;
    const int thickness = 5 + extent % 5;
    auto jitter = [&]() {
        if (h >= side)
            return 0;
        const int r = TransitionRandom(side / 7);
        const int r2 = TransitionRandom(side / 7);
        return r - r2;
    };
    for (int y = 0; y < extent; y += 5) {
        const int y1 = y + thickness;
        switch (mode) {
        case 1: {
            const int j = jitter();
            AddAxisRect(b, columns, side - h + j, y, side, y1);
            break;
        }
        case 2: {
            const int j = jitter();
            AddAxisRect(b, columns, 0, y, h + j, y1);
            break;
        }
        case 3: {
            const int j = jitter();
            AddAxisRect(b, columns, (side - h + j) / 2, y, side / 2, y1);
            const int j2 = jitter();
            AddAxisRect(b, columns, side / 2, y, (side + h + j2) / 2, y1);
            break;
        }
        case 4: {
            const int j = jitter();
            AddAxisRect(b, columns, side - (h + j) / 2, y, side, y1);
            const int j2 = jitter();
            AddAxisRect(b, columns, 0, y, (h + j2) / 2, y1);
            break;
        }
        default:
            break;
        }
    }
}

// One set of block rows (or columns); see TransitionBlockRegion.
void AddBlockSet(RegionBuilder& b, bool columns, int h, int side, int extent, int mode)
{
    if (mode != 1 && mode != 2)
        return;
    const int g = h < side ? side / 10 : 0;
    const int size = std::max(g / 20, 2);
    const int n = g / size;
    const int threshold = 3 * g / size / 4;
    for (int y = 0; y < extent; y += size / 2) {
        const int y1 = y + size;
        if (mode == 1)
            AddAxisRect(b, columns, side - h, y, side, y1);
        else
            AddAxisRect(b, columns, 0, y, h, y1);
        for (int i = n; i >= 1; --i) {
            if (TransitionRandom(i) > (i <= threshold ? 1 : 0))
                continue;
            if (mode == 1)
                AddAxisRect(b, columns, side - h - i * size, y, side - h - (i - 1) * size, y1);
            else
                AddAxisRect(b, columns, h + (i - 1) * size, y, h + i * size, y1);
        }
    }
}

} // namespace

void TransitionAddStrips(RegionBuilder& builder, int hx, int vy, int W, int H, int band, int rowMode,
                         int colMode)
{
    AddStripSet(builder, false, hx, W, H, band, rowMode);
    AddStripSet(builder, true, vy, H, W, band, colMode);
}

Region TransitionStripRegion(int hx, int vy, int W, int H, int band, int rowMode, int colMode)
{
    RegionBuilder b(RasterRect{0, 0, W, H});
    TransitionAddStrips(b, hx, vy, W, H, band, rowMode, colMode);
    return b.Build();
}

Region TransitionTriangleRegion(RasterPoint a, RasterPoint b, RasterPoint c)
{
    const RasterPoint pts[3] = {a, b, c};
    return Region::FromPolygon(pts, 3);
}

void TransitionAddArc(RegionBuilder& builder, int cx, int cy, int r, double a0, double a1, int n)
{
    if (n <= 0)
        return;
    std::vector<RasterPoint> pts;
    pts.reserve(size_t(n) + 1);
    pts.push_back({cx, cy});
    for (int k = 0; k < n; ++k) {
        const double a = a0 + k * (a1 - a0) / n;
        pts.push_back({cx + int(std::cos(a) * r), cy + int(std::sin(a) * r)});
    }
    builder.AddPolygon(pts.data(), int(pts.size()));
}

Region TransitionArcRegion(int cx, int cy, int r, double a0, double a1, int n)
{
    RegionBuilder b;
    TransitionAddArc(b, cx, cy, r, a0, a1, n);
    return b.Build();
}

Region TransitionHalfRegion(int W, int H, int kind)
{
    switch (kind) {
    case 0:
        return Region::FromRect(0, 0, W / 2, H);
    case 1:
        return Region::FromRect(W / 2, 0, W, H);
    case 2:
        return Region::FromRect(0, 0, W, H / 2);
    case 3:
        return Region::FromRect(0, H / 2, W, H);
    case 4:
        return TransitionTriangleRegion({0, 0}, {W, 0}, {0, H});
    case 5:
        return TransitionTriangleRegion({W, 0}, {W, H}, {0, H});
    case 6:
        return TransitionTriangleRegion({0, 0}, {W, 0}, {W, H});
    case 7:
        return TransitionTriangleRegion({0, 0}, {W, H}, {0, H});
    default:
        return Region();
    }
}

Region TransitionJaggedRegion(int hx, int vy, int W, int H, int rowMode, int colMode)
{
    RegionBuilder b(RasterRect{0, 0, W, H});
    AddJaggedSet(b, false, hx, W, H, rowMode);
    AddJaggedSet(b, true, vy, H, W, colMode);
    return b.Build();
}

Region TransitionBlockRegion(int hx, int vy, int W, int H, int rowMode, int colMode)
{
    RegionBuilder b(RasterRect{0, 0, W, H});
    AddBlockSet(b, false, hx, W, H, rowMode);
    AddBlockSet(b, true, vy, H, W, colMode);
    return b.Build();
}
