// PCX files, read and written by our own code. Read: 1, 2, 4 and 8 bits per
// pixel in one plane, 1 bit in up to 4 planes (EGA), and 8 bits in 3 or 4
// planes (true colour); written: 8-bit with palette or 24-bit in 3 planes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

// The header is 128 bytes; pixel data starts right after it.
constexpr size_t kHeaderSize = 128;

// PCX header fields are 16-bit little-endian.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The classic 16-colour palette, used for 1-bit four-plane files whose header
// palette is empty.
const Rgb kEgaPalette[16] = {
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170}, {170, 0, 0}, {170, 0, 170}, {170, 85, 0},
    {170, 170, 170}, {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85},
    {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// Run-length decoder over the whole pixel stream; runs may cross lines.
class RleReader {
public:
    // Read position and any unfinished run persist between Fill calls, so a run that starts in one
    // line continues in the next.
    RleReader(const uint8_t* p, size_t n, bool compressed) : p_(p), n_(n), compressed_(compressed) {}
    bool Fill(uint8_t* out, size_t count)
    {
        size_t done = 0;
        while (done < count) {
            if (run_ > 0) {
                const size_t k = std::min<size_t>(run_, count - done);
                std::memset(out + done, value_, k);
                run_ -= k;
                done += k;
                continue;
            }
            // The data ran out before count bytes were produced.
            if (pos_ >= n_)
                return false;
            const uint8_t b = p_[pos_++];
            // A byte with its top two bits set is a count (low 6 bits) followed by the value to
            // repeat: C3 7F gives three 7F bytes. A count of 0 yields nothing.
            if (compressed_ && (b & 0xC0) == 0xC0) {
                if (pos_ >= n_)
                    return false;
                run_ = b & 0x3F;
                value_ = p_[pos_++];
            } else {
                out[done++] = b;
            }
        }
        return true;
    }

private:
    const uint8_t* p_;
    size_t n_;
    bool compressed_;
    size_t pos_ = 0;
    size_t run_ = 0;
    uint8_t value_ = 0;
};

} // namespace

bool DecodePcx(const uint8_t* d, size_t n, ImageKit& image)
{
    // Byte 2 is the encoding: 0 stored and 1 run-length. Anything else is rejected.
    if (n < kHeaderSize || d[0] != 0x0A || d[2] > 1)
        return image.Fail("not a PCX file");
    const int bpp = d[3];
    // The picture window is inclusive, so width is xmax - xmin + 1.
    const int xmin = U16(d + 4), ymin = U16(d + 6), xmax = U16(d + 8), ymax = U16(d + 10);
    const int planes = d[65];
    const size_t bytesPerLine = U16(d + 66);
    if (xmax < xmin || ymax < ymin)
        return image.Fail("PCX: bad size");
    const int w = xmax - xmin + 1, h = ymax - ymin + 1;
    const bool trueColor = bpp == 8 && (planes == 3 || planes == 4);
    const bool indexed = (planes == 1 && (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8)) ||
                         (bpp == 1 && planes >= 2 && planes <= 4);
    if (!trueColor && !indexed)
        return image.Fail("PCX: unsupported colour layout");
    // Each plane's line must hold w*bpp bits. For example, 10 one-bit pixels need at least 2
    // bytes.
    if (bytesPerLine * 8 < static_cast<size_t>(w) * bpp)
        return image.Fail("PCX: bad line length");
    if (!ImageSizeAllowed(static_cast<uint64_t>(w), static_cast<uint64_t>(h), 4))
        return image.Fail("picture too large");
    if (!image.Create(w, h, trueColor ? 24 : 8))
        return false;

    if (indexed) {
        // Colours grow with bits across all planes: 1 bit times 4 planes gives 16 and 8 bits times
        // 1 plane gives 256.
        const int colors = 1 << (bpp * planes);
        image.SetPaletteSize(colors);
        if (bpp == 8) {
            // The 256-colour palette sits after the pixels: 0x0C and 768 bytes.
            if (n >= kHeaderSize + 769 && d[n - 769] == 0x0C) {
                const uint8_t* pal = d + n - 768;
                for (int i = 0; i < 256; ++i)
                    image.SetPaletteColor(i, Rgb{pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]});
            } else {
                image.SetGrayPalette();
            }
        } else if (colors == 2) {  // monochrome
            image.SetPaletteColor(0, Rgb{0, 0, 0});
            image.SetPaletteColor(1, Rgb{255, 255, 255});
        } else {
            // Header bytes 16..63 hold 16 RGB entries; if all of them are zero, the EGA colours
            // are used instead.
            bool empty = true;
            for (int i = 16; i < 64; ++i)
                empty &= d[i] == 0;
            for (int i = 0; i < colors && i < 16; ++i)
                image.SetPaletteColor(i, empty ? kEgaPalette[i]
                                               : Rgb{d[16 + i * 3], d[17 + i * 3], d[18 + i * 3]});
        }
    }

    // A decoded line holds its planes back to back, bytesPerLine bytes each.
    const size_t lineBytes = bytesPerLine * planes;
    std::vector<uint8_t> line(lineBytes);
    RleReader rle(d + kHeaderSize, n - kHeaderSize, d[2] == 1);
    for (int y = 0; y < h; ++y) {
        if (!rle.Fill(line.data(), lineBytes))
            return image.Fail("PCX: truncated data");
        uint8_t* out = image.Row(y);
        if (trueColor) {
            for (int x = 0; x < w; ++x) {
                // In four-plane files the fourth plane is read but not used.
                out[x * 3 + 2] = line[x];
                out[x * 3 + 1] = line[bytesPerLine + x];
                out[x * 3] = line[bytesPerLine * 2 + x];
            }
        } else if (planes == 1) {
            const int perByte = 8 / bpp, mask = (1 << bpp) - 1;
            for (int x = 0; x < w; ++x) {
                // Pixels are packed most significant bits first. For bpp 2 and x 5, the bits come
                // from byte 1 at shift 4.
                const int shift = 8 - bpp * (x % perByte + 1);
                out[x] = static_cast<uint8_t>((line[x / perByte] >> shift) & mask);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                uint8_t v = 0;
                for (int p = 0; p < planes; ++p)
                    v |= ((line[bytesPerLine * p + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
                out[x] = v;
            }
        }
    }
    return true;
}

namespace {

// Runs are capped at 63 because of the 6-bit count. A single byte with its top two bits set would
// read back as a count, so it is written as a run of 1: D0 becomes C1 D0.
void PutRle(std::string& out, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i])
            ++run;
        if (run > 1 || (p[i] & 0xC0) == 0xC0)
            out.push_back(static_cast<char>(0xC0 | run));
        out.push_back(static_cast<char>(p[i]));
        i += run;
    }
}

} // namespace

