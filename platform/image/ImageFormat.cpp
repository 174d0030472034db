/*
 * Identifies a picture format from the leading bytes of its data, and gives each format id a name
 * for messages. DetectImageFormat compares the data against a table of fixed prefixes, in table
 * order. It falls back to a header plausibility test for PCX, which has no fixed prefix.
 */
#include "platform/image/ImageFormat.h"

#include <cstring>

namespace kv {
namespace {

// One fixed prefix. Its length is stored explicitly because several prefixes contain zero bytes,
// and strlen would stop short at them.
struct Signature {
    ImageFormat format;
    const char* bytes;
    size_t size;
};

// Checked in order; PCX has no fixed signature and is tested last.
const Signature kSignatures[] = {
    {ImageFormatJpg, "\xFF\xD8\xFF", 3},
    {ImageFormatPng, "\x89PNG\r\n\x1A\n", 8},
    {ImageFormatGif, "GIF87a", 6},
    {ImageFormatGif, "GIF89a", 6},
    {ImageFormatTif, "II*\0", 4},
    {ImageFormatTif, "MM\0*", 4},
    {ImageFormatTif, "II+\0", 4},  // BigTIFF
    {ImageFormatTif, "MM\0+", 4},
    {ImageFormatJp2, "\0\0\0\x0CjP  \r\n\x87\n", 12},
    {ImageFormatJ2k, "\xFF\x4F\xFF\x51", 4},
    {ImageFormatBmp, "BM", 2},
};

bool LooksLikePcx(const uint8_t* d, size_t size)
{
    // A header shorter than 128 bytes is rejected before any field is read, so the reads up to
    // byte 65 below stay in range.
    if (size < 128 || d[0] != 0x0A)
        return false;
    const uint8_t version = d[1], encoding = d[2], bpp = d[3];
    const bool versionOk = version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
    const bool bppOk = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8;
    return versionOk && encoding <= 1 && bppOk && d[65] >= 1 && d[65] <= 4;
}

} // namespace

ImageFormat DetectImageFormat(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return ImageFormatUnknown;
    // The first match wins; a prefix longer than the data is skipped rather than compared.
    for (const Signature& s : kSignatures) {
        if (size >= s.size && std::memcmp(data, s.bytes, s.size) == 0)
            return s.format;
    }
    return LooksLikePcx(data, size) ? ImageFormatPcx : ImageFormatUnknown;
}

const char* ImageFormatName(int format)
{
    switch (format) {
    case ImageFormatBmp: return "BMP";
    case ImageFormatGif: return "GIF";
    case ImageFormatJpg: return "JPEG";
    case ImageFormatPng: return "PNG";
    case ImageFormatTif: return "TIFF";
    case ImageFormatPcx: return "PCX";
    case ImageFormatJp2: return "JPEG-2000";
    case ImageFormatJ2k: return "JPEG-2000 code stream";
    default: return "unknown";
    }
}

} // namespace kv
