#pragma once
// Picture format ids of the codec kit, and format detection by content.
//
// The ids are the ones the picture records and the thumbnail maker use to
// name a format when they load a file; 0 means "find out from the content".
#include <cstddef>
#include <cstdint>

namespace kv {

enum ImageFormat : int {
    ImageFormatUnknown = 0,
    ImageFormatBmp = 1,
    ImageFormatGif = 2,
    ImageFormatJpg = 3,
    ImageFormatPng = 4,
    ImageFormatTif = 6,
    ImageFormatPcx = 8,
    ImageFormatJp2 = 11,  // JPEG-2000 file (box structure)
    ImageFormatJ2k = 12,  // JPEG-2000 bare code stream
};

// The format whose signature the data begin with, or ImageFormatUnknown.
ImageFormat DetectImageFormat(const uint8_t* data, size_t size);

// A short name for messages ("JPEG", "PNG", ...).
const char* ImageFormatName(int format);

} // namespace kv
