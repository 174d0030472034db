#include "core/PictureRecord.h"

#include <algorithm>
#include <cstring>

std::string_view PictureRecord::UniqueString() const
{
    return std::string_view(uniqueString.data(), ::strnlen(uniqueString.data(), kUniqueLength));
}

void PictureRecord::SetUniqueString(std::string_view text)
{
    uniqueString.fill(0);
    if (!text.empty())  // an empty view may hold a null pointer
        std::memcpy(uniqueString.data(), text.data(), std::min(text.size(), kUniqueLength));
}
