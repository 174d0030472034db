/*
 * Maps the numbered sort methods to record fields. A method number is clamped to 1..28 and halved
 * to pick a key, so both directions of a pair share one key and the low bit gives the direction. A
 * sorter asks whether a method is a text method, then takes either a text key, compared with
 * CompareNoCaseAscii, or a signed 64-bit number key.
 */
#include "core/PictureSortKeys.h"

#include <algorithm>
#include <cstring>

namespace kv {
namespace {

enum class Key {
    Source, LocalName, FileTime, DownloadTime, Media, Notes, Rating,
    Task, Referrer, Size, Width, Height, Area, Resolution,
};

// Key of each method pair, in method order (1/2, 3/4, ...).
constexpr Key kMethodKeys[] = {
    Key::Source, Key::LocalName, Key::FileTime, Key::DownloadTime, Key::Media,
    Key::Notes, Key::Rating, Key::Task, Key::Referrer, Key::Size,
    Key::Width, Key::Height, Key::Area, Key::Resolution,
};

// Ascending method of each sort kind 0..12.
constexpr int kKindMethods[kPictureSortKinds] = {
    SORT_RATING_ASC,     // 0
    SORT_SOURCE_ASC,     // 1
    SORT_SIZE_ASC,       // 2
    SORT_MEDIA_ASC,      // 3
    SORT_FILE_TIME_ASC,  // 4
    SORT_DOWNLOAD_TIME_ASC,  // 5
    SORT_NOTES_ASC,      // 6
    SORT_REFERRER_ASC,   // 7
    SORT_WIDTH_ASC,      // 8
    SORT_HEIGHT_ASC,     // 9
    SORT_AREA_ASC,       // 10
    SORT_RESOLUTION_ASC, // 11
    SORT_LOCAL_NAME_ASC, // 12
};

Key KeyOf(int method)
{
    // Out-of-range methods are clamped first: 0 or below act as 1 (Source), above 28 as 28
    // (Resolution). Example: method 14 gives (14-1)/2 = 6, which is Key::Rating.
    return kMethodKeys[(std::clamp(method, 1, int(SORT_METHOD_COUNT)) - 1) / 2];
}

} // namespace

int SortMethodOfKind(int kind, bool ascending)
{
    if (kind < 0 || kind >= kPictureSortKinds)
        return SORT_NONE;
    // The table holds only ascending (odd) methods, and adding 1 gives the descending one.
    // Example: kind 0 gives 13 ascending and 14 descending.
    return kKindMethods[kind] + (ascending ? 0 : 1);
}

bool IsTextSortMethod(int method)
{
    switch (KeyOf(method)) {
    case Key::Source:
    case Key::LocalName:
    case Key::Notes:
    case Key::Referrer:
        return true;
    default:
        return false;
    }
}

bool IsAscendingSortMethod(int method)
{
    return (method & 1) != 0;
}

std::string_view TextSortKey(const PictureRecord& r, int method)
{
    switch (KeyOf(method)) {
    case Key::Source:
        return r.sourceName.view();
    case Key::LocalName:
        return r.localName;
    case Key::Notes:
        return r.notes.view();
    case Key::Referrer:
        return r.referrer;
    default:
        return {};
    }
}

int64_t NumberSortKey(const PictureRecord& r, int method)
{
    switch (KeyOf(method)) {
    case Key::FileTime:
        return r.fileTime;
    case Key::DownloadTime:
        return r.downloadTime;
    case Key::Media:
        return r.mediaType;
    case Key::Rating:
        // The cast to unsigned char keeps a byte above 127 from turning negative, so it sorts
        // after ' ' and '0'..'5'.
        return static_cast<unsigned char>(r.rating);
    case Key::Task:
        return r.taskId;
    case Key::Size:
        return r.fileSize;
    case Key::Width:
        return r.width;
    case Key::Height:
        return r.height;
    case Key::Area:
        // The product is kept to 32 bits, as the stored format's arithmetic was.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r.width) * r.height));
    case Key::Resolution:
        return r.resolution;
    default:
        return 0;
    }
}

int CompareNoCaseAscii(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        // Equal bytes skip the folding. Only differing bytes are lowered, so bytes above 127
        // compare by their raw unsigned value.
        if (ca == cb)
            continue;
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When the common prefix matches, the shorter text sorts first: "ab" comes before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace kv
