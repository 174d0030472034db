// PNG through libpng. Errors longjmp back to the decode or encode call; the
// C++ buffers they need live in a state object outside that frame.
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/image/BoxFit.h"
#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

struct PngReadState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::string error;
    std::vector<uint8_t> work;      // BGRA rows of a picture with alpha; one row when shrinking
    std::vector<png_bytep> rows;
    std::vector<uint32_t> sums;     // one output row of block sums when shrinking
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* msg = static_cast<std::string*>(png_get_error_ptr(png));
    if (msg)
        *msg = message ? message : "PNG error";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* s = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (length > s->size - s->pos)
        png_error(png, "truncated PNG data");
    std::memcpy(out, s->data + s->pos, length);
    s->pos += length;
}

// The factor (1, 2, 4 or 8) by which a picture fitted into the hint's box can
// be shrunk while it is decoded: the largest that still covers the fitted size.
int ShrinkFactor(png_uint_32 w, png_uint_32 h, const ShrinkHint* hint)
{
    if (hint == nullptr)
        return 1;
    const BoxFit fit = FitIntoBox(static_cast<int>(w), static_cast<int>(h), hint->boxWidth, hint->boxHeight);
    if (!fit.shrink)
        return 1;
    int best = 1;
    for (int n : {2, 4, 8}) {
        if (w / static_cast<png_uint_32>(n) < static_cast<png_uint_32>(fit.width) ||
            h / static_cast<png_uint_32>(n) < static_cast<png_uint_32>(fit.height))
            break;
        best = n;
    }
    return best;
}

// Decodes row by row into one row buffer, each n x n block averaged into one
// pixel (the last blocks of a row or column over the pixels they have), so a
// thumbnail of a large picture never holds the picture whole. Palette rows
// become BGR; grey stays grey. `channels` is 1 (grey), 3 (BGR) or 0 (palette
// indices, `colors` holding `count` entries).
void DecodeShrunk(png_structp png, PngReadState& s, ImageKit& image, png_uint_32 w, png_uint_32 h, int n,
                  size_t rowBytes, int channels, png_const_colorp colors, int count)
{
    const size_t outChannels = channels == 1 ? 1 : 3;
    const size_t outW = static_cast<size_t>(image.GetWidth());
    s.work.assign(rowBytes, 0);
    s.sums.assign(outW * outChannels, 0);
    const png_uint_32 step = static_cast<png_uint_32>(n);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, s.work.data(), nullptr);
        const uint8_t* in = s.work.data();
        // Block by block along the row, each block's pixels summed at once.
        uint32_t* sum = s.sums.data();
        for (png_uint_32 x0 = 0; x0 < w; x0 += step, sum += outChannels) {
            const png_uint_32 x1 = std::min(w, x0 + step);
            if (channels == 0) {
                uint32_t b = 0, g = 0, r = 0;
                for (png_uint_32 x = x0; x < x1; ++x) {
                    const int index = in[x];
                    if (index < count) {
                        b += colors[index].blue;
                        g += colors[index].green;
                        r += colors[index].red;
                    }
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
            } else if (channels == 3) {
                uint32_t b = 0, g = 0, r = 0;
                for (const uint8_t* p = in + size_t(x0) * 3; p < in + size_t(x1) * 3; p += 3) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
            } else {
                uint32_t v = 0;
                for (png_uint_32 x = x0; x < x1; ++x)
                    v += in[x];
                sum[0] += v;
            }
        }
        if ((y + 1) % step != 0 && y + 1 != h)
            continue;
        const uint32_t blockRows = y % step + 1;
        uint8_t* out = image.Row(static_cast<int>(y / step));
        for (size_t ox = 0; ox < outW; ++ox) {
            const uint32_t blockCols = std::min<uint32_t>(step, w - static_cast<uint32_t>(ox) * step);
            const uint32_t pixels = blockRows * blockCols;
            for (size_t c = 0; c < outChannels; ++c) {
                uint32_t& sum = s.sums[ox * outChannels + c];
                out[ox * outChannels + c] = static_cast<uint8_t>((sum + pixels / 2) / pixels);
                sum = 0;
            }
        }
    }
}

