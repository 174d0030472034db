/*
 * Copies and scales 24-bit images into a MemoryDC's image and fills rectangles there, three bytes
 * per pixel. Each operation first narrows its destination range to the image, the source and an
 * optional band of rows [firstRow, lastRow). ClipRows then trims the rows to the clip, and
 * ForClippedSpans hands each row's visible spans to a per-span copy or fill.
 */
#include "platform/raster/Blit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// Calls f(x0, x1) for each part of [xa, xb) on row y that the clip allows.
template <typename F>
void ForClippedSpans(const MemoryDC& dst, int y, int xa, int xb, F&& f)
{
    if (xa >= xb)
        return;
    if (!dst.HasClip()) {
        f(xa, xb);
        return;
    }
    // Spans are taken in ascending order: one ending at or before xa is skipped, and the first
    // starting at or after xb ends the walk.
    for (const auto& s : dst.Clip().RowSpans(y)) {
        if (s.x1 <= xa)
            continue;
        if (s.x0 >= xb)
            break;
        f(std::max(s.x0, xa), std::min(s.x1, xb));
    }
}

// Rows [ya, yb) that the clip can touch at all.
void ClipRows(const MemoryDC& dst, int& ya, int& yb)
{
    if (dst.HasClip()) {
        ya = std::max(ya, dst.Clip().TopRow());
        yb = std::min(yb, dst.Clip().BottomRow());
    }
}

// Fills table[k] with the source index for destination index lo + k, or -1
// where the source index falls outside [0, srcSize).
void MapAxis(int origin, int extent, int srcStart, int srcExtent, int srcSize, int lo, int hi,
             std::vector<int>& table)
{
    const int64_t n = std::abs(int64_t(extent));
    table.resize(size_t(std::max(0, hi - lo)));
    for (int d = lo; d < hi; ++d) {
        // A negative extent counts i down from origin, so the origin column takes the first source
        // pixel and the picture comes out mirrored.
        const int64_t i = extent > 0 ? int64_t(d) - origin : int64_t(origin) - d;
        // Each destination pixel samples the source at its centre. With extent 4 over srcExtent 2,
        // i = 0..3 gives (2, 6, 10, 14) / 8 = 0, 0, 1, 1, so each source pixel is doubled.
        const int64_t s = srcStart + ((2 * i + 1) * srcExtent) / (2 * n);
        table[size_t(d - lo)] = (s >= 0 && s < srcSize) ? int(s) : -1;
    }
}

} // namespace

void BitBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy)
{
    BitBlt(dst, x, y, w, h, src, sx, sy, INT_MIN, INT_MAX);
}

void BitBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy, int firstRow,
            int lastRow)
{
    Dib24& out = dst.Image();
    if (w <= 0 || h <= 0 || out.IsNull() || src.IsNull())
        return;
    // Destination columns whose source column lies inside the source image.
    const int xa = std::max({x, 0, x - sx});
    // x - sx is where source column 0 lands. With x = 5, sx = -2, w = 10 and a source 6 wide, xa =
    // max(5, 0, 7) = 7 and xb = min(15, width, 13) = 13, covering the six source columns; 64-bit
    // sums keep the ends from overflowing.
    const int xb = int(std::min({int64_t(x) + w, int64_t(out.Width()), int64_t(x) + src.Width() - sx}));
    // Rows follow the same rule, further held to [firstRow, lastRow); the INT_MIN and INT_MAX of
    // the short overload leave that band open.
    int ya = std::max({y, 0, y - sy, firstRow});
    int yb = int(std::min({int64_t(y) + h, int64_t(out.Height()), int64_t(y) + src.Height() - sy,
                           int64_t(lastRow)}));
    if (xa >= xb)
        return;
    ClipRows(dst, ya, yb);
    for (int v = ya; v < yb; ++v) {
        uint8_t* drow = out.Row(v);
        const uint8_t* srow = src.Row(sy + v - y);
        ForClippedSpans(dst, v, xa, xb, [&](int x0, int x1) {
            std::memcpy(drow + 3 * size_t(x0), srow + 3 * size_t(sx + x0 - x), 3 * size_t(x1 - x0));
        });
    }
}

void StretchBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy, int sw,
                int sh)
{
    StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, INT_MIN, INT_MAX);
}

void StretchBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy, int sw,
                int sh, int firstRow, int lastRow)
{
    Dib24& out = dst.Image();
    if (sw <= 0 || sh <= 0 || w == 0 || h == 0 || out.IsNull() || src.IsNull())
        return;
    // Covered destination ranges (negative extents mirror about the origin).
    const int64_t cx0 = w > 0 ? int64_t(x) : int64_t(x) + w + 1;
    const int64_t cy0 = h > 0 ? int64_t(y) : int64_t(y) + h + 1;
    // cx0 is the leftmost covered column, so x = 10 and w = -4 cover columns 7 to 10.
    const int xa = int(std::max<int64_t>(cx0, 0));
    const int xb = int(std::min<int64_t>(cx0 + std::abs(int64_t(w)), out.Width()));
    int ya = int(std::max<int64_t>({cy0, 0, firstRow}));
    int yb = int(std::min<int64_t>({cy0 + std::abs(int64_t(h)), out.Height(), lastRow}));
    if (xa >= xb || ya >= yb)
        return;
    ClipRows(dst, ya, yb);
    // The clip may leave no rows, and then nothing is mapped.
    if (ya >= yb)
        return;

    // thread_local keeps the tables' storage across calls without sharing it between threads.
    thread_local std::vector<int> cols;
    thread_local std::vector<int> rows;
    MapAxis(x, w, sx, sw, src.Width(), xa, xb, cols);
    MapAxis(y, h, sy, sh, src.Height(), ya, yb, rows);
    // Unscaled and unmirrored across, a row is a straight copy of its source.
    const bool plainRows = w == sw;
    for (int v = ya; v < yb; ++v) {
        const int srcRow = rows[size_t(v - ya)];
        // Rows that map outside the source are left untouched.
        if (srcRow < 0)
            continue;
        uint8_t* drow = out.Row(v);
        const uint8_t* srow = src.Row(srcRow);
        ForClippedSpans(dst, v, xa, xb, [&](int x0, int x1) {
            const int* c = cols.data() + (x0 - xa);
            uint8_t* d = drow + 3 * size_t(x0);
            // With w == sw (and sw > 0), MapAxis gives srcStart + i, so the columns inside the
            // source form one run with -1 entries only at its ends, copied with one memcpy.
            if (plainRows) {
                // The columns inside the source are consecutive.
                while (x0 < x1 && *c < 0)
                    ++x0, ++c, d += 3;
                int n = 0;
                while (x0 + n < x1 && c[n] >= 0)
                    ++n;
                if (n > 0)
                    std::memcpy(d, srow + 3 * size_t(*c), 3 * size_t(n));
                return;
            }
            for (int k = x0; k < x1; ++k, ++c, d += 3) {
                if (*c >= 0)
                    std::memcpy(d, srow + 3 * size_t(*c), 3);  // distinct images: two moves, not three
            }
        });
    }
}

void FillRect(MemoryDC& dst, const RasterRect& rect, ColorRef color)
{
    Dib24& out = dst.Image();
    if (out.IsNull())
        return;
    // The corners may come in either order; right and bottom are exclusive, and the result is held
    // to the image.
    const int l = std::max(std::min(rect.left, rect.right), 0);
    const int r = std::min(std::max(rect.left, rect.right), out.Width());
    int t = std::max(std::min(rect.top, rect.bottom), 0);
    int b = std::min(std::max(rect.top, rect.bottom), out.Height());
    ClipRows(dst, t, b);
    // Pixels are stored blue, green, red.
    const uint8_t px[3] = {ColorBlue(color), ColorGreen(color), ColorRed(color)};
    for (int v = t; v < b; ++v) {
        uint8_t* row = out.Row(v);
        ForClippedSpans(dst, v, l, r, [&](int x0, int x1) {
            for (int k = x0; k < x1; ++k)
                std::memcpy(row + 3 * size_t(k), px, 3);
        });
    }
}

ColorRef GetPixel(const MemoryDC& dc, int x, int y)
{
    const Dib24& img = dc.Image();
    if (x < 0 || y < 0 || x >= img.Width() || y >= img.Height())
        return 0xFFFFFFFFu;
    return img.Pixel(x, y);
}

} // namespace kv
