/*
 * Builds image files as byte strings for the format-reading tests. Some come from hand-made
 * headers whose fields the caller picks freely, and others are real pictures encoded through
 * libjpeg, libpng and libtiff. The Put helpers append 16- and 32-bit values in either byte order
 * and are shared by every header builder. TiffBuilder gathers directory entries through its
 * chained setters, and Build then lays out the header, the directory and any values too large to
 * fit inline.
 */
#include "ImageFixtures.h"

#include "tests/support/TempDir.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include <stdexcept>

namespace kvtest {

// High byte first; the char cast keeps only the low 8 bits of each shift.
void PutBe16(Bytes& b, unsigned v)
{
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
}
void PutBe32(Bytes& b, uint32_t v)
{
    // A 32-bit value is written as two 16-bit halves, high half first.
    PutBe16(b, v >> 16);
    PutBe16(b, v & 0xFFFF);
}
void PutLe16(Bytes& b, unsigned v)
{
    b += static_cast<char>(v);
    b += static_cast<char>(v >> 8);
}
void PutLe32(Bytes& b, uint32_t v)
{
    // Low half first, matching the byte order of PutLe16.
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}

// The header stops after the frame header, with no scan data, so it carries only the fields a
// reader needs for size, density and colour components.
Bytes JfifHeader(unsigned unit, unsigned density, unsigned width, unsigned height, unsigned precision,
                 unsigned components)
{
    Bytes b("\xFF\xD8", 2);
    b += "\xFF\xE0";
    // 16 counts the length field itself plus the 14 bytes after it: 5 for the identifier, 2 for
    // the version, 1 for the unit, 2 for each density and 2 for the thumbnail size.
    PutBe16(b, 16);
    b.append("JFIF\0", 5);
    b += "\x01\x01";
    b += static_cast<char>(unit);
    PutBe16(b, density);
    PutBe16(b, density);
    b.append(2, '\0');
    b += "\xFF\xDB"; // quantisation table
    // 67 is the 2-byte length field plus the 65 filler bytes that follow.
    PutBe16(b, 67);
    b.append(65, '\x01');
    b += "\xFF\xC0";
    // 8 counts the length, precision, height, width and component count (2+1+2+2+1), and each
    // component adds 3 bytes. Height is written before width.
    PutBe16(b, 8 + 3 * components);
    b += static_cast<char>(precision);
    PutBe16(b, height);
    PutBe16(b, width);
    b += static_cast<char>(components);
    for (unsigned c = 0; c < components; ++c) {
        b += static_cast<char>(c + 1);
        b += "\x11";
        b += '\0';
    }
    return b;
}

Bytes BmpInfoHeader(int32_t width, int32_t height, unsigned bitsPerPixel, int32_t pixelsPerMetre)
{
    Bytes b("BM");
    // 54 is the 14-byte file header plus the 40-byte info header, and the 16 pixel bytes make the
    // file 70 bytes long.
    PutLe32(b, 54 + 16);
    PutLe32(b, 0);
    PutLe32(b, 54);
    PutLe32(b, 40);
    // The casts keep the two's-complement bits, so a negative width or height is stored as given.
    PutLe32(b, static_cast<uint32_t>(width));
    PutLe32(b, static_cast<uint32_t>(height));
    PutLe16(b, 1);
    PutLe16(b, bitsPerPixel);
    PutLe32(b, 0);  // compression
    PutLe32(b, 16); // image size
    PutLe32(b, static_cast<uint32_t>(pixelsPerMetre));
    PutLe32(b, static_cast<uint32_t>(pixelsPerMetre));
    PutLe32(b, 0);
    PutLe32(b, 0);
    b.append(16, '\x7F'); // pixels
    return b;
}

Bytes BmpCoreHeader(unsigned width, unsigned height, unsigned planes, unsigned bitsPerPixel)
{
    Bytes b("BM");
    // 26 is the 14-byte file header plus a 12-byte core header whose fields are 16-bit.
    PutLe32(b, 26 + 16);
    PutLe32(b, 0);
    PutLe32(b, 26);
    PutLe32(b, 12);
    PutLe16(b, width);
    PutLe16(b, height);
    PutLe16(b, planes);
    PutLe16(b, bitsPerPixel);
    b.append(16, '\x7F');
    return b;
}

Bytes Gif(unsigned width, unsigned height, unsigned sizeBits, bool globalTable, int images)
{
    Bytes b("GIF89a");
    PutLe16(b, width);
    PutLe16(b, height);
    // The packed byte holds the global-table flag in its top bit, the fixed 0x70 bits, and the
    // table size in its low 3 bits.
    b += static_cast<char>((globalTable ? 0x80 : 0) | 0x70 | (sizeBits & 7));
    b += '\0';
    b += '\0';
    if (globalTable)
        b.append(3u << ((sizeBits & 7) + 1), '\x55');
    b += "!\xFF\x0BNETSCAPE2.0\x03\x01"; // looping extension, then its sub-blocks
    b.append("\0\0\0", 3);
    // Each image is a control extension followed by a 1×1 descriptor with its own small table, so
    // images sets the frame count.
    for (int i = 0; i < images; ++i) {
        b += "!\xF9\x04";
        b.append("\x04\x0A\0\0\0", 5);
        b += ',';
        PutLe16(b, 0);
        PutLe16(b, 0);
        PutLe16(b, 1);
        PutLe16(b, 1);
        b += '\x80'; // a local colour table of 2 entries
        b.append(6, '\x33');
        b += '\x02';                      // LZW minimum code size
        b.append("\x02\x44\x01\x00", 4); // one data sub-block, then the terminator
    }
    b += ';';
    return b;
}

Bytes PngHeader(uint32_t width, uint32_t height, unsigned bitDepth, unsigned colourType)
{
    Bytes b("\x89PNG\r\n\x1A\n", 8);
    PutBe32(b, 13);
    b += "IHDR";
    PutBe32(b, width);
    PutBe32(b, height);
    b += static_cast<char>(bitDepth);
    b += static_cast<char>(colourType);
    b.append(3, '\0');
    // The CRC is written as zero, not computed.
    PutBe32(b, 0); // CRC
    return b;
}

Bytes PcxHeader(unsigned xMin, unsigned yMin, unsigned xMax, unsigned yMax, unsigned bitsPerPixel,
                unsigned planes, unsigned hDpi)
{
    Bytes b("\x0A\x05\x01", 3);
    b += static_cast<char>(bitsPerPixel);
    PutLe16(b, xMin);
    PutLe16(b, yMin);
    PutLe16(b, xMax);
    PutLe16(b, yMax);
    PutLe16(b, hDpi);
    PutLe16(b, hDpi + 1);
    b.append(48, '\0'); // EGA palette
    b += '\0';
    b += static_cast<char>(planes);
    // Bytes per line is the width, xMax - xMin + 1, and the resize pads the header out to 128
    // bytes.
    PutLe16(b, xMax - xMin + 1);
    b.resize(128, '\0');
    return b;
}

// One byte order, chosen by big_, is used for every field in the file.
void TiffBuilder::Put16(Bytes& b, unsigned v) const { big_ ? PutBe16(b, v) : PutLe16(b, v); }
void TiffBuilder::Put32(Bytes& b, uint32_t v) const { big_ ? PutBe32(b, v) : PutLe32(b, v); }

TiffBuilder& TiffBuilder::Shorts(uint16_t tag, std::vector<uint32_t> values)
{
    // The count is the number of values, each packed into 2 bytes.
    Entry e{tag, SHORT, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        Put16(e.value, v);
    entries_.push_back(e);
    return *this;
}

TiffBuilder& TiffBuilder::Long(uint16_t tag, uint32_t value)
{
    Entry e{tag, LONG, 1, {}};
    Put32(e.value, value);
    entries_.push_back(e);
    return *this;
}

TiffBuilder& TiffBuilder::Rational(uint16_t tag, uint32_t num, uint32_t den)
{
    Entry e{tag, RATIONAL, 1, {}};
    Put32(e.value, num);
    Put32(e.value, den);
    entries_.push_back(e);
    return *this;
}

// The 4-byte field is written exactly as given, so a test can state counts or offsets that don't
// match any stored data.
TiffBuilder& TiffBuilder::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset)
{
    Entry e{tag, type, count, {}};
    e.raw = true;
    e.rawField = valueOrOffset;
    entries_.push_back(e);
    return *this;
}

Bytes TiffBuilder::Build() const
{
    Bytes b = big_ ? Bytes("MM\0*", 4) : Bytes("II*\0", 4);
    Put32(b, 8);
    Put16(b, static_cast<unsigned>(entries_.size()));
    Bytes extra;
    // Out-of-line values start after the 8-byte header, the 2-byte count, 12 bytes per entry and
    // the 4-byte next-directory offset; for example, three entries give 50.
    const uint32_t extraStart = static_cast<uint32_t>(8 + 2 + 12 * entries_.size() + 4);
    for (const Entry& e : entries_) {
        Put16(b, e.tag);
        Put16(b, e.type);
        Put32(b, e.count);
        if (e.raw) {
            Put32(b, e.rawField);
        } else if (e.value.size() <= 4) {
            Bytes v = e.value;
            v.resize(4, '\0');
            b += v;
        } else {
            Put32(b, extraStart + static_cast<uint32_t>(extra.size()));
            extra += e.value;
        }
    }
    Put32(b, 0); // no next directory
    return b + extra;
}

Bytes EncodeJpeg(int width, int height, int components, int densityUnit, int density)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // jpeg_mem_dest allocates the output buffer itself, which is why it is freed after being
    // copied out.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults needs the colour space set beforehand and resets the density fields, so
    // the density is set after it.
    jpeg_set_defaults(&cinfo);
    cinfo.density_unit = static_cast<UINT8>(densityUnit);
    cinfo.X_density = static_cast<UINT16>(density);
    cinfo.Y_density = static_cast<UINT16>(density);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width * components));
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>((i * 7 + static_cast<size_t>(y) * 13) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes result(reinterpret_cast<const char*>(out), outSize);
    free(out);
    return result;
}

Bytes EncodePng(int width, int height, bool alpha)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE gives the buffer size that the chosen pixel format needs.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 31);
    png_alloc_size_t size = 0;
    // A call with a null buffer only reports the size needed; the second call writes, and the
    // resize trims to the size actually used.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("png size");
    Bytes out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("png write");
    out.resize(size);
    return out;
}

Bytes EncodeTiffRgb(int width, int height, int resolutionDpi)
{
    // TIFFOpen writes to a path here, so the file is made in a temporary folder and read back once
    // TIFFClose has finished it.
    TempDir dir("kv-tiff");
    const std::string path = dir.file("picture.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("tiff open");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(resolutionDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(resolutionDpi));
    // A single strip holds every row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    std::vector<unsigned char> row(static_cast<size_t>(width * 3), 0x40);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    TIFFClose(tif);
    return ReadFileBytes(path);
}

} // namespace kvtest
