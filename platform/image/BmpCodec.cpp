// Windows bitmap files, read and written by our own code: 1, 4, 8, 16, 24
// and 32 bits per pixel, RLE4 and RLE8, bit-field masks, top-down and
// bottom-up rows; the core (OS/2) header and the info headers up to V5.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Little-endian reads; callers check that the bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    // mask is the channel's bits in the pixel, shift the position of its lowest set bit, and bits
    // the length of the run of ones from there; bits 0 means no channel.
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // 0x03E0 gives shift 5 and bits 5, and 0x00FF0000 gives shift 16 and bits 8.
    void Set(uint32_t m)
    {
        mask = m;
        shift = 0;
        bits = 0;
        if (m == 0)
            return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1) {
            m >>= 1;
            ++bits;
        }
    }
    // Channels of 8 bits or more keep their top 8 bits; narrower ones are rescaled with rounding
    // so their maximum becomes 255: with 5 bits, raw 16 gives (4080 + 15) / 31 = 132.
    uint8_t Get(uint32_t v) const
    {
        if (bits == 0)
            return 0;
        const uint32_t raw = (v & mask) >> shift;
        if (bits >= 8)
            return static_cast<uint8_t>(raw >> (bits - 8));
        const uint32_t max = (1u << bits) - 1;
        return static_cast<uint8_t>((raw * 255 + max / 2) / max);
    }
};

// Expands RLE4/RLE8 data into 8-bit indices, rows bottom-up as stored.
// Pixels the stream skips keep index 0. False when the data ends before the
// end-of-bitmap code or a run leaves the picture.
bool DecodeRle(const uint8_t* p, size_t n, bool rle4, int w, int h, ImageKit& image, bool topDown)
{
    auto rowOf = [&](int line) { return image.Row(topDown ? line : h - 1 - line); };
    for (int y = 0; y < h; ++y)
        std::memset(image.Row(y), 0, static_cast<size_t>(w));
    int x = 0, line = 0;
    size_t i = 0;
    // Each code is two bytes; a lone trailing byte ends the loop as a failure.
    while (i + 1 < n) {
        const uint8_t count = p[i], value = p[i + 1];
        i += 2;
        // Encoded run of count pixels; in RLE4 the two nibbles alternate, high first, so count 5
        // with 0xAB gives A B A B A. Pixels past the row width are dropped.
        if (count > 0) {
            if (line >= h)
                return false;
            uint8_t* row = rowOf(line);
            for (int k = 0; k < count && x < w; ++k, ++x)
                row[x] = rle4 ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value;
            continue;
        }
        if (value == 0) {          // end of line
            x = 0;
            ++line;
        } else if (value == 1) {   // end of bitmap
            return true;
        } else if (value == 2) {   // delta
            if (i + 1 >= n)
                return false;
            // Delta moves right and to later stored lines without writing; the new position is
            // checked only when a run writes.
            x += p[i];
            line += p[i + 1];
            i += 2;
        } else {                   // absolute run of `value` pixels
            // Absolute run of value literal pixels, two per byte in RLE4, so 5 pixels take 3
            // bytes.
            const size_t bytes = rle4 ? (value + 1) / 2 : value;
            if (i + bytes > n || line >= h)
                return false;
            uint8_t* row = rowOf(line);
            for (int k = 0; k < value; ++k, ++x) {
                if (x >= w)
                    continue;
                row[x] = rle4 ? ((k & 1) ? (p[i + k / 2] & 0x0F) : (p[i + k / 2] >> 4)) : p[i + k];
            }
            // 3 bytes advance i by 4.
            i += (bytes + 1) & ~size_t{1};  // runs are padded to 16 bits
        }
    }
    return false;
}

} // namespace

