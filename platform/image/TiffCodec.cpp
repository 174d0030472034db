// TIFF through libtiff, from and to memory: the first directory read as RGBA
// (any photometric and compression libtiff knows), written as LZW-compressed
// RGB, grey or palette. libtiff's messages are kept, never printed.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

// One object serves both directions. data is set for reading and out for writing, and the other
// stays null. size is the readable length, or while writing the current length of out. pos is the
// cursor shared by reading, writing and seeking. error keeps the first message libtiff reports.
struct TiffMemory {
    const uint8_t* data = nullptr;  // reading
    std::string* out = nullptr;     // writing
    uint64_t size = 0;
    uint64_t pos = 0;
    std::string error;
};

// Only the first message is kept, because a later message is often a consequence of the first. It
// is formatted into 512 bytes, so a longer message is cut short, and it is prefixed with the
// module name, or "TIFF" when there is none.
int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* m = static_cast<TiffMemory*>(user);
    if (m && m->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        m->error = std::string(module ? module : "TIFF") + ": " + text;
    }
    return 1;  // handled: nothing reaches stderr
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Copies at most what remains after pos. For example, with size 100, pos 90 and n 16, it copies 10
// bytes and returns 10. At the end of the data, or when writing, it returns 0.
tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (m->data == nullptr || n < 0 || m->pos >= m->size)
        return 0;
    const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, static_cast<size_t>(k));
    m->pos += k;
    return static_cast<tsize_t>(k);
}

// Writes at pos and grows out only when the write ends past its current length. After a backward
// seek, bytes are overwritten in place. A gap left by seeking past the end is zero-filled by the
// resize. Output past twice kMaxImageBytes is refused with -1.
tsize_t WriteProc(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    if (m->out == nullptr || n < 0)
        return -1;
    const uint64_t end = m->pos + static_cast<uint64_t>(n);
    if (end > kMaxImageBytes * 2)
        return -1;
    if (end > m->out->size())
        m->out->resize(static_cast<size_t>(end));
    std::memcpy(m->out->data() + m->pos, buf, static_cast<size_t>(n));
    m->pos = end;
    m->size = m->out->size();
    return n;
}

// Any whence other than SEEK_CUR or SEEK_END counts from 0. A position past the data is accepted,
// and ReadProc then returns 0 there. Positions beyond twice kMaxImageBytes fail.
toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    const uint64_t target = base + off;
    if (target > (kMaxImageBytes * 2))
        return static_cast<toff_t>(-1);
    m->pos = target;
    return target;
}

// The buffers belong to the caller, so closing frees nothing. MapProc returning 0 tells libtiff
// that no mapping is available, so every read goes through ReadProc.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Caps any single libtiff allocation at kMaxImageBytes and sends both errors and warnings to the
// handlers above, with m as their user pointer. Returns null when the options cannot be allocated
// or the open fails.
TIFF* OpenTiff(TiffMemory& m, const char* mode)
{
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (opts == nullptr)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxImageBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnTiffError, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnTiffWarning, &m);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &m, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

