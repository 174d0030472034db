#pragma once
// The GDI drawing calls of the transition engine, on memory device contexts:
// BitBlt and StretchBlt with SRCCOPY, FillRect with a solid colour, GetPixel.
// Every call draws only where the destination pixel lies inside the
// destination image and its clip, and the source pixel inside the source
// image; anything else (null images, far-away rectangles) draws nothing.
#include "platform/raster/MemoryDC.h"

namespace kv {

// Copies the w x h rectangle at (sx, sy) of the source to (x, y). w or h <= 0
// draws nothing. Source and destination are different images.
void BitBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy);
// The same, drawing only destination rows firstRow to lastRow - 1: callers
// that split a large blit over threads give each thread its own rows.
void BitBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy, int firstRow,
            int lastRow);
inline void BitBlt(MemoryDC& dst, int x, int y, int w, int h, const MemoryDC& src, int sx, int sy)
{
    BitBlt(dst, x, y, w, h, src.Image(), sx, sy);
}

// Maps the source rectangle (sx, sy, sw, sh) onto the destination rectangle
// (x, y, w, h), nearest pixel (COLORONCOLOR). sw or sh <= 0, or w or h == 0,
// draws nothing. A negative w mirrors: the covered columns are x + w + 1 to x
// and the source's first column lands at x (the Windows rule); the same for h.
// Destination offset i (counted from the end the source starts at) shows the
// source column sx + floor((2i + 1) * sw / (2 * |w|)), the column under the
// centre of the destination pixel; so an unscaled stretch equals BitBlt.
void StretchBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy, int sw,
                int sh);
// The same, drawing only destination rows firstRow to lastRow - 1.
void StretchBlt(MemoryDC& dst, int x, int y, int w, int h, const Dib24& src, int sx, int sy, int sw,
                int sh, int firstRow, int lastRow);
inline void StretchBlt(MemoryDC& dst, int x, int y, int w, int h, const MemoryDC& src, int sx, int sy,
                       int sw, int sh)
{
    StretchBlt(dst, x, y, w, h, src.Image(), sx, sy, sw, sh);
}

// Fills the rectangle (normalised) with the colour, within the clip.
void FillRect(MemoryDC& dst, const RasterRect& rect, ColorRef color);

// The colour of pixel (x, y); 0xFFFFFFFF (CLR_INVALID) outside the image.
ColorRef GetPixel(const MemoryDC& dc, int x, int y);

} // namespace kv
