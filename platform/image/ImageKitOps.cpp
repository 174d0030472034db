// ImageKit's colour and geometry operations: grey test, colour depth,
// thumbnail canvas, flip, mirror and the quarter turns.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/image/BoxFit.h"
#include "platform/image/ImageKit.h"

namespace kv {

// Every entry below the palette size must equal (i, i, i); a 24-bit picture or one with an empty
// palette is not grey.
bool ImageKit::IsGrayScale() const
{
    if (!IsValid() || bpp_ != 8 || paletteSize_ == 0)
        return false;
    for (int i = 0; i < paletteSize_; ++i) {
        const Rgb& c = palette_[i];
        if (c.r != i || c.g != i || c.b != i)
            return false;
    }
    return true;
}

bool ImageKit::IncreaseBpp(int bpp)
{
    if (!IsValid())
        return Fail("no picture");
    // Asking for the current depth or less succeeds unchanged; from 8 bits, only 24 is accepted.
    if (bpp <= bpp_)
        return true;  // never lowers the depth
    if (bpp != 24)
        return false;
    ImageKit wide;
    if (!wide.Create(width_, height_, 24)) {
        error_ = wide.GetLastError();
        return false;
    }
    // Each index is expanded through the palette into BGR. The alpha plane is kept, because pixel
    // positions do not change.
    for (int y = 0; y < height_; ++y) {
        const uint8_t* in = Row(y);
        uint8_t* out = wide.Row(y);
        for (int x = 0; x < width_; ++x) {
            const Rgb& c = palette_[in[x]];
            out[x * 3] = c.b;
            out[x * 3 + 1] = c.g;
            out[x * 3 + 2] = c.r;
        }
    }
    // Only the pixel buffer and its stride are taken from the temporary. The palette array keeps
    // its colours, but its size becomes 0.
    pixels_ = std::move(wide.pixels_);
    stride_ = wide.stride_;
    bpp_ = 24;
    paletteSize_ = 0;
    return true;
}

bool ImageKit::Thumbnail(int boxWidth, int boxHeight, Rgb canvas, ImageKit* out)
{
    if (!IsValid())
        return Fail("no picture");
    if (boxWidth <= 0 || boxHeight <= 0)
        return false;
    ImageKit small;
    // When FitIntoBox reports no shrink, the picture is copied unscaled and only centred.
    const BoxFit fit = FitIntoBox(width_, height_, boxWidth, boxHeight);
    if (fit.shrink) {
        if (!Resample(fit.width, fit.height, &small))
            return false;
    } else {
        small = *this;
    }
    ImageKit result;
    if (!result.Create(boxWidth, boxHeight, small.bpp_)) {
        error_ = result.GetLastError();
        return false;
    }
    result.palette_ = small.palette_;
    result.paletteSize_ = small.paletteSize_;
    // An index picture cannot hold any colour, so the canvas is filled with the palette entry
    // nearest the requested colour.
    if (result.bpp_ == 8) {
        const uint8_t index = static_cast<uint8_t>(small.NearestIndex(canvas));
        for (int y = 0; y < boxHeight; ++y)
            std::memset(result.Row(y), index, boxWidth);
    } else {
        for (int y = 0; y < boxHeight; ++y)
            for (int x = 0; x < boxWidth; ++x)
                result.SetPixelColor(x, y, canvas);
    }
    // When the source has alpha, the whole canvas gets an opaque plane, so the border around the
    // picture is opaque.
    if (small.alpha_ && !result.AlphaCreate())
        return false;
    // Centring example: a 100x60 picture in a 128x128 box lands at left 14, top 34.
    const int left = (boxWidth - small.width_) / 2;
    const int top = (boxHeight - small.height_) / 2;
    const size_t rowBytes = static_cast<size_t>(small.width_) * (small.bpp_ / 8);
    for (int y = 0; y < small.height_; ++y) {
        std::memcpy(result.Row(top + y) + static_cast<size_t>(left) * (small.bpp_ / 8), small.Row(y), rowBytes);
        if (small.alpha_)
            std::memcpy(result.AlphaRow(top + y) + left, small.AlphaRow(y), small.width_);
    }
    return TakeResult(std::move(result), out);
}

bool ImageKit::Flip()
{
    if (!IsValid())
        return false;
    // For an odd height the middle row stays in place. Whole strides are swapped, padding
    // included.
    std::vector<uint8_t> tmp(stride_);
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = Row(y);
        uint8_t* b = Row(height_ - 1 - y);
        std::memcpy(tmp.data(), a, stride_);
        std::memcpy(a, b, stride_);
        std::memcpy(b, tmp.data(), stride_);
        if (alpha_)
            std::swap_ranges(AlphaRow(y), AlphaRow(y) + width_, AlphaRow(height_ - 1 - y));
    }
    return true;
}

bool ImageKit::Mirror()
{
    if (!IsValid())
        return false;
    const int bytes = bpp_ / 8;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = Row(y);
        // Swaps whole pixels of bpp/8 bytes, so each BGR triple keeps its byte order.
        for (int l = 0, r = width_ - 1; l < r; ++l, --r)
            std::swap_ranges(row + l * bytes, row + (l + 1) * bytes, row + r * bytes);
        if (alpha_)
            std::reverse(AlphaRow(y), AlphaRow(y) + width_);
    }
    return true;
}

namespace {

// dst(x', y') of the turned picture from src(x, y): for a left turn the
// source column x becomes row w-1-x; for a right turn source row y becomes
// column h-1-y.
template <typename Pixel>
void Turn(const ImageKit& src, bool left, Pixel copy)
{
    const int w = src.GetWidth(), h = src.GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Example for w 3, h 2: a left turn moves source (0, 0) to (0, 2), and a right turn
            // moves it to (1, 0).
            const int nx = left ? y : h - 1 - y;
            const int ny = left ? w - 1 - x : x;
            copy(x, y, nx, ny);
        }
}

} // namespace

static bool TurnImage(ImageKit& self, bool left)
{
    if (!self.IsValid())
        return false;
    ImageKit turned;
    // Width and height swap; the source size is swapped below as well.
    if (!turned.Create(self.GetHeight(), self.GetWidth(), self.GetBpp()))
        return false;
    const int bytes = self.GetBpp() / 8;
    Turn(self, left, [&](int x, int y, int nx, int ny) {
        std::memcpy(turned.Row(ny) + nx * bytes, self.Row(y) + x * bytes, bytes);
    });
    if (self.HasAlpha()) {
        if (!turned.AlphaCreate())
            return false;
        Turn(self, left, [&](int x, int y, int nx, int ny) { turned.AlphaRow(ny)[nx] = self.AlphaRow(y)[x]; });
    }
    // Colours are set before SetPaletteSize because that call zeroes entries past the size. It
    // trims the grey palette that Create gave an 8-bit canvas to the source's size.
    for (int i = 0; i < self.GetPaletteSize(); ++i)
        turned.SetPaletteColor(i, self.GetPalette()[i]);
    turned.SetPaletteSize(self.GetPaletteSize());
    turned.SetType(self.GetType());
    turned.SetNumFrames(self.GetNumFrames());
    turned.SetSourceSize(self.SourceHeight(), self.SourceWidth());
    turned.SetJpegQuality(self.GetJpegQuality());
    // Moving the turned picture in also replaces the last error message with its empty one.
    self = std::move(turned);
    return true;
}

bool ImageKit::RotateLeft()
{
    return TurnImage(*this, true);
}

bool ImageKit::RotateRight()
{
    return TurnImage(*this, false);
}

} // namespace kv
