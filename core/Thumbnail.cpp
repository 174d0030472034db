/*
 * Builds thumbnails into the single CThumbBmp each maker owns, so every make call overwrites the
 * last result. MakeFromFile decodes with a size hint, fits the image into the box and widens
 * colour images to 24 bits. MakeFromResource renders a built-in placeholder through the codec
 * kit's Thumbnail call. Both start by resetting the size and names.
 */
#include "core/Thumbnail.h"

#include <exception>

#include "core/ImageTypes.h"
#include "core/ThumbResources.h"
#include "platform/image/BoxFit.h"

namespace {

struct MediaFormat {
    int media;
    int format;
};

// Media types without an entry here map to kv::ImageFormatUnknown.
constexpr MediaFormat kMediaFormats[] = {
    {MEDIA_BMP, kv::ImageFormatBmp}, {MEDIA_GIF, kv::ImageFormatGif}, {MEDIA_JPG, kv::ImageFormatJpg},
    {MEDIA_PCX, kv::ImageFormatPcx}, {MEDIA_PNG, kv::ImageFormatPng}, {MEDIA_TIF, kv::ImageFormatTif},
};

} // namespace

int CThumbnail::FormatOfMediaType(int mediaType)
{
    for (const MediaFormat& m : kMediaFormats)
        if (m.media == mediaType)
            return m.format;
    return kv::ImageFormatUnknown;
}

CThumbBmp* CThumbnail::MakeFromFile(const char* path, const char* secondName, int mediaType)
{
    // Resetting first means a failed load cannot leave the previous picture's size or names
    // behind.
    m_thumb.m_nWidth = 0;
    m_thumb.m_nHeight = 0;
    m_thumb.m_strFileName.clear();
    m_thumb.m_strSecondName.clear();
    kv::ImageKit& image = m_thumb.m_image;
    try {
        // JPEG decodes straight at 1/2, 1/4 or 1/8 when that still covers
        // the box; the full size then comes from the file's header.
        const kv::ShrinkHint hint{m_nBoxWidth, m_nBoxHeight};
        if (path != nullptr && image.Load(path, FormatOfMediaType(mediaType), &hint)) {
            // The size recorded is the source size, not the decoded size, since the hint may have
            // decoded the picture smaller.
            m_thumb.m_nWidth = image.SourceWidth();
            m_thumb.m_nHeight = image.SourceHeight();
            const kv::BoxFit fit = kv::FitIntoBox(m_thumb.m_nWidth, m_thumb.m_nHeight, m_nBoxWidth, m_nBoxHeight);
            // Resampling happens only when the fit calls for shrinking and the decoded size
            // differs from the fitted size; a picture the hint already decoded at that size is
            // left as it is.
            if (fit.shrink && (fit.width != image.GetWidth() || fit.height != image.GetHeight()))
                image.Resample(fit.width, fit.height);
            // Grayscale images keep their depth; all other valid images are raised to 24 bits.
            if (image.IsValid() && !image.IsGrayScale())
                image.IncreaseBpp(24);
        } else {
            image.Destroy();
        }
    } catch (const std::exception&) {
        // Any std::exception from the codec ends like a failed load, with an empty image.
        image.Destroy();
    }
    // The size is zeroed here as well, for the case where an exception came after the width and
    // height were set.
    if (!image.IsValid()) {
        m_thumb.m_nWidth = 0;
        m_thumb.m_nHeight = 0;
    }
    // The names are kept even when loading failed.
    if (path != nullptr)
        m_thumb.m_strFileName = path;
    if (secondName != nullptr)
        m_thumb.m_strSecondName = secondName;
    return &m_thumb;
}

CThumbBmp* CThumbnail::MakeFromResource(int id)
{
    m_thumb.m_nWidth = 0;
    m_thumb.m_nHeight = 0;
    m_thumb.m_strFileName.clear();
    m_thumb.m_strSecondName.clear();
    kv::ImageKit bitmap;
    const std::string* bytes = ThumbResource(id);
    // Any failing step (an unknown id, a bad load or a failed Thumbnail call) returns an empty
    // image with the size left at 0 from the reset.
    if (bytes == nullptr || !bitmap.LoadMemory(bytes->data(), bytes->size(), kv::ImageFormatBmp) ||
        !bitmap.Thumbnail(m_nBoxWidth, m_nBoxHeight, kv::Rgb{255, 0, 0}, &m_thumb.m_image)) {
        m_thumb.m_image.Destroy();
        return &m_thumb;
    }
    // The size is the placeholder bitmap's own size, not the box size.
    m_thumb.m_nWidth = bitmap.GetWidth();
    m_thumb.m_nHeight = bitmap.GetHeight();
    return &m_thumb;
}
