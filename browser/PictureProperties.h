#pragma once
// The texts of the picture properties dialog: the picture's type, size,
// dates and dimensions as the picture views write them, and the summary of
// a JPEG's EXIF data. No user interface here.
#include <cstdint>
#include <string>

#include "core/ExifInfo.h"
#include "core/PictureRecord.h"

namespace kv {

// "ASF", "AVI", ... "PCD" for media types 1 to 13; empty for any other.
std::string MediaTypeName(int mediaType);
// Kilobytes rounded up (size / 1024 + 1; 0 for an empty file) with a ","
// before every third digit from the right, and "KB": 1,025KB.
std::string FormatPictureSize(int64_t bytes);
// "%Y-%m-%d %H:%M" in local time.
std::string FormatPictureTime(int64_t secondsSince1970);
// "%ldx%ld/%d-bit color/%dDPI": width, height, colour depth, resolution.
std::string PictureInfoText(const PictureRecord& record);

// The EXIF summary of a filled record: one "label:\tvalue" line per fact the
// record has, ending in an extra "\n"; empty when no EXIF block was read.
std::string ExifSummary(const ExifInfo& info);
// Reads the JPEG file at `path` and summarises it; empty when the file cannot
// be opened or holds no EXIF block.
std::string ReadExifSummary(const std::string& path);

} // namespace kv
