/*
 * Implements the Windows-style MulDiv and rectangle intersection on plain integers.
 */
#include "platform/raster/RasterTypes.h"

#include <algorithm>
#include <climits>

namespace kv {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so 100000 * 100000 does not overflow before the division.
    const int64_t product = int64_t(a) * int64_t(b);
    int64_t den = c;
    int64_t num = product;
    // The divisor's sign is moved onto the numerator, so rounding works with a positive divisor:
    // MulDiv(5, 1, -2) gives num -5, den 2, q = -((5 + 1) / 2) = -3.
    if (den < 0) {
        den = -den;
        num = -num;
    }
    // Round halves away from zero: add half the divisor to the magnitude.
    const int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return int(q);
}

RasterRect IntersectRasterRect(const RasterRect& a, const RasterRect& b)
{
    RasterRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet come back all zero, never as an inverted rectangle.
    if (r.IsEmpty())
        return RasterRect{};
    return r;
}

} // namespace kv
