#pragma once
// The thumbnail record that crosses subsystems: a download worker makes one
// for each new picture, the picture database stores and reads it back, the
// picture views draw it.
#include <cstdint>
#include <string>

#include "platform/image/ImageKit.h"

class CThumbBmp {
public:
    CThumbBmp() = default;
    virtual ~CThumbBmp() = default;
    CThumbBmp(const CThumbBmp&) = default;
    CThumbBmp& operator=(const CThumbBmp&) = default;
    CThumbBmp(CThumbBmp&&) noexcept = default;
    CThumbBmp& operator=(CThumbBmp&&) noexcept = default;

    // What the picture views copy from a thumbnail: the image and the
    // full-size width and height; the names stay as they are.
    void Copy(const CThumbBmp& other)
    {
        m_image.Copy(other.m_image);
        m_nWidth = other.m_nWidth;
        m_nHeight = other.m_nHeight;
    }

    kv::ImageKit m_image;         // the thumbnail's pixels
    std::string m_strFileName;    // full path of the picture it was made from
    std::string m_strSecondName;  // the caller's second name (the picture's source file name)
    int32_t m_nWidth = 0;         // size of the full picture, before shrinking
    int32_t m_nHeight = 0;
};