// Decodes the directory the handle is on, which right after opening is the first one. The size is
// checked before the raster is allocated, and TIFFRGBAImageOK rejects layouts the RGBA reader
// cannot handle, with libtiff's reason.
bool DecodeDirectory(TIFF* tif, TiffMemory& m, ImageKit& image)
{
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return image.Fail("TIFF: size missing");
    // The RGBA raster (4 bytes) plus the picture and its alpha plane.
    if (!ImageSizeAllowed(w, h, 4 + 4))
        return image.Fail("picture too large");
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return image.Fail(std::string("TIFF: ") + message);
    uint16_t photometric = PHOTOMETRIC_RGB, samples = 1, extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);

    std::vector<uint32_t> raster;
    try {
        // Holds one 32-bit RGBA value per pixel, for example 4 MB for a 1000 x 1000 picture.
        raster.resize(static_cast<size_t>(w) * h);
    } catch (const std::bad_alloc&) {
        return image.Fail("out of memory");
    }
    // Rows come out top first whatever orientation the file declares. The final 1 makes reading
    // stop at the first error.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1))
        return image.Fail(m.error.empty() ? "TIFF: broken data" : m.error);

    // A picture counts as grey only with exactly one sample and no extra samples. The raster
    // already holds displayed colours, with MINISWHITE inverted, so the red channel is the grey
    // level.
    const bool gray = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                      samples - extraCount == 1 && extraCount == 0;
    if (!image.Create(static_cast<int>(w), static_cast<int>(h), gray ? 8 : 24))
        return false;
    // Any extra sample makes an alpha plane. The plane is deleted again after the loop when every
    // value is 255.
    bool anyAlpha = false;
    if (extraCount > 0 && !image.AlphaCreate())
        return image.Fail("out of memory");
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* in = &raster[static_cast<size_t>(y) * w];
        uint8_t* out = image.Row(static_cast<int>(y));
        uint8_t* a = extraCount > 0 ? image.AlphaRow(static_cast<int>(y)) : nullptr;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = in[x];
            if (gray) {
                out[x] = static_cast<uint8_t>(TIFFGetR(p));
                continue;
            }
            out[x * 3] = static_cast<uint8_t>(TIFFGetB(p));
            out[x * 3 + 1] = static_cast<uint8_t>(TIFFGetG(p));
            out[x * 3 + 2] = static_cast<uint8_t>(TIFFGetR(p));
            if (a) {
                a[x] = static_cast<uint8_t>(TIFFGetA(p));
                anyAlpha |= a[x] != 255;
            }
        }
    }
    if (!anyAlpha)
        image.AlphaDelete();
    return true;
}

} // namespace

bool DecodeTiff(const uint8_t* data, size_t size, ImageKit& image)
{
    TiffMemory m;
    m.data = data;
    m.size = size;
    TIFF* tif = OpenTiff(m, "rm");
    if (tif == nullptr)
        return image.Fail(m.error.empty() ? "not a TIFF file" : m.error);
    const bool ok = DecodeDirectory(tif, m, image);
    // Only the first directory is read, so a successful decode always reports one frame.
    int frames = ok ? 1 : 0;
    TIFFClose(tif);
    if (ok)
        image.SetNumFrames(frames);
    return ok;
}

bool EncodeTiff(const ImageKit& image, std::string& out, std::string& error)
{
    if (!image.IsValid()) {
        error = "no picture";
        return false;
    }
    TiffMemory m;
    m.out = &out;
    TIFF* tif = OpenTiff(m, "w");
    if (tif == nullptr) {
        error = m.error.empty() ? "TIFF: can't write" : m.error;
        return false;
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    // Grey needs a greyscale picture with 256 palette entries. Any other 8-bit picture without
    // alpha is written with a palette. Everything else becomes RGB composited over
    // kFlattenBackground, so alpha is never stored.
    const bool gray = image.IsGrayScale() && image.GetPaletteSize() == 256 && !image.HasAlpha();
    const bool palette = !gray && image.GetBpp() == 8 && !image.HasAlpha();
    const uint16_t samples = gray || palette ? 1 : 3;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 gray ? PHOTOMETRIC_MINISBLACK : palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint16_t> map(256 * 3, 0);
    if (palette) {
        for (int i = 0; i < 256; ++i) {
            const Rgb& c = image.GetPalette()[i];
            // The colour map holds 16-bit values, and multiplying by 257 maps 0..255 onto
            // 0..65535. For example, 128 becomes 32896 and 255 becomes 65535.
            map[i] = static_cast<uint16_t>(c.r * 257);
            map[256 + i] = static_cast<uint16_t>(c.g * 257);
            map[512 + i] = static_cast<uint16_t>(c.b * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // One row of w * 3 bytes is big enough for either one or three samples per pixel.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    bool ok = true;
    for (int y = 0; ok && y < h; ++y) {
        if (samples == 1) {
            std::memcpy(row.data(), image.Row(y), static_cast<size_t>(w));
        } else {
            image.CompositeRow(y, row.data(), kFlattenBackground);
            for (int x = 0; x < w; ++x)
                std::swap(row[x * 3], row[x * 3 + 2]);  // BGR -> RGB
        }
        // Scanlines go out in order, one per row, and the loop stops at the first failed write.
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) {
        // On failure the partial output is dropped, so out holds nothing.
        out.clear();
        error = m.error.empty() ? "TIFF: can't write" : m.error;
    }
    return ok;
}

} // namespace kv