bool DecodeBmp(const uint8_t* d, size_t n, ImageKit& image)
{
    // Room for the 14-byte file header and the 12-byte core header, which also covers the reads at
    // offsets 10 and 14.
    if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        return image.Fail("not a BMP file");
    const uint32_t offBits = U32(d + 10);
    const uint32_t headerSize = U32(d + 14);
    // Cannot wrap, n being at least 26; each later header read is guarded by headerSize.
    if (headerSize < 12 || headerSize > n - 14)
        return image.Fail("BMP: bad header");
    const uint8_t* h = d + 14;
    int64_t width, height;
    uint32_t bitCount, compression = kBiRgb, colorsUsed = 0;
    size_t paletteEntry = 4;
    // 16-bit dimensions and 3-byte palette entries; the height is read signed here too.
    if (headerSize == 12) {  // OS/2 core header
        width = U16(h + 4);
        height = static_cast<int16_t>(U16(h + 6));
        bitCount = U16(h + 10);
        paletteEntry = 3;
    } else {
        if (headerSize < 16)
            return image.Fail("BMP: bad header");
        // Widened to 64 bits so negating INT32_MIN below cannot overflow.
        width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        bitCount = U16(h + 14);
        if (headerSize >= 20)
            compression = U32(h + 16);
        if (headerSize >= 36)
            colorsUsed = U32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0)
        return image.Fail("BMP: bad size");
    if (!ImageSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 4))
        return image.Fail("picture too large");
    const int w = static_cast<int>(width), ht = static_cast<int>(height);

    // Bit-field masks follow a 40-byte header, or are part of the later ones.
    Channel red, green, blue, alpha;
    // Where the next optional part (masks, then palette) begins; also the fallback start of the
    // pixels.
    size_t afterHeader = 14 + headerSize;
    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (bitCount == 16 || bitCount == 32) {
        if (bitfields) {
            const size_t masks = compression == kBiAlphaBitfields ? 16 : 12;
            const uint8_t* m = nullptr;
            // Headers of 52 bytes or more hold the RGB masks at offset 40 and, from 56, the alpha
            // mask at 52; a 40-byte header has them as separate fields after it.
            if (headerSize >= 40 + masks) {
                m = h + 40;
            } else if (afterHeader + masks <= n) {
                m = d + afterHeader;
                afterHeader += masks;
            } else {
                return image.Fail("BMP: masks missing");
            }
            red.Set(U32(m));
            green.Set(U32(m + 4));
            blue.Set(U32(m + 8));
            if (masks == 16 || headerSize >= 56)
                alpha.Set(U32((masks == 16 ? m : h + 40) + 12));
        } else if (bitCount == 16) {
            red.Set(0x7C00);
            green.Set(0x03E0);
            blue.Set(0x001F);
        } else {
            red.Set(0x00FF0000);
            green.Set(0x0000FF00);
            blue.Set(0x000000FF);
            if (headerSize >= 56)
                alpha.Set(U32(h + 52));
        }
    } else if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) {
        return image.Fail("BMP: unsupported colour depth");
    }
    // Bit fields pass here with any depth, but only 16 and 32 bits read the masks; 24 bits with
    // bit fields decodes as plain 24 bits.
    if ((compression == kBiRle8 && bitCount != 8) || (compression == kBiRle4 && bitCount != 4) ||
        (compression != kBiRgb && compression != kBiRle8 && compression != kBiRle4 && !bitfields))
        return image.Fail("BMP: unsupported compression");

    // Depths up to 8 become one 8-bit index per pixel; the others become 24-bit blue-green-red
    // pixels.
    const bool indexed = bitCount <= 8;
    if (!image.Create(w, ht, indexed ? 8 : 24))
        return false;
    if (indexed) {
        const uint32_t maxColors = 1u << bitCount;
        // 0, or more than 2^bitCount, means the full table (16 for 4 bits); the count is then cut
        // to the whole entries the data hold.
        uint32_t count = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        const size_t available = afterHeader < n ? (n - afterHeader) / paletteEntry : 0;
        count = static_cast<uint32_t>(std::min<size_t>(count, available));
        if (count == 0)
            return image.Fail("BMP: palette missing");
        image.SetPaletteSize(static_cast<int>(count));
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = d + afterHeader + i * paletteEntry;
            image.SetPaletteColor(static_cast<int>(i), Rgb{e[2], e[1], e[0]});
        }
        afterHeader += count * paletteEntry;
    }
    // The header's pixel offset is used only when it lies past the minimal headers and inside the
    // data; otherwise the pixels follow the palette.
    const size_t pixelsAt = offBits >= 14 + 12 && offBits < n ? offBits : afterHeader;
    if (pixelsAt >= n)
        return image.Fail("BMP: truncated data");
    const uint8_t* px = d + pixelsAt;
    const size_t avail = n - pixelsAt;

    if (compression == kBiRle8 || compression == kBiRle4) {
        if (!DecodeRle(px, avail, compression == kBiRle4, w, ht, image, topDown))
            return image.Fail("BMP: truncated or broken RLE data");
        return true;
    }

    // Rows are padded to 32-bit words: 10 pixels at 24 bits take 30 bytes, rounded to 32; at 1
    // bit, 4.
    const size_t rowBytes = ((static_cast<size_t>(w) * bitCount + 31) / 32) * 4;
    if (rowBytes * ht > avail)
        return image.Fail("BMP: truncated data");
    bool anyAlpha = false;
    if (alpha.bits > 0 && !image.AlphaCreate())
        return image.Fail("out of memory");
    for (int y = 0; y < ht; ++y) {
        const uint8_t* in = px + rowBytes * (topDown ? y : ht - 1 - y);
        uint8_t* out = image.Row(y);
        switch (bitCount) {
        case 1:
            // Most significant bit first; 4-bit pixels below are high nibble first.
            for (int x = 0; x < w; ++x)
                out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
            break;
        case 8:
            std::memcpy(out, in, static_cast<size_t>(w));
            break;
        case 24:
            // File rows and image rows share the blue-green-red byte order.
            std::memcpy(out, in, static_cast<size_t>(w) * 3);
            break;
        default: {  // 16 and 32 through the masks
            // anyAlpha records whether any pixel had non-zero alpha.
            uint8_t* a = alpha.bits > 0 ? image.AlphaRow(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                const uint32_t v = bitCount == 16 ? U16(in + x * 2) : U32(in + x * 4);
                out[x * 3] = blue.Get(v);
                out[x * 3 + 1] = green.Get(v);
                out[x * 3 + 2] = red.Get(v);
                if (a) {
                    a[x] = alpha.Get(v);
                    anyAlpha |= a[x] != 0;
                }
            }
        }
        }
    }
    // Many writers leave the alpha byte 0 throughout: that is no alpha.
    if (alpha.bits > 0 && !anyAlpha)
        image.AlphaDelete();
    return true;
}

