#pragma once
// The codec kit's picture: a plain pixel buffer with the load, save and
// transform operations the program uses. No Qt; core and download workers use
// it directly, and views convert it (platform/image/qt/ImageQt.h).
//
// Pixels are 24-bit BGR or 8-bit indices into a palette of up to 256 colours
// (grey pictures are 8-bit with the grey palette i -> (i, i, i)). Rows are
// stored top-down, each padded to a multiple of 4 bytes. An optional alpha
// plane holds one byte per pixel (255 opaque).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/ImageFormat.h"

namespace kv {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// Lets a decoder deliver a smaller picture when the caller only wants it
// fitted into a box (FitIntoBox): JPEG decodes at 1/2, 1/4 or 1/8 in the DCT,
// never below the fitted size. SourceWidth/SourceHeight keep the full size.
struct ShrinkHint {
    int boxWidth = 0;
    int boxHeight = 0;
};

class ImageKit {
public:
    ImageKit() = default;
    ImageKit(const ImageKit& other);
    ImageKit& operator=(const ImageKit& other);
    ImageKit(ImageKit&& other) noexcept;
    ImageKit& operator=(ImageKit&& other) noexcept;
    ~ImageKit() = default;

    // A new picture of the given size (contents undefined); bpp is 8 or 24.
    // Refused (false, the picture emptied) past the kit's size limits.
    bool Create(int width, int height, int bpp);
    void Destroy();

    bool IsValid() const { return pixels_ != nullptr; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetBpp() const { return bpp_; }
    size_t GetStride() const { return stride_; }
    // Size of the picture in its file; differs from the width and height only
    // after a load with a ShrinkHint.
    int SourceWidth() const { return sourceWidth_; }
    int SourceHeight() const { return sourceHeight_; }
    // Format of the last loaded file, frames it holds (GIF), and its error.
    int GetType() const { return type_; }
    int GetNumFrames() const { return frames_; }
    const std::string& GetLastError() const { return error_; }

    uint8_t* Row(int y) { return pixels_.get() + static_cast<size_t>(y) * stride_; }
    const uint8_t* Row(int y) const { return pixels_.get() + static_cast<size_t>(y) * stride_; }

    int GetPaletteSize() const { return paletteSize_; }
    const Rgb* GetPalette() const { return palette_.data(); }
    void SetPaletteSize(int size);  // 0..256; entries past it read as black
    void SetPaletteColor(int index, Rgb color);
    void SetGrayPalette();          // 256 entries i -> (i, i, i)
    int NearestIndex(Rgb color) const;

    bool HasAlpha() const { return alpha_ != nullptr; }
    bool AlphaCreate();             // fully opaque plane
    void AlphaDelete() { alpha_.reset(); }
    uint8_t* AlphaRow(int y) { return alpha_.get() + static_cast<size_t>(y) * width_; }
    const uint8_t* AlphaRow(int y) const { return alpha_.get() + static_cast<size_t>(y) * width_; }

    Rgb GetPixelColor(int x, int y) const;  // palette looked up; alpha ignored
    uint8_t GetPixelIndex(int x, int y) const { return bpp_ == 8 ? Row(y)[x] : 0; }
    void SetPixelColor(int x, int y, Rgb color);  // 24-bit pictures
    void SetPixelIndex(int x, int y, uint8_t index) { if (bpp_ == 8) Row(y)[x] = index; }
    // One row as BGR, with the alpha plane blended over the background.
    void CompositeRow(int y, uint8_t* bgr, Rgb background) const;

    // Loading. A format id that fails, or 0, makes the kit find the format
    // from the content and try that; GetType tells the format that loaded
    // (a caller that needs one format compares it). On failure the picture is
    // left empty and GetLastError tells why.
    bool Load(const std::string& path, int format = ImageFormatUnknown, const ShrinkHint* hint = nullptr);
    bool LoadMemory(const void* data, size_t size, int format = ImageFormatUnknown,
                    const ShrinkHint* hint = nullptr);

    // Saving: BMP, JPEG (at GetJpegQuality), PNG, TIFF, GIF (palette pictures
    // only), PCX and JPEG-2000. Alpha is blended over white where the format
    // keeps none. A file is written beside the target and renamed over it.
    bool Save(const std::string& path, int format) const;
    bool Encode(int format, std::string& out) const;
    void SetJpegQuality(int quality);
    int GetJpegQuality() const { return jpegQuality_; }

    // True only for a palette picture whose every entry i is (i, i, i).
    bool IsGrayScale() const;
    // Raises the colour depth to 24 bits; never lowers it.
    bool IncreaseBpp(int bpp);
    // Resamples to a new size: area averaging where it shrinks, bilinear where
    // it enlarges. A grey picture stays grey; other palette pictures become
    // 24-bit. Into `out` when given, else in place.
    bool Resample(int newWidth, int newHeight, ImageKit* out = nullptr);
    // Shrinks (FitIntoBox) when larger than the box, then centres the result
    // on a canvas of exactly the box size filled with `canvas` (a palette
    // picture fills with its nearest entry). Into `out` when given.
    bool Thumbnail(int boxWidth, int boxHeight, Rgb canvas, ImageKit* out = nullptr);
    bool Flip();         // top to bottom
    bool Mirror();       // left to right
    bool RotateLeft();   // 90 degrees counter-clockwise
    bool RotateRight();  // 90 degrees clockwise
    bool Copy(const ImageKit& src) { *this = src; return IsValid(); }

    // Used by the codecs: sets what GetLastError returns; returns false.
    bool Fail(std::string message);
    void SetSourceSize(int width, int height) { sourceWidth_ = width; sourceHeight_ = height; }
    void SetType(int type) { type_ = type; }
    void SetNumFrames(int frames) { frames_ = frames; }

private:
    // Drops the pixels, alpha, sizes, palette size and frame count (not the
    // format, the quality or the last error).
    void ReleaseImage();
    // Hands over the picture an operation built from this one: gives it this
    // one's format, frame count, quality and source size, then moves it into
    // out, or into this picture when out is null.
    bool TakeResult(ImageKit&& result, ImageKit* out);
    bool LoadFrom(const uint8_t* data, size_t size, int format, const ShrinkHint* hint);
    bool DecodeAs(int format, const uint8_t* data, size_t size, const ShrinkHint* hint);

    std::unique_ptr<uint8_t[]> pixels_;
    std::unique_ptr<uint8_t[]> alpha_;
    int width_ = 0;
    int height_ = 0;
    int bpp_ = 0;
    size_t stride_ = 0;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    std::array<Rgb, 256> palette_{};
    int paletteSize_ = 0;
    int type_ = ImageFormatUnknown;
    int frames_ = 0;
    int jpegQuality_ = 75;
    mutable std::string error_;  // set by the const encoders too
};

} // namespace kv
