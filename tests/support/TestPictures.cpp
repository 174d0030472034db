/*
 * Builds small deterministic pictures with kv::ImageKit, pixel by pixel, for codec and thumbnail
 * tests. Encodes a picture to bytes, and measures the largest per-channel difference between two
 * pictures so that a lossy round trip can be checked against a tolerance.
 */
#include "tests/support/TestPictures.h"

#include <random>

#include <algorithm>
#include <cstdlib>

namespace kvtest {

kv::ImageKit MakeColorPicture(int width, int height)
{
    kv::ImageKit img;
    img.Create(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.SetPixelColor(x, y, kv::Rgb{uint8_t(x * 7), uint8_t(y * 11), uint8_t(x * y)});
    return img;
}

kv::ImageKit MakeNoisyPicture(int width, int height, unsigned seed)
{
    kv::ImageKit img;
    img.Create(width, height, 24);
    // mt19937 is fully specified by the standard, so a seed gives the same picture on every
    // platform; each channel keeps the low 8 bits of its own draw.
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.SetPixelColor(x, y, kv::Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    return img;
}

kv::ImageKit MakePalettePicture(int width, int height, int colors)
{
    kv::ImageKit img;
    img.Create(width, height, 8);
    img.SetPaletteSize(colors);
    for (int i = 0; i < colors; ++i)
        img.SetPaletteColor(i, kv::Rgb{uint8_t(i * 37), uint8_t(255 - i * 19), uint8_t(i * 71 + 5)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.SetPixelIndex(x, y, uint8_t((x + 2 * y) % colors));
    return img;
}

kv::ImageKit MakeGrayPicture(int width, int height)
{
    kv::ImageKit img;
    img.Create(width, height, 8);
    img.SetGrayPalette();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.SetPixelIndex(x, y, uint8_t((x * 13 + y * 29) % 256));
    return img;
}

std::string EncodePicture(const kv::ImageKit& image, int format)
{
    std::string out;
    // The result is whatever Encode leaves in out.
    image.Encode(format, out);
    return out;
}

int MaxPixelDifference(const kv::ImageKit& a, const kv::ImageKit& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            const kv::Rgb p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
            // Comparing through GetPixelColor lets palette and 24-bit pictures be compared; the
            // channels are promoted to int, so the differences can go negative before abs.
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return worst;
}

} // namespace kvtest