bool EncodeBmp(const ImageKit& image, std::string& out, std::string& error)
{
    if (!image.IsValid()) {
        error = "no picture";
        return false;
    }
    const int w = image.GetWidth(), h = image.GetHeight();
    // Only an 8-bit picture without alpha is written as a palette file; everything else becomes 24
    // bits through CompositeRow with kFlattenBackground.
    const bool indexed = image.GetBpp() == 8 && !image.HasAlpha();
    const int bits = indexed ? 8 : 24;
    // An empty palette still writes 256 entries.
    const int colors = indexed ? (image.GetPaletteSize() > 0 ? image.GetPaletteSize() : 256) : 0;
    const size_t rowBytes = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    const size_t offBits = 14 + 40 + static_cast<size_t>(colors) * 4;
    const size_t total = offBits + rowBytes * h;
    // The file size field is 32 bits.
    if (total > 0xFFFFFFFFu) {
        error = "picture too large for a BMP file";
        return false;
    }
    // Zero-filling leaves the row padding, each palette entry's fourth byte and the header fields
    // not written below at 0.
    out.assign(total, '\0');
    auto* d = reinterpret_cast<uint8_t*>(out.data());
    auto put16 = [](uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); };
    auto put32 = [](uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
    };
    d[0] = 'B';
    d[1] = 'M';
    put32(d + 2, static_cast<uint32_t>(total));
    put32(d + 10, static_cast<uint32_t>(offBits));
    uint8_t* ih = d + 14;
    put32(ih, 40);
    put32(ih + 4, static_cast<uint32_t>(w));
    put32(ih + 8, static_cast<uint32_t>(h));  // bottom-up
    put16(ih + 12, 1);
    put16(ih + 14, static_cast<uint32_t>(bits));
    put32(ih + 16, kBiRgb);
    put32(ih + 20, static_cast<uint32_t>(rowBytes * h));
    put32(ih + 24, 3780);  // 96 dpi in pixels per metre
    put32(ih + 28, 3780);
    put32(ih + 32, static_cast<uint32_t>(colors));
    for (int i = 0; i < colors; ++i) {
        const Rgb& c = image.GetPalette()[i];
        uint8_t* e = d + 54 + i * 4;
        e[0] = c.b;
        e[1] = c.g;
        e[2] = c.r;
    }
    for (int y = 0; y < h; ++y) {
        // A positive height means bottom-up, so picture row y is stored at file row h - 1 - y.
        uint8_t* row = d + offBits + rowBytes * (h - 1 - y);
        if (indexed)
            std::memcpy(row, image.Row(y), static_cast<size_t>(w));
        else
            image.CompositeRow(y, row, kFlattenBackground);
    }
    return true;
}

} // namespace kv
