#pragma once
// Limits every decoder checks against the sizes a file declares, before it
// allocates anything for the pixels: a small hostile file cannot make us
// reserve gigabytes (a decompression bomb).
#include <cstdint>

namespace kv {

constexpr uint64_t kMaxImageSide = 30000;           // pixels, either side
constexpr uint64_t kMaxImageBytes = 512ull << 20;   // decoded pixels, all planes

// True when a picture of width x height with bytesPerPixel bytes for each
// pixel (all planes and work buffers counted) stays within the limits.
// A width or height of 0 is not a picture.
inline bool ImageSizeAllowed(uint64_t width, uint64_t height, uint64_t bytesPerPixel)
{
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    return width * height * bytesPerPixel <= kMaxImageBytes;  // 30000^2 * 8 fits in 64 bits
}

} // namespace kv
