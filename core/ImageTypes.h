#pragma once
// File type codes found by the file type detection (CImageInfo) and the media
// types that picture records keep.
#include <cstdint>

enum : int {
    IMGTYPE_UNKNOWN = 20001,   // picture/video extension but no known content, or a rejected header
    IMGTYPE_GIF = 20002,
    IMGTYPE_BMP = 20003,
    IMGTYPE_PNG = 20004,
    IMGTYPE_JPEG = 20007,
    IMGTYPE_PCD = 20009,       // reserved: never detected (media type 13)
    IMGTYPE_PSD = 20010,       // reserved: never detected (media type 12)
    IMGTYPE_AVI = 20011,
    IMGTYPE_MPEG = 20012,
    IMGTYPE_TIFF = 20013,
    IMGTYPE_PCX = 20014,       // PCX and DCX
    IMGTYPE_MOV = 20015,       // by the extension ".mov" only
    IMGTYPE_RM = 20016,
    IMGTYPE_ASF = 20017,
    IMGTYPE_OTHER = 20020,     // no known content and no known extension: a page
    IMGTYPE_EXE = 20021,       // content begins with "MZ"
    IMGTYPE_MORE_DATA = 20100, // header readers only: the header is not complete yet
};

enum : int {
    MEDIA_NONE = 0,
    MEDIA_ASF = 1,
    MEDIA_AVI = 2,
    MEDIA_BMP = 3,
    MEDIA_GIF = 4,
    MEDIA_JPG = 5,
    MEDIA_MOV = 6,
    MEDIA_MPG = 7,
    MEDIA_PCX = 8,
    MEDIA_PNG = 9,
    MEDIA_RM = 10,
    MEDIA_TIF = 11,
    MEDIA_PSD = 12,
    MEDIA_PCD = 13,
};

namespace kv::detail {
struct TypeMediaPair {
    int type;
    int media;
};
inline constexpr TypeMediaPair kTypeMediaTable[] = {
    {IMGTYPE_ASF, MEDIA_ASF}, {IMGTYPE_AVI, MEDIA_AVI}, {IMGTYPE_BMP, MEDIA_BMP},
    {IMGTYPE_GIF, MEDIA_GIF}, {IMGTYPE_JPEG, MEDIA_JPG}, {IMGTYPE_MOV, MEDIA_MOV},
    {IMGTYPE_MPEG, MEDIA_MPG}, {IMGTYPE_PCX, MEDIA_PCX}, {IMGTYPE_PNG, MEDIA_PNG},
    {IMGTYPE_RM, MEDIA_RM},   {IMGTYPE_TIFF, MEDIA_TIF}, {IMGTYPE_PSD, MEDIA_PSD},
    {IMGTYPE_PCD, MEDIA_PCD},
};
} // namespace kv::detail

// The media type a picture record keeps for a type code; 0 for any other code.
constexpr int MediaType(int typeCode)
{
    for (const auto& e : kv::detail::kTypeMediaTable)
        if (e.type == typeCode)
            return e.media;
    return MEDIA_NONE;
}

// The type code of a record's media type (the way back, for testing stored
// pictures against a picture filter); any other media type gives 20020.
constexpr int TypeFromMediaType(int mediaType)
{
    for (const auto& e : kv::detail::kTypeMediaTable)
        if (e.media == mediaType)
            return e.type;
    return IMGTYPE_OTHER;
}