bool DecodeBody(png_structp png, png_infop info, PngReadState& s, ImageKit& image, const ShrinkHint* hint)
{
    png_set_read_fn(png, &s, ReadFromMemory);
    // libpng's own limit only backs ours up; ours below gives the message.
    png_set_user_limits(png, 1000000, 1000000);
    // libpng allocates what an ancillary chunk claims before reading it, and
    // a chunk too large for the limit only earns a warning. The decoder uses
    // none of them but tRNS (at most 256 bytes): the others are skipped
    // unread, whatever length they claim.
    static const png_byte kSkipped[] = "bKGD\0cHRM\0cICP\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0mDCv\0oFFs\0pCAL\0"
                                       "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt\0acTL\0fcTL\0fdAT";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
    png_set_chunk_malloc_max(png, 64u << 10);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    // Palette and grey pictures stay 8-bit unless they carry transparency;
    // everything else becomes BGR, with an alpha plane when there is alpha.
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE && !trns;
    const bool gray = colorType == PNG_COLOR_TYPE_GRAY && !trns;
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    if (depth == 16)
        png_set_strip_16(png);
    if (palette) {
        png_set_packing(png);
    } else if (gray) {
        png_set_expand_gray_1_2_4_to_8(png);
    } else {
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
    const int passes = png_set_interlace_handling(png);
    (void)passes;
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);

    if (!ImageSizeAllowed(w, h, alpha ? 4 + 4 : 4))
        return image.Fail("picture too large");

    // Shrinking while decoding: pictures without alpha that are not interlaced.
    const int shrink =
        alpha || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ? 1 : ShrinkFactor(w, h, hint);
    if (shrink > 1) {
        png_colorp colors = nullptr;
        int count = 0;
        if (palette && png_get_PLTE(png, info, &colors, &count) != PNG_INFO_PLTE)
            return image.Fail("PNG palette missing");
        const png_uint_32 n = static_cast<png_uint_32>(shrink);
        if (!image.Create(static_cast<int>((w + n - 1) / n), static_cast<int>((h + n - 1) / n), gray ? 8 : 24))
            return false;
        image.SetSourceSize(static_cast<int>(w), static_cast<int>(h));
        const int channels = palette ? 0 : gray ? 1 : 3;
        if (rowBytes != static_cast<size_t>(w) * static_cast<size_t>(palette ? 1 : channels))
            return image.Fail("unexpected PNG layout");
        DecodeShrunk(png, s, image, w, h, shrink, rowBytes, channels, colors, count);
        png_read_end(png, nullptr);
        return true;
    }
    if (!image.Create(static_cast<int>(w), static_cast<int>(h), palette || gray ? 8 : 24))
        return false;
    if (palette) {
        png_colorp colors = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colors, &count) != PNG_INFO_PLTE)
            return image.Fail("PNG palette missing");
        image.SetPaletteSize(count);
        for (int i = 0; i < count; ++i)
            image.SetPaletteColor(i, Rgb{colors[i].red, colors[i].green, colors[i].blue});
    }
    s.rows.resize(h);
    if (alpha) {
        if (rowBytes != static_cast<size_t>(w) * 4)
            return image.Fail("unexpected PNG layout");
        s.work.resize(rowBytes * h);
        for (png_uint_32 y = 0; y < h; ++y)
            s.rows[y] = s.work.data() + rowBytes * y;
    } else {
        if (rowBytes > image.GetStride())
            return image.Fail("unexpected PNG layout");
        for (png_uint_32 y = 0; y < h; ++y)
            s.rows[y] = image.Row(static_cast<int>(y));
    }
    png_read_image(png, s.rows.data());
    png_read_end(png, nullptr);
    if (alpha) {
        if (!image.AlphaCreate())
            return image.Fail("out of memory");
        for (png_uint_32 y = 0; y < h; ++y) {
            const uint8_t* in = s.rows[y];
            uint8_t* out = image.Row(static_cast<int>(y));
            uint8_t* a = image.AlphaRow(static_cast<int>(y));
            for (png_uint_32 x = 0; x < w; ++x) {
                out[x * 3] = in[x * 4];
                out[x * 3 + 1] = in[x * 4 + 1];
                out[x * 3 + 2] = in[x * 4 + 2];
                a[x] = in[x * 4 + 3];
            }
        }
    }
    return true;
}

} // namespace

bool DecodePng(const uint8_t* data, size_t size, ImageKit& image, const ShrinkHint* hint)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return image.Fail("not a PNG file");
    PngReadState s;
    s.data = data;
    s.size = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.error, OnPngError, OnPngWarning);
    if (png == nullptr)
        return image.Fail("out of memory");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return image.Fail("out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return image.Fail("PNG: " + s.error);
    }
    const bool ok = DecodeBody(png, info, s, image, hint);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

namespace {

struct PngWriteState {
    std::string* out = nullptr;
    std::string error;
    std::vector<uint8_t> row;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* s = static_cast<PngWriteState*>(png_get_io_ptr(png));
    s->out->append(reinterpret_cast<const char*>(data), length);
}

void FlushMemory(png_structp) {}

void EncodeBody(png_structp png, png_infop info, PngWriteState& s, const ImageKit& image)
{
    png_set_write_fn(png, &s, WriteToMemory, FlushMemory);
    const int w = image.GetWidth(), h = image.GetHeight();
    const bool alpha = image.HasAlpha();
    const bool gray = !alpha && image.IsGrayScale() && image.GetPaletteSize() == 256;
    const bool palette = !alpha && !gray && image.GetBpp() == 8;
    const int colorType = gray ? PNG_COLOR_TYPE_GRAY
                          : palette ? PNG_COLOR_TYPE_PALETTE
                          : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color colors[256];
        const int count = image.GetPaletteSize() > 0 ? image.GetPaletteSize() : 256;
        for (int i = 0; i < count; ++i)
            colors[i] = png_color{image.GetPalette()[i].r, image.GetPalette()[i].g, image.GetPalette()[i].b};
        png_set_PLTE(png, info, colors, count);
    }
    png_write_info(png, info);
    if (!gray && !palette)
        png_set_bgr(png);
    s.row.resize(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        if (gray || palette || (!alpha && image.GetBpp() == 24)) {
            png_write_row(png, image.Row(y));
            continue;
        }
        // BGR (from a palette when 8-bit), then the alpha plane woven in.
        std::vector<uint8_t>& r = s.row;
        const uint8_t* a = image.AlphaRow(y);
        for (int x = w - 1; x >= 0; --x) {
            const Rgb c = image.GetPixelColor(x, y);
            r[x * 4] = c.b;
            r[x * 4 + 1] = c.g;
            r[x * 4 + 2] = c.r;
            r[x * 4 + 3] = a[x];
        }
        png_write_row(png, r.data());
    }
    png_write_end(png, info);
}

} // namespace

bool EncodePng(const ImageKit& image, std::string& out, std::string& error)
{
    PngWriteState s;
    s.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.error, OnPngError, OnPngWarning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG: " + s.error;
        return false;
    }
    EncodeBody(png, info, s, image);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace kv
