/*
 * Implements ImageKit's storage, copying, pixel access, loading and saving. Create is where the
 * pixel buffer is sized and allocated, after the ImageLimits check. Fail and ReleaseImage empty
 * the picture but keep the format, the quality and the message. Load reads the bytes, then
 * LoadFrom tries the requested format and the detected format through DecodeAs, which dispatches
 * to the per-format decoders. Encode dispatches to the encoders and records failures in the
 * mutable error string, so the const Save can report them.
 */
#include "platform/image/ImageKit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/file/CoreFile.h"
#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

// A picture file larger than this cannot decode within the pixel limit.
constexpr size_t kMaxFileBytes = 1ull << 30;

// Returns null instead of throwing when the allocation fails, so Create and AlphaCreate can report
// it; the bytes are left uninitialised.
std::unique_ptr<uint8_t[]> AllocateBytes(size_t n)
{
    try {
        return std::make_unique_for_overwrite<uint8_t[]>(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

ImageKit::ImageKit(const ImageKit& other)
{
    *this = other;
}

ImageKit& ImageKit::operator=(const ImageKit& other)
{
    if (this == &other)
        return *this;
    Destroy();
    // Create installs a grey palette for 8-bit pictures, and the palette copy below overwrites it,
    // so that copy must stay after Create. An invalid source leaves this picture empty but still
    // passes on its palette, format and message. If the alpha allocation fails, the copy simply
    // has no alpha plane.
    if (other.IsValid() && Create(other.width_, other.height_, other.bpp_)) {
        // Uses this picture's stride, which equals the source's because both come from Create with
        // the same width and depth.
        std::memcpy(pixels_.get(), other.pixels_.get(), stride_ * height_);
        if (other.alpha_ && AlphaCreate())
            std::memcpy(alpha_.get(), other.alpha_.get(), static_cast<size_t>(width_) * height_);
    }
    palette_ = other.palette_;
    paletteSize_ = other.paletteSize_;
    sourceWidth_ = other.sourceWidth_;
    sourceHeight_ = other.sourceHeight_;
    type_ = other.type_;
    frames_ = other.frames_;
    jpegQuality_ = other.jpegQuality_;
    error_ = other.error_;
    return *this;
}

ImageKit::ImageKit(ImageKit&& other) noexcept
{
    *this = std::move(other);
}

ImageKit& ImageKit::operator=(ImageKit&& other) noexcept
{
    if (this == &other)
        return *this;
    // The source is left with no buffers, zero sizes and an unknown format; its palette array and
    // quality are left as they were.
    pixels_ = std::move(other.pixels_);
    alpha_ = std::move(other.alpha_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    bpp_ = std::exchange(other.bpp_, 0);
    stride_ = std::exchange(other.stride_, 0);
    sourceWidth_ = std::exchange(other.sourceWidth_, 0);
    sourceHeight_ = std::exchange(other.sourceHeight_, 0);
    palette_ = other.palette_;
    paletteSize_ = std::exchange(other.paletteSize_, 0);
    type_ = std::exchange(other.type_, ImageFormatUnknown);
    frames_ = std::exchange(other.frames_, 0);
    jpegQuality_ = other.jpegQuality_;
    error_ = std::move(other.error_);
    return *this;
}

bool ImageKit::Create(int width, int height, int bpp)
{
    Destroy();
    if (bpp != 8 && bpp != 24)
        return Fail("unsupported colour depth");
    if (width <= 0 || height <= 0)
        return Fail("empty picture");
    // Rows padded to 4 bytes; the limit counts the padding and an alpha plane.
    const uint64_t stride = (static_cast<uint64_t>(width) * (bpp / 8) + 3) & ~uint64_t{3};
    // Example: width 5 at 24 bits is 15 bytes, rounded up to a stride of 16. ImageSizeAllowed is
    // charged one extra byte per pixel for a possible alpha plane, so a 24-bit picture counts 4
    // bytes per pixel. The second test also counts the row padding.
    if (!ImageSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height), bpp / 8 + 1) ||
        stride * static_cast<uint64_t>(height) > kMaxImageBytes)
        return Fail("picture too large");
    pixels_ = AllocateBytes(static_cast<size_t>(stride * height));
    if (!pixels_)
        return Fail("out of memory");
    width_ = width;
    height_ = height;
    bpp_ = bpp;
    stride_ = static_cast<size_t>(stride);
    sourceWidth_ = width;
    sourceHeight_ = height;
    paletteSize_ = 0;
    // Every entry is cleared, so a 24-bit picture starts with an empty palette and an 8-bit one
    // then gets the grey palette.
    palette_.fill(Rgb{});
    if (bpp == 8)
        SetGrayPalette();
    error_.clear();
    return true;
}

void ImageKit::ReleaseImage()
{
    // The palette array itself is not cleared; only its size drops to 0.
    pixels_.reset();
    alpha_.reset();
    width_ = height_ = bpp_ = 0;
    stride_ = 0;
    sourceWidth_ = sourceHeight_ = 0;
    paletteSize_ = 0;
    frames_ = 0;
}

void ImageKit::Destroy()
{
    ReleaseImage();
    type_ = ImageFormatUnknown;
}

bool ImageKit::Fail(std::string message)
{
    error_ = std::move(message);
    ReleaseImage();
    return false;
}

bool ImageKit::TakeResult(ImageKit&& result, ImageKit* out)
{
    // The result came from Create, which set its source size to its own size and cleared its
    // format. These copies restore the file's values, so a resized or centred picture still
    // reports them.
    result.type_ = type_;
    result.frames_ = frames_;
    result.jpegQuality_ = jpegQuality_;
    result.sourceWidth_ = sourceWidth_;
    result.sourceHeight_ = sourceHeight_;
    if (out)
        *out = std::move(result);
    else
        *this = std::move(result);
    return true;
}

void ImageKit::SetPaletteSize(int size)
{
    // Entries past the new size are zeroed. For example, SetPaletteSize(2) after a 16-colour
    // palette leaves entries 2 to 255 black.
    paletteSize_ = std::clamp(size, 0, 256);
    for (int i = paletteSize_; i < 256; ++i)
        palette_[i] = Rgb{};
}

void ImageKit::SetPaletteColor(int index, Rgb color)
{
    if (index >= 0 && index < 256)
        palette_[index] = color;
}

void ImageKit::SetGrayPalette()
{
    for (int i = 0; i < 256; ++i)
        palette_[i] = Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
    paletteSize_ = 256;
}

int ImageKit::NearestIndex(Rgb color) const
{
    // Uses squared RGB distance. The strict comparison keeps the lowest index on ties, and an
    // empty palette yields 0.
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < paletteSize_; ++i) {
        const long dr = palette_[i].r - color.r, dg = palette_[i].g - color.g, db = palette_[i].b - color.b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool ImageKit::AlphaCreate()
{
    if (!IsValid())
        return false;
    if (!alpha_) {
        alpha_ = AllocateBytes(static_cast<size_t>(width_) * height_);
        if (!alpha_)
            return false;
    }
    // An existing plane is also reset to opaque, so calling this on a picture that already has
    // alpha discards its values.
    std::memset(alpha_.get(), 255, static_cast<size_t>(width_) * height_);
    return true;
}

Rgb ImageKit::GetPixelColor(int x, int y) const
{
    if (!IsValid() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return Rgb{};
    const uint8_t* row = Row(y);
    if (bpp_ == 8)
        return palette_[row[x]];
    // 24-bit rows store each pixel as blue, green, red.
    return Rgb{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
}

void ImageKit::SetPixelColor(int x, int y, Rgb color)
{
    if (!IsValid() || bpp_ != 24 || x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* p = Row(y) + x * 3;
    p[0] = color.b;
    p[1] = color.g;
    p[2] = color.r;
}

void ImageKit::CompositeRow(int y, uint8_t* bgr, Rgb background) const
{
    const uint8_t* row = Row(y);
    if (bpp_ == 8) {
        for (int x = 0; x < width_; ++x) {
            const Rgb& c = palette_[row[x]];
            bgr[x * 3] = c.b;
            bgr[x * 3 + 1] = c.g;
            bgr[x * 3 + 2] = c.r;
        }
    } else {
        // The caller's buffer must hold width*3 bytes; the row padding is not copied.
        std::memcpy(bgr, row, static_cast<size_t>(width_) * 3);
    }
    if (!alpha_)
        return;
    const uint8_t* a = AlphaRow(y);
    const uint8_t bg[3] = {background.b, background.g, background.r};
    for (int x = 0; x < width_; ++x) {
        // Blends with rounding: colour 200 at alpha 128 over 255 gives (200*128 + 255*127 + 127) /
        // 255 = 227. Fully opaque pixels skip the arithmetic.
        const unsigned alpha = a[x];
        if (alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            uint8_t& v = bgr[x * 3 + c];
            v = static_cast<uint8_t>((v * alpha + bg[c] * (255 - alpha) + 127) / 255);
        }
    }
}

void ImageKit::SetJpegQuality(int quality)
{
    jpegQuality_ = std::clamp(quality, 1, 100);
}

bool ImageKit::Load(const std::string& path, int format, const ShrinkHint* hint)
{
    std::string bytes;
    FileError err = FileError::None;
    // Reads at most kMaxFileBytes. On failure the message follows the reported error, and a size
    // check tells an oversized file apart from other read failures.
    if (!ReadWholeFile(path, kMaxFileBytes, bytes, &err)) {
        Destroy();
        return Fail(err == FileError::NotFound ? "file not found"
                    : err == FileError::AccessDenied ? "access denied"
                    : FileSizeOf(path) > static_cast<int64_t>(kMaxFileBytes) ? "file too large"
                    : "can't read the file");
    }
    return LoadFrom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), format, hint);
}

bool ImageKit::LoadMemory(const void* data, size_t size, int format, const ShrinkHint* hint)
{
    return LoadFrom(static_cast<const uint8_t*>(data), size, format, hint);
}

bool ImageKit::LoadFrom(const uint8_t* data, size_t size, int format, const ShrinkHint* hint)
{
    Destroy();
    if (data == nullptr || size == 0)
        return Fail("no data");
    std::string firstError;
    // A requested format is tried first. If it fails, the detected format is tried unless it is
    // the same one, so a file given the wrong format id still loads.
    if (format != ImageFormatUnknown) {
        if (DecodeAs(format, data, size, hint))
            return true;
        firstError = error_;
    }
    const ImageFormat detected = DetectImageFormat(data, size);
    if (detected != ImageFormatUnknown && detected != format) {
        if (DecodeAs(detected, data, size, hint))
            return true;
        firstError = error_;  // the content's own format tells the real fault
    }
    // Reached only when no decoder succeeded. With neither a requested nor a detected format there
    // is no decoder message, hence the generic one.
    if (firstError.empty())
        firstError = "unknown picture format";
    return Fail(firstError);
}

bool ImageKit::DecodeAs(int format, const uint8_t* data, size_t size, const ShrinkHint* hint)
{
    // Decoders write into this picture, so it is emptied and its previous format cleared first.
    Destroy();
    bool ok = false;
    switch (format) {
    case ImageFormatJpg: ok = DecodeJpeg(data, size, *this, hint); break;
    case ImageFormatPng: ok = DecodePng(data, size, *this, hint); break;
    case ImageFormatGif: ok = DecodeGif(data, size, *this); break;
    case ImageFormatTif: ok = DecodeTiff(data, size, *this); break;
    case ImageFormatBmp: ok = DecodeBmp(data, size, *this); break;
    case ImageFormatPcx: ok = DecodePcx(data, size, *this); break;
    case ImageFormatJp2: ok = DecodeJp2(data, size, *this, false); break;
    case ImageFormatJ2k: ok = DecodeJp2(data, size, *this, true); break;
    default: return Fail("unknown picture format");
    }
    if (!ok)
        return false;
    type_ = format;
    // A decoder that counts no frames leaves 0, which is raised to 1 here.
    if (frames_ == 0)
        frames_ = 1;
    return true;
}

bool ImageKit::Encode(int format, std::string& out) const
{
    // out is cleared up front and again on failure, so a failed encode returns no partial bytes.
    out.clear();
    std::string error;
    if (!IsValid()) {
        error_ = "no picture";
        return false;
    }
    bool ok = false;
    switch (format) {
    case ImageFormatJpg: ok = EncodeJpeg(*this, jpegQuality_, out, error); break;
    case ImageFormatPng: ok = EncodePng(*this, out, error); break;
    case ImageFormatGif: ok = EncodeGif(*this, out, error); break;
    case ImageFormatTif: ok = EncodeTiff(*this, out, error); break;
    case ImageFormatBmp: ok = EncodeBmp(*this, out, error); break;
    case ImageFormatPcx: ok = EncodePcx(*this, out, error); break;
    case ImageFormatJp2: ok = EncodeJp2(*this, out, error, false); break;
    case ImageFormatJ2k: ok = EncodeJp2(*this, out, error, true); break;
    default: error = "unknown picture format"; break;
    }
    if (!ok) {
        out.clear();
        // An encoder that fails without a message gets a generic one; error_ is mutable, so this
        // const method can set it.
        error_ = error.empty() ? "can't encode the picture" : error;
    }
    return ok;
}

bool ImageKit::Save(const std::string& path, int format) const
{
    std::string bytes;
    if (!Encode(format, bytes))
        return false;
    // The picture is encoded fully in memory first, so an encode failure writes no file.
    if (!WriteFileAtomic(path, bytes)) {
        error_ = "can't write the file";
        return false;
    }
    return true;
}

} // namespace kv