bool EncodePcx(const ImageKit& image, std::string& out, std::string& error)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    // The header stores the window in 16 bits, which limits each side to 65535.
    if (!image.IsValid() || w > 65535 || h > 65535) {
        error = image.IsValid() ? "picture too large for a PCX file" : "no picture";
        return false;
    }
    // 8-bit pictures without alpha keep their indices; everything else is flattened to three 8-bit
    // planes.
    const bool indexed = image.GetBpp() == 8 && !image.HasAlpha();
    const int planes = indexed ? 1 : 3;
    // Lines are rounded up to an even byte count, so width 5 gives 6. The padding bytes are never
    // written and stay 0.
    const size_t bytesPerLine = (static_cast<size_t>(w) + 1) & ~size_t{1};
    uint8_t head[kHeaderSize] = {};
    head[0] = 0x0A;
    // The header holds version 5, run-length encoding and 8 bits per plane, with a window from
    // (0,0) to (w-1,h-1).
    head[1] = 5;
    head[2] = 1;
    head[3] = 8;
    auto put16 = [&](int at, unsigned v) { head[at] = uint8_t(v); head[at + 1] = uint8_t(v >> 8); };
    put16(8, static_cast<unsigned>(w - 1));
    put16(10, static_cast<unsigned>(h - 1));
    // 96 is stored as both resolutions, and 1 as the palette type at offset 68.
    put16(12, 96);
    put16(14, 96);
    head[65] = static_cast<uint8_t>(planes);
    put16(66, static_cast<unsigned>(bytesPerLine));
    put16(68, 1);
    out.assign(reinterpret_cast<const char*>(head), kHeaderSize);
    std::vector<uint8_t> line(bytesPerLine * planes, 0), bgr(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        if (indexed) {
            std::memcpy(line.data(), image.Row(y), static_cast<size_t>(w));
        } else {
            image.CompositeRow(y, bgr.data(), kFlattenBackground);
            for (int x = 0; x < w; ++x) {
                line[x] = bgr[x * 3 + 2];
                line[bytesPerLine + x] = bgr[x * 3 + 1];
                line[bytesPerLine * 2 + x] = bgr[x * 3];
            }
        }
        // Each plane is encoded on its own, so no run crosses a plane.
        for (int p = 0; p < planes; ++p)
            PutRle(out, line.data() + bytesPerLine * p, bytesPerLine);
    }
    if (indexed) {
        // The 0x0C marker and 768 palette bytes at the very end are the block DecodePcx looks for
        // n-769 bytes from the end.
        out.push_back(0x0C);
        for (int i = 0; i < 256; ++i) {
            const Rgb& c = image.GetPalette()[i];
            out.push_back(static_cast<char>(c.r));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.b));
        }
    }
    return true;
}

} // namespace kv
