/*
 * Keeps the unique string in a fixed zero-padded array and reads it back up to its first zero
 * byte. Compares the stored fields of two records, leaving out recordOffset and treating a zero
 * rating byte as "0".
 */
#include "core/PictureRecord.h"

#include <algorithm>
#include <cstring>

std::string_view PictureRecord::UniqueString() const
{
    // strnlen stops at 20 bytes, because a full 20-character string has no terminator.
    return std::string_view(uniqueString.data(), ::strnlen(uniqueString.data(), kUniqueLength));
}

void PictureRecord::SetUniqueString(std::string_view text)
{
    uniqueString.fill(0);
    if (!text.empty())  // an empty view may hold a null pointer
        std::memcpy(uniqueString.data(), text.data(), std::min(text.size(), kUniqueLength));
}

bool SameStoredFields(const PictureRecord& a, const PictureRecord& b)
{
    // A zero rating byte maps to '0', so a record read with rating byte 0 equals one written with
    // "0".
    auto rating = [](char r) { return r == '\0' ? PictureRecord::kRatingNone : r; };
    return a.thumbOffset == b.thumbOffset && a.pictureId == b.pictureId && a.taskId == b.taskId &&
           a.localName == b.localName && a.localFolder == b.localFolder && a.sourceName == b.sourceName &&
           a.notes == b.notes && a.UniqueString() == b.UniqueString() && a.referrer == b.referrer &&
           a.fileTime == b.fileTime && a.downloadTime == b.downloadTime && a.fileSize == b.fileSize &&
           a.width == b.width && a.height == b.height && a.resolution == b.resolution &&
           a.colorDepth == b.colorDepth && a.frames == b.frames && a.state == b.state &&
           rating(a.rating) == rating(b.rating) && a.mediaType == b.mediaType;
}
