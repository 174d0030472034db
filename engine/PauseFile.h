#pragma once
// Layout of the pause files a paused run leaves in the project data folder.
//
// "<base>.m01": the visited set, 16-byte MD5 digests back to back, oldest
// first, no header.
// "<base>.m02": i32 record count, i32 marker -1, then link records of 1740
// bytes (all integers little-endian, texts zero-terminated and zero-padded):
//     0 task id (i32)   4 kind (i32)   8 level (i32)   12 title [64]
//     76 URL [1152]     1228 post data [256]           1484 referrer [256]
// An older form has no marker (the second integer is the first record's task
// id) and 256-byte URL fields, so its records are 844 bytes.
//
// The fields bound what survives a pause: a URL over 1151 bytes, or post data
// over 255, is cut.
#include <cstddef>
#include <cstdint>

#include "core/LinkItem.h"

namespace pausefile {

inline constexpr size_t kDigestSize = 16;
inline constexpr size_t kHeaderSize = 8;
inline constexpr int32_t kMarker = -1;

inline constexpr size_t kTitleOffset = 12;
inline constexpr size_t kTitleSize = 64;
inline constexpr size_t kUrlOffset = 76;
inline constexpr size_t kUrlSize = 1152;
inline constexpr size_t kOldUrlSize = 256;
inline constexpr size_t kPostSize = 256;
inline constexpr size_t kReferrerSize = 256;

inline constexpr size_t kRecordSize = kUrlOffset + kUrlSize + kPostSize + kReferrerSize;       // 1740
inline constexpr size_t kOldRecordSize = kUrlOffset + kOldUrlSize + kPostSize + kReferrerSize;  // 844
static_assert(kRecordSize == 1740 && kOldRecordSize == 844);

// Writes one link as a record of kRecordSize bytes at rec.
void EncodeLink(const LinkItem& link, uint8_t* rec);
// Reads one whole record (kRecordSize bytes, or kOldRecordSize in the older
// form). Each text is read up to its terminator and at most to the length
// EncodeLink writes (its field size less one), also when a damaged field has
// no terminator: a link decoded and encoded again keeps its bytes.
// The selected flag is 0.
LinkItem DecodeLink(const uint8_t* rec, bool oldForm);

} // namespace pausefile
