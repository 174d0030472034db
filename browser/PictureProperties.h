#pragma once
// The texts of the picture properties dialog that the picture views do not
// write: the picture's dimensions line and the summary of a JPEG's EXIF data.
// No user interface here.
#include <cstdint>
#include <string>

#include "core/ExifInfo.h"
#include "core/PictureRecord.h"

namespace kv {

// "%ldx%ld/%d-bit color/%dDPI": width, height, colour depth, resolution.
std::string PictureInfoText(const PictureRecord& record);

// The EXIF summary of a filled record: one "label:\tvalue" line per fact the
// record has, ending in an extra "\n"; empty when no EXIF block was read.
std::string ExifSummary(const ExifInfo& info);
// Reads the JPEG file at `path` and summarises it; empty when the file cannot
// be opened or holds no EXIF block.
std::string ReadExifSummary(const std::string& path);

} // namespace kv
