#pragma once
// Whether a downloaded file is saved: a task's picture-filter profile held
// next to what file type detection found in the file.
//
// The worker copies the running task's profile in for every link; the
// download step fills the file facts after the first 8 KB and asks Accepts().
// The picture search uses one to test stored pictures against its criteria.
#include "core/ImageInfo.h"
#include "core/ProfileRecord.h"

class PictureFilter {
public:
    PictureFilter() = default;

    // True for the type codes that are saved as picture files: GIF, BMP, PNG,
    // JPEG, AVI, MPEG, TIFF, PCX, MOV and ASF. RealMedia and pages are not.
    bool IsPictureType() const;

    // True when the file passes the profile. The limits compare the way the
    // stored record types them: width, height and size as unsigned 32-bit
    // numbers, colour depth as signed bytes, resolution as unsigned 16-bit.
    // Width, height and depth are tested even when detection found none (0).
    bool Accepts() const;

    ProfileRecord m_profile;
    CImageInfo m_info;
};
