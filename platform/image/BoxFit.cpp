#include "platform/image/BoxFit.h"

#include <cstdint>

namespace kv {
namespace {

// float -> side length, truncated toward zero, at least 1, at most limit
// (NaN and infinities from a zero box land on 1 or the limit, not on UB).
int SideFromFloat(float v, int limit)
{
    if (!(v >= 1.0f))
        return 1;
    if (v >= static_cast<float>(limit))
        return limit;
    return static_cast<int>(v);
}

} // namespace

BoxFit FitIntoBox(int width, int height, int boxWidth, int boxHeight)
{
    BoxFit fit;
    fit.width = width;
    fit.height = height;
    if (width <= 0 || height <= 0)
        return fit;
    if (static_cast<uint32_t>(width) <= static_cast<uint32_t>(boxWidth) &&
        static_cast<uint32_t>(height) <= static_cast<uint32_t>(boxHeight))
        return fit;

    // Every step in float, as the stored thumbnails were always made: a
    // double product truncates some widths one pixel lower.
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float ratio = static_cast<float>(boxWidth) / static_cast<float>(boxHeight);
    const float scale = (w < h * ratio) ? static_cast<float>(boxHeight) / h
                                        : static_cast<float>(boxWidth) / w;
    const float nw = w * scale;
    const float nh = h * scale;
    fit.shrink = true;
    fit.width = SideFromFloat(nw, width);
    fit.height = SideFromFloat(nh, height);
    return fit;
}

} // namespace kv
