#pragma once
// Small picture headers built from their documented byte layouts, and real
// pictures encoded with the codec libraries, for the file type detection tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvtest {

using Bytes = std::string;

void PutBe16(Bytes& b, unsigned v);
void PutBe32(Bytes& b, uint32_t v);
void PutLe16(Bytes& b, unsigned v);
void PutLe32(Bytes& b, uint32_t v);

// SOI, a JFIF APP0 with the density unit and density, a quantisation table and
// a baseline start-of-frame.
Bytes JfifHeader(unsigned unit, unsigned density, unsigned width, unsigned height,
                 unsigned precision = 8, unsigned components = 3);

// "BM" with a 40-byte info header, or with the short 12-byte core header.
Bytes BmpInfoHeader(int32_t width, int32_t height, unsigned bitsPerPixel, int32_t pixelsPerMetre);
Bytes BmpCoreHeader(unsigned width, unsigned height, unsigned planes, unsigned bitsPerPixel);

// A GIF89a with the given number of one-pixel images, a global colour table of
// 2^(sizeBits+1) entries when globalTable is set, and a graphic control
// extension before each image.
Bytes Gif(unsigned width, unsigned height, unsigned sizeBits, bool globalTable, int images);

// A PNG signature and IHDR chunk (CRC not filled in: the reader does not check it).
Bytes PngHeader(uint32_t width, uint32_t height, unsigned bitDepth, unsigned colourType);

// A 128-byte PCX header.
Bytes PcxHeader(unsigned xMin, unsigned yMin, unsigned xMax, unsigned yMax, unsigned bitsPerPixel,
                unsigned planes, unsigned hDpi);

// A TIFF file: header and one directory, with values larger than 4 bytes
// stored after it.
class TiffBuilder {
public:
    enum Type : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5 };
    explicit TiffBuilder(bool bigEndian) : big_(bigEndian) {}
    TiffBuilder& Shorts(uint16_t tag, std::vector<uint32_t> values);
    TiffBuilder& Long(uint16_t tag, uint32_t value);
    TiffBuilder& Rational(uint16_t tag, uint32_t num, uint32_t den);
    // An entry with an explicit type, count and raw value/offset field.
    TiffBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset);
    Bytes Build() const;

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;       // the value bytes, in file order
        bool raw = false;  // value field given as is
        uint32_t rawField = 0;
    };
    void Put16(Bytes& b, unsigned v) const;
    void Put32(Bytes& b, uint32_t v) const;
    bool big_;
    std::vector<Entry> entries_;
};

// Real pictures from the codec libraries.
Bytes EncodeJpeg(int width, int height, int components, int densityUnit, int density);
Bytes EncodePng(int width, int height, bool alpha);
Bytes EncodeTiffRgb(int width, int height, int resolutionDpi);

} // namespace kvtest
