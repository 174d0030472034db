#pragma once
// Small pictures made in the tests, for the codec kit and the thumbnail maker.
#include <string>

#include "platform/image/ImageKit.h"

namespace kvtest {

// 24-bit picture whose every pixel differs: r = 7x, g = 11y, b = x*y (mod 256).
kv::ImageKit MakeColorPicture(int width, int height);
// 24-bit picture of random pixels (from `seed`): it compresses to little,
// so its files are large for its size.
kv::ImageKit MakeNoisyPicture(int width, int height, unsigned seed);
// 8-bit picture with a palette of `colors` distinct colours, index = (x + 2y) % colors.
kv::ImageKit MakePalettePicture(int width, int height, int colors);
// 8-bit grey picture, value = (x * 13 + y * 29) % 256.
kv::ImageKit MakeGrayPicture(int width, int height);
// A picture encoded in a format (empty on failure).
std::string EncodePicture(const kv::ImageKit& image, int format);
// Largest difference of any channel between two pictures of one size (-1 when
// the sizes differ).
int MaxPixelDifference(const kv::ImageKit& a, const kv::ImageKit& b);

} // namespace kvtest
