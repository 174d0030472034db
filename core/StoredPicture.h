#pragma once
// A picture of a run as it was stored in the picture database: the record as
// written, with the thumbnail the worker made (empty when none). The Pictures
// view receives these copies; it stores nothing itself.
#include "core/PictureRecord.h"
#include "core/ThumbBmp.h"

struct StoredPicture {
    PictureRecord record;
    CThumbBmp thumb;
    bool HasThumb() const { return thumb.m_image.IsValid(); }
};
