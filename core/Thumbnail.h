#pragma once
// Makes thumbnails: a picture file loaded through the codec kit, shrunk into
// the box with its aspect ratio kept and raised to 24 bits; or the built-in
// placeholder bitmap of a media type that cannot be decoded.
//
// One thread at a time uses a CThumbnail (each download worker, thumbnail
// loader run and properties dialog has its own).
#include <cstdint>

#include "core/ThumbBmp.h"

class CThumbnail {
public:
    CThumbnail() = default;
    virtual ~CThumbnail() = default;
    CThumbnail(const CThumbnail&) = delete;
    CThumbnail& operator=(const CThumbnail&) = delete;

    // Loads the file (format from the media type, else from its content) and
    // fits it into the box. Returns this object's thumbnail, valid until the
    // next make call. When the file cannot be loaded the image is empty and
    // the size 0: a reused maker never hands out the previous picture.
    // Either text may be null (an empty name).
    CThumbBmp* MakeFromFile(const char* path, const char* secondName, int mediaType);
    // The placeholder bitmap `id` (338, 345 to 355), 32 x 32, centred on a
    // red canvas of exactly the box size. An unknown id gives an empty image.
    CThumbBmp* MakeFromResource(int id);

    // Codec format id for a picture record's media type (0: detect).
    static int FormatOfMediaType(int mediaType);

    int32_t m_nBoxHeight = 90;
    int32_t m_nBoxWidth = 90;

private:
    CThumbBmp m_thumb;
};
