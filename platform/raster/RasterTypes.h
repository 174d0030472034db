#pragma once
// Plain value types of the raster layer: integer rectangles and points in the
// Windows convention (right and bottom exclusive, y downwards), colours as
// 0x00BBGGRR, and the Windows MulDiv.
//
// Integer division in this layer and in the effects is C++'s '/', which
// truncates towards zero also for negative operands ((800 - 933) / 2 == -66),
// exactly as the C code the frames are defined by.
#include <cstdint>

namespace kv {

struct RasterRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const RasterRect&) const = default;
};

struct RasterPoint {
    int x = 0;
    int y = 0;
    bool operator==(const RasterPoint&) const = default;
};

// A colour 0x00BBGGRR: red in the low byte. In a 24-bit image the same colour
// is stored as the bytes B, G, R.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b)
{
    return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}
constexpr uint8_t ColorRed(ColorRef c) { return uint8_t(c & 0xFF); }
constexpr uint8_t ColorGreen(ColorRef c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t ColorBlue(ColorRef c) { return uint8_t((c >> 16) & 0xFF); }

// a * b / c in 64 bits, rounded to the nearest integer with halves away from
// zero; -1 when c is 0 or the result does not fit an int (the Windows MulDiv).
int MulDiv(int a, int b, int c);

// The intersection of two rectangles; empty (all zero) when they do not meet,
// like IntersectRect.
RasterRect IntersectRasterRect(const RasterRect& a, const RasterRect& b);

} // namespace kv
