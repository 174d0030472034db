#pragma once
// The sort methods of the picture lists. Each key exists in both directions:
// method 2k+1 sorts ascending, 2k+2 descending, for the fourteen keys below.
// The numbers are fixed because a list repeats its current method.
//
// Texts compare without regard to the case of ASCII letters only (never by
// the locale); numbers as signed values; the rating by its character code,
// so a blank (a downloaded picture) comes before "0" to "5".
#include <cstdint>
#include <string_view>

#include "core/PictureRecord.h"

namespace kv {

enum PictureSortMethod : int {
    SORT_NONE = 0,
    SORT_SOURCE_ASC = 1, SORT_SOURCE_DESC = 2,
    SORT_LOCAL_NAME_ASC = 3, SORT_LOCAL_NAME_DESC = 4,
    SORT_FILE_TIME_ASC = 5, SORT_FILE_TIME_DESC = 6,
    SORT_DOWNLOAD_TIME_ASC = 7, SORT_DOWNLOAD_TIME_DESC = 8,
    SORT_MEDIA_ASC = 9, SORT_MEDIA_DESC = 10,
    SORT_NOTES_ASC = 11, SORT_NOTES_DESC = 12,
    SORT_RATING_ASC = 13, SORT_RATING_DESC = 14,
    SORT_TASK_ASC = 15, SORT_TASK_DESC = 16,
    SORT_REFERRER_ASC = 17, SORT_REFERRER_DESC = 18,
    SORT_SIZE_ASC = 19, SORT_SIZE_DESC = 20,
    SORT_WIDTH_ASC = 21, SORT_WIDTH_DESC = 22,
    SORT_HEIGHT_ASC = 23, SORT_HEIGHT_DESC = 24,
    SORT_AREA_ASC = 25, SORT_AREA_DESC = 26,
    SORT_RESOLUTION_ASC = 27, SORT_RESOLUTION_DESC = 28,
    SORT_METHOD_COUNT = 28,
};

// The thirteen sort kinds the picture views pass (their columns and menus).
inline constexpr int kPictureSortKinds = 13;

// The method of a sort kind in the given direction; 0 for a kind outside 0..12.
int SortMethodOfKind(int kind, bool ascending);

bool IsTextSortMethod(int method);
bool IsAscendingSortMethod(int method);
// The key of a text method (source name, local name, notes, referrer).
std::string_view TextSortKey(const PictureRecord& r, int method);
// The key of a number method; width times height is the signed 32-bit
// product, wrapped as 32-bit arithmetic wraps.
int64_t NumberSortKey(const PictureRecord& r, int method);
// <0, 0 or >0 like strcmp, after turning ASCII capitals into small letters.
int CompareNoCaseAscii(std::string_view a, std::string_view b);

} // namespace kv
