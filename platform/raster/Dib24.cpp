/*
 * Allocates a zeroed bottom-up pixel buffer and reads or writes single pixels, turning picture
 * coordinates into memory rows through Row().
 */
#include "platform/raster/Dib24.h"

namespace kv {

Dib24::Dib24(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    width_ = width;
    height_ = height;
    stride_ = StrideFor(width);
    // The buffer includes each row's padding: width 3 gives StrideFor(3) = (9 + 3) & ~3 = 12, so
    // height 2 takes 24 bytes.
    bits_.assign(size_t(stride_) * size_t(height_), 0);
}

ColorRef Dib24::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t* p = Row(y) + 3 * x;
    // ColorRef keeps red in the low byte, while memory holds blue, green, red, so p[2] is red.
    return MakeColorRef(p[2], p[1], p[0]);
}

void Dib24::SetPixel(int x, int y, ColorRef c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = Row(y) + 3 * x;
    p[0] = ColorBlue(c);
    p[1] = ColorGreen(c);
    p[2] = ColorRed(c);
}

} // namespace kv
