#include "engine/PictureFilter.h"

#include <cstdint>

namespace {

// Below a minimum, or above a maximum that is not 0.
template <class T>
bool OutsideLimits(T value, T minimum, T maximum)
{
    return value < minimum || (maximum != 0 && value > maximum);
}

} // namespace

bool PictureFilter::IsPictureType() const
{
    switch (m_info.m_nType) {
    case IMGTYPE_GIF:
    case IMGTYPE_BMP:
    case IMGTYPE_PNG:
    case IMGTYPE_JPEG:
    case IMGTYPE_AVI:
    case IMGTYPE_MPEG:
    case IMGTYPE_TIFF:
    case IMGTYPE_PCX:
    case IMGTYPE_MOV:
    case IMGTYPE_ASF:
        return true;
    default:
        return false;
    }
}

bool PictureFilter::Accepts() const
{
    const ProfileRecord& p = m_profile;
    const CImageInfo& f = m_info;

    if (f.m_nType == IMGTYPE_OTHER)
        return true;

    // A top-down BMP's negative height is a huge unsigned number here: it
    // passes any minimum and fails any maximum.
    if (OutsideLimits(static_cast<uint32_t>(f.m_nWidth), static_cast<uint32_t>(p.minWidth),
                      static_cast<uint32_t>(p.maxWidth)))
        return false;
    if (OutsideLimits(static_cast<uint32_t>(f.m_nHeight), static_cast<uint32_t>(p.minHeight),
                      static_cast<uint32_t>(p.maxHeight)))
        return false;

    // Depth limits are signed bytes (a stored 200 is -56) against a 16-bit depth.
    if (OutsideLimits<int>(static_cast<int16_t>(f.m_nColorDepth), static_cast<int8_t>(p.minDepth),
                           static_cast<int8_t>(p.maxDepth)))
        return false;

    // A size or resolution of 0 means none was given and passes both limits.
    const uint32_t size = static_cast<uint32_t>(f.m_nFileSize);
    if (size != 0 &&
        OutsideLimits(size, static_cast<uint32_t>(p.minSize), static_cast<uint32_t>(p.maxSize)))
        return false;
    const int resolution = f.m_nResolution;
    if (resolution != 0 &&
        OutsideLimits<int>(resolution, static_cast<uint16_t>(p.minResolution),
                           static_cast<uint16_t>(p.maxResolution)))
        return false;

    switch (f.m_nType) {
    case IMGTYPE_GIF:
        return p.getGif != 0 && (p.onlyAnimatedGif == 0 || f.m_nFrames > 1);
    case IMGTYPE_JPEG:
        return p.getJpg != 0;
    case IMGTYPE_BMP:
        return p.getBmp != 0;
    case IMGTYPE_TIFF:
        return p.getTif != 0;
    case IMGTYPE_PCX:
        return p.getPcx != 0;
    case IMGTYPE_PNG:
        return p.getPng != 0;
    case IMGTYPE_AVI:
        return p.getAvi != 0;
    case IMGTYPE_MPEG:
        return p.getMpg != 0;
    case IMGTYPE_ASF:
        return p.getAsf != 0;
    case IMGTYPE_RM:
        return p.getRm != 0;
    default:
        return false;  // MOV and everything else
    }
}
