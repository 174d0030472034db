#include "platform/raster/RegionBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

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

// The piece list of the last builder that ended on this thread: a builder
// takes it over, so that one built every frame does not grow a new list from
// nothing each time.
std::vector<RegionBuilder::Item>& RegionBuilder::SpareItems()
{
    thread_local std::vector<Item> spare;
    return spare;
}

RegionBuilder::RegionBuilder()
{
    items_.swap(SpareItems());
    items_.clear();
}

RegionBuilder::RegionBuilder(const RasterRect& universe) : RegionBuilder()
{
    universe_ = universe;
    clipped_ = true;
}

RegionBuilder::~RegionBuilder()
{
    std::vector<Item>& spare = SpareItems();
    if (items_.capacity() > spare.capacity())
        spare.swap(items_);
}

void RegionBuilder::AddSpan(int y, int x0, int x1)
{
    if (clipped_) {
        if (y < universe_.top || y >= universe_.bottom)
            return;
        x0 = std::max(x0, universe_.left);
        x1 = std::min(x1, universe_.right);
    }
    if (x0 < x1)
        items_.push_back({y, y + 1, x0, x1});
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
    items_.push_back({top, bottom, left, right});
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
    // Kept per thread: effects add thousands of small polygons per frame.
    thread_local std::vector<Crossing> crossings;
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
    // Working lists kept per thread: effects build a region for every frame,
    // and growing fresh lists of this size each time costs more than the sweep.
    thread_local std::vector<int> edges;
    thread_local std::vector<uint32_t> start;
    thread_local std::vector<char> isEdge;
    thread_local std::vector<Item> sorted;
    thread_local std::vector<Item> active;
    thread_local std::vector<Item> merged;
    thread_local std::vector<RegionSpan> row;
    edges.clear();
    active.clear();
    int ymin = INT_MAX;
    int ymax = INT_MIN;
    for (const auto& it : items_) {
        ymin = std::min(ymin, it.y0);
        ymax = std::max(ymax, it.y1);
    }
    // Band edges: every row where a piece starts or ends; pieces in order of
    // their first row. A counting sort when the rows are few (the usual case:
    // pieces cut to a target), a comparison sort otherwise.
    const int64_t range = int64_t(ymax) - ymin;
    if (range <= std::max<int64_t>(4096, 8 * int64_t(items_.size()))) {
        start.assign(size_t(range) + 2, 0);
        isEdge.assign(size_t(range) + 1, 0);
        for (const auto& it : items_) {
            ++start[size_t(it.y0 - ymin) + 1];
            isEdge[size_t(it.y0 - ymin)] = 1;
            isEdge[size_t(it.y1 - ymin)] = 1;
        }
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        sorted.resize(items_.size());
        for (const auto& it : items_)
            sorted[start[size_t(it.y0 - ymin)]++] = it;
        items_.swap(sorted);
        for (size_t i = 0; i < isEdge.size(); ++i)
            if (isEdge[i])
                edges.push_back(ymin + int(i));
    } else {
        std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.y0 < b.y0; });
        edges.reserve(2 * items_.size());
        for (const auto& it : items_) {
            edges.push_back(it.y0);
            edges.push_back(it.y1);
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }

    r.top_ = edges.front();
    const size_t rows = size_t(edges.back() - edges.front());
    r.rowBegin_.reserve(rows);
    r.rowEnd_.reserve(rows);
    r.spans_.reserve(std::min<size_t>(items_.size(), size_t(1) << 20));
    // The pieces covering the current band, kept in order of their left
    // edge: a band adds only the pieces that start at it (sorted among
    // themselves, then merged in), so the many long pieces that cross band
    // after band are not sorted again at every band.
    const auto byLeft = [](const Item& a, const Item& b) { return a.x0 < b.x0; };
    size_t next = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int ya = edges[k];
        const int yb = edges[k + 1];
        std::erase_if(active, [ya](const Item& it) { return it.y1 <= ya; });
        const size_t first = next;
        while (next < items_.size() && items_[next].y0 <= ya)
            ++next;
        if (next > first) {
            const auto b = items_.begin() + ptrdiff_t(first);
            const auto e = items_.begin() + ptrdiff_t(next);
            std::sort(b, e, byLeft);
            if (active.empty()) {
                active.assign(b, e);
            } else {
                merged.clear();
                std::merge(active.begin(), active.end(), b, e, std::back_inserter(merged), byLeft);
                active.swap(merged);
            }
        }
        // The band's union, merged in a scratch row first (its length stays
        // in a register rather than in the region's list at every piece).
        if (row.size() < active.size())
            row.resize(active.size());
        RegionSpan* const out = row.data();
        size_t m = 0;
        for (const auto& p : active) {
            if (m > 0 && p.x0 <= out[m - 1].x1)
                out[m - 1].x1 = std::max(out[m - 1].x1, p.x1);
            else
                out[m++] = {p.x0, p.x1};
        }
        const uint32_t begin = uint32_t(r.spans_.size());
        r.spans_.insert(r.spans_.end(), out, out + m);
        r.CloseRow(begin);
        for (int y = ya + 1; y < yb; ++y)
            r.PushRow(r.rowBegin_.back(), r.rowEnd_.back());
    }
    items_.clear();
    r.Trim();
    return r;
}

} // namespace kv
