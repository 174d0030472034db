/*
 * Copies a text into a picture's fixed, zero-padded twenty-byte unique string.
 */
#include "core/NewPicture.h"

#include <algorithm>
#include <cstring>

void NewPicture::SetUniqueString(std::string_view text)
{
    uniqueString.fill(0);
    std::memcpy(uniqueString.data(), text.data(), std::min(text.size(), uniqueString.size()));
}
