#include "platform/raster/RegionBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace kv {

namespace {

int64_t FloorDiv(int64_t a, int64_t b)  // b > 0
{
    int64_t q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b)  // b > 0
{
    return -FloorDiv(-a, b);
}

} // namespace

void RegionBuilder::AddSpan(int y, int x0, int x1)
{
    if (clipped_) {
        if (y < universe_.top || y >= universe_.bottom)
            return;
        x0 = std::max(x0, universe_.left);
        x1 = std::min(x1, universe_.right);
    }
    if (x0 < x1)
        items_.push_back({y, x0, x1});
}

void RegionBuilder::AddRect(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (clipped_) {
        left = std::max(left, universe_.left);
        right = std::min(right, universe_.right);
        top = std::max(top, universe_.top);
        bottom = std::min(bottom, universe_.bottom);
    }
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y)
        items_.push_back({y, left, right});
}

void RegionBuilder::AddPolygon(const RasterPoint* points, int count)
{
    if (count < 3)
        return;
    int ymin = INT_MAX;
    int ymax = INT_MIN;
    for (int i = 0; i < count; ++i) {
        ymin = std::min(ymin, points[i].y);
        ymax = std::max(ymax, points[i].y);
    }
    if (clipped_) {
        ymin = std::max(ymin, universe_.top);
        ymax = std::min(ymax, universe_.bottom);
    }
    struct Crossing {
        int64_t x;
        int dir;
    };
    std::vector<Crossing> crossings;
    crossings.reserve(size_t(count));
    for (int y = ymin; y < ymax; ++y) {
        crossings.clear();
        // Row centre yc = y + 0.5. An edge from (x0, y0) to (x1, y1) crosses it
        // when min(y0, y1) <= y < max(y0, y1); the first pixel whose centre is
        // at or right of the crossing is ceil(xc - 0.5), computed exactly.
        for (int i = 0; i < count; ++i) {
            const RasterPoint& a = points[i];
            const RasterPoint& b = points[(i + 1) % count];
            if (a.y == b.y)
                continue;
            const int lo = std::min(a.y, b.y);
            const int hi = std::max(a.y, b.y);
            if (y < lo || y >= hi)
                continue;
            const int64_t dy = int64_t(b.y) - a.y;
            const int64_t dx = int64_t(b.x) - a.x;
            int64_t num = 2 * int64_t(a.x) * dy + (2 * int64_t(y) + 1 - 2 * int64_t(a.y)) * dx - dy;
            int64_t den = 2 * dy;
            if (den < 0) {
                num = -num;
                den = -den;
            }
            crossings.push_back({CeilDiv(num, den), dy > 0 ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        int64_t start = 0;
        for (const auto& c : crossings) {
            const int before = winding;
            winding += c.dir;
            if (before == 0 && winding != 0)
                start = c.x;
            else if (before != 0 && winding == 0 && c.x > start)
                AddSpan(y, int(std::clamp<int64_t>(start, INT_MIN, INT_MAX)),
                        int(std::clamp<int64_t>(c.x, INT_MIN, INT_MAX)));
        }
    }
}

void RegionBuilder::AddRoundRect(int left, int top, int right, int bottom, int ellipseWidth,
                                 int ellipseHeight)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // Windows leaves out the last column and row and clamps the corner
    // ellipse to what remains.
    --right;
    --bottom;
    if (right <= left || bottom <= top)
        return;
    const int ew = std::min(right - left, std::abs(ellipseWidth));
    const int eh = std::min(bottom - top, std::abs(ellipseHeight));
    if (ew < 2 || eh < 2) {
        AddRect(left, top, right, bottom);
        return;
    }
    const double a = ew / 2.0;
    const double b = eh / 2.0;
    const int height = bottom - top;
    int y0 = top;
    int y1 = bottom;
    if (clipped_) {
        y0 = std::max(y0, universe_.top);
        y1 = std::min(y1, universe_.bottom);
    }
    for (int y = y0; y < y1; ++y) {
        const double yc = y - top + 0.5;
        double ey = 0;
        if (yc < b)
            ey = b - yc;
        else if (yc > height - b)
            ey = yc - (height - b);
        int inset = 0;
        if (ey > 0) {
            const double t = ey / b;
            const double hw = a * std::sqrt(std::max(0.0, 1.0 - t * t));
            inset = std::max(0, int(std::ceil(a - hw - 0.5)));
        }
        AddSpan(y, left + inset, right - inset);
    }
}

void RegionBuilder::AddRegion(const Region& region)
{
    for (int y = region.TopRow(); y < region.BottomRow(); ++y)
        for (const auto& s : region.RowSpans(y))
            AddSpan(y, s.x0, s.x1);
}

Region RegionBuilder::Build()
{
    Region r;
    if (items_.empty())
        return r;
    int ymin = INT_MAX;
    int ymax = INT_MIN;
    for (const auto& it : items_) {
        ymin = std::min(ymin, it.y);
        ymax = std::max(ymax, it.y);
    }
    const size_t rows = size_t(ymax - ymin) + 1;
    // Counting sort of the spans by row.
    std::vector<uint32_t> start(rows + 1, 0);
    for (const auto& it : items_)
        ++start[size_t(it.y - ymin) + 1];
    for (size_t i = 0; i < rows; ++i)
        start[i + 1] += start[i];
    std::vector<RegionSpan> sorted(items_.size());
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (const auto& it : items_)
            sorted[fill[size_t(it.y - ymin)]++] = {it.x0, it.x1};
    }
    items_.clear();

    r.top_ = ymin;
    r.rowStart_.reserve(rows + 1);
    r.rowStart_.push_back(0);
    r.spans_.reserve(sorted.size());
    for (size_t row = 0; row < rows; ++row) {
        auto first = sorted.begin() + start[row];
        auto last = sorted.begin() + start[row + 1];
        if (!std::is_sorted(first, last, [](const RegionSpan& l, const RegionSpan& rr) { return l.x0 < rr.x0; }))
            std::sort(first, last, [](const RegionSpan& l, const RegionSpan& rr) { return l.x0 < rr.x0; });
        const size_t rowBegin = r.spans_.size();
        for (auto it = first; it != last; ++it) {
            if (r.spans_.size() > rowBegin && it->x0 <= r.spans_.back().x1)
                r.spans_.back().x1 = std::max(r.spans_.back().x1, it->x1);
            else
                r.spans_.push_back(*it);
        }
        r.rowStart_.push_back(uint32_t(r.spans_.size()));
    }
    return r;
}

} // namespace kv
