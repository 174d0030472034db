#pragma once
// A 24-bit bottom-up device-independent bitmap held in memory: the pixel
// format of the transition engine's images.
//
// Rows are `Stride()` bytes apart, the width times 3 padded to a multiple of 4;
// memory row 0 is the picture's BOTTOM row, and each pixel is the bytes blue,
// green, red. Padding bytes stay zero so that the raw buffer of two equal
// images is equal. A 0 x 0 image is the "null image": blits from or to it
// draw nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/RasterTypes.h"

namespace kv {

class Dib24 {
public:
    Dib24() = default;
    // A zeroed (black) image; negative sizes give the null image.
    Dib24(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    bool IsNull() const { return width_ <= 0 || height_ <= 0; }

    static int StrideFor(int width) { return (3 * width + 3) & ~3; }

    // The whole buffer, bottom row first.
    uint8_t* Bits() { return bits_.data(); }
    const uint8_t* Bits() const { return bits_.data(); }
    size_t ByteSize() const { return bits_.size(); }

    // First pixel of picture row y (y = 0 is the top row).
    uint8_t* Row(int y) { return bits_.data() + size_t(height_ - 1 - y) * size_t(stride_); }
    const uint8_t* Row(int y) const { return bits_.data() + size_t(height_ - 1 - y) * size_t(stride_); }

    // Colour of pixel (x, y) as 0x00BBGGRR; 0 outside the image.
    ColorRef Pixel(int x, int y) const;
    void SetPixel(int x, int y, ColorRef c);

    bool operator==(const Dib24& other) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::vector<uint8_t> bits_;
};

} // namespace kv
