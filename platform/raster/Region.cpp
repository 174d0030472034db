/*
 * Builds, combines and queries regions held as per-row span lists. Rectangles are built directly,
 * while polygons and rounded rectangles go through RegionBuilder. Combine sweeps both inputs row
 * by row with CombineRow. Results pass through CloseRow, which lets equal consecutive rows share
 * one span list, and then Trim, which drops empty end rows. Contains and Bounds read rows through
 * RowSpans, which gives an empty list outside the stored rows.
 */
#include "platform/raster/Region.h"

#include <algorithm>
#include <climits>

#include "platform/raster/RegionBuilder.h"

namespace kv {

Region Region::FromRect(int left, int top, int right, int bottom)
{
    // Reversed sides are swapped, so FromRect(5, 0, 2, 3) covers x 2 to 4 on rows 0 to 2.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    Region r;
    if (left == right || top == bottom)
        return r;
    const size_t rows = size_t(bottom - top);
    r.top_ = top;
    // Every row points at the one span [0, 1), so a rectangle stores a single span however tall it
    // is.
    r.rowBegin_.assign(rows, 0);
    r.rowEnd_.assign(rows, 1);
    r.spans_.push_back(RegionSpan{left, right});
    return r;
}

Region Region::FromPolygon(const RasterPoint* points, int count)
{
    RegionBuilder b;
    b.AddPolygon(points, count);
    return b.Build();
}

Region Region::FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth,
                             int ellipseHeight)
{
    RegionBuilder b;
    b.AddRoundRect(left, top, right, bottom, ellipseWidth, ellipseHeight);
    return b.Build();
}

namespace {

bool Apply(RegionOp op, bool a, bool b)
{
    switch (op) {
    case RegionOp::And:
        return a && b;
    case RegionOp::Or:
        return a || b;
    case RegionOp::Xor:
        return a != b;
    case RegionOp::Diff:
        return a && !b;
    }
    return false;
}

// Sweeps the boundaries of two canonical span lists in order and emits the
// spans where the operation holds.
void CombineRow(std::span<const RegionSpan> a, std::span<const RegionSpan> b, RegionOp op,
                std::vector<RegionSpan>& out)
{
    // Each span gives two boundaries, x0 at index 2k and x1 at 2k + 1, so an odd index ends a
    // span.
    const size_t na = 2 * a.size();
    const size_t nb = 2 * b.size();
    size_t ia = 0;
    size_t ib = 0;
    bool inA = false;
    bool inB = false;
    bool inOut = false;
    int start = 0;
    while (ia < na || ib < nb) {
        // A finished list yields INT_MAX, so the other list's remaining boundaries come first.
        const int xa = ia < na ? ((ia & 1) ? a[ia >> 1].x1 : a[ia >> 1].x0) : INT_MAX;
        const int xb = ib < nb ? ((ib & 1) ? b[ib >> 1].x1 : b[ib >> 1].x0) : INT_MAX;
        const int x = std::min(xa, xb);
        // When both lists have a boundary at the same x, both flags toggle before the operation is
        // tested. So [0,2) in a and [2,4) in b under Or give one span [0,4), not two touching
        // spans.
        if (xa == x) {
            inA = !inA;
            ++ia;
        }
        if (xb == x) {
            inB = !inB;
            ++ib;
        }
        const bool v = Apply(op, inA, inB);
        // Spans are emitted only where the result changes, so the output stays sorted, disjoint
        // and non-touching.
        if (v != inOut) {
            if (v)
                start = x;
            else
                out.push_back({start, x});
            inOut = v;
        }
    }
}

} // namespace

Region Region::Combine(const Region& a, const Region& b, RegionOp op)
{
    int top;
    int bottom;
    if (a.IsEmpty() && b.IsEmpty())
        return Region();
    if (a.IsEmpty()) {
        top = b.TopRow();
        bottom = b.BottomRow();
    } else if (b.IsEmpty()) {
        top = a.TopRow();
        bottom = a.BottomRow();
    } else {
        top = std::min(a.TopRow(), b.TopRow());
        bottom = std::max(a.BottomRow(), b.BottomRow());
    }
    // And sweeps only rows both inputs cover, and Diff only the first input's rows: a on rows 0-10
    // and b on 5-20 sweep rows 5-10 for And.
    if (op == RegionOp::And) {
        top = std::max(a.TopRow(), b.TopRow());
        bottom = std::min(a.BottomRow(), b.BottomRow());
        if (a.IsEmpty() || b.IsEmpty() || top >= bottom)
            return Region();
    } else if (op == RegionOp::Diff) {
        if (a.IsEmpty())
            return Region();
        top = a.TopRow();
        bottom = a.BottomRow();
    }
    Region r;
    r.top_ = top;
    r.rowBegin_.reserve(size_t(bottom - top));
    r.rowEnd_.reserve(size_t(bottom - top));
    std::span<const RegionSpan> lastA;
    std::span<const RegionSpan> lastB;
    bool haveLast = false;
    // Rows outside an input's range get an empty span list from RowSpans, so Or and Xor copy the
    // other input there.
    for (int y = top; y < bottom; ++y) {
        const auto ra = a.RowSpans(y);
        const auto rb = b.RowSpans(y);
        // Rows that share their inputs' span lists give the same result.
        if (haveLast && ra.data() == lastA.data() && ra.size() == lastA.size() && rb.data() == lastB.data() &&
            rb.size() == lastB.size()) {
            // Reusing the previous result row's indices without a sweep keeps the input bands as
            // bands in the result.
            r.PushRow(r.rowBegin_.back(), r.rowEnd_.back());
            continue;
        }
        const uint32_t begin = uint32_t(r.spans_.size());
        CombineRow(ra, rb, op, r.spans_);
        r.CloseRow(begin);
        lastA = ra;
        lastB = rb;
        haveLast = true;
    }
    // And, Xor and Diff can leave empty rows at either end, which the region's invariant forbids.
    r.Trim();
    return r;
}

void Region::Offset(int dx, int dy)
{
    if (IsEmpty())
        return;
    // Row indices are relative to top_, so only top_ and the span x values move.
    top_ += dy;
    for (auto& s : spans_) {
        s.x0 += dx;
        s.x1 += dx;
    }
}

std::span<const RegionSpan> Region::RowSpans(int y) const
{
    if (y < top_ || y >= BottomRow())
        return {};
    const size_t i = size_t(y - top_);
    return std::span<const RegionSpan>(spans_.data() + rowBegin_[i], rowEnd_[i] - rowBegin_[i]);
}

bool Region::Contains(int x, int y) const
{
    // Spans are sorted, so the scan stops at the first span that starts right of x.
    for (const auto& s : RowSpans(y)) {
        if (x < s.x0)
            return false;
        if (x < s.x1)
            return true;
    }
    return false;
}

RasterRect Region::Bounds() const
{
    if (IsEmpty())
        return RasterRect{};
    // Relies on the stored first and last rows being non-empty. Each row's extremes are front().x0
    // and back().x1, because spans are sorted.
    int left = INT_MAX;
    int right = INT_MIN;
    for (int y = top_; y < BottomRow(); ++y) {
        const auto row = RowSpans(y);
        if (row.empty())
            continue;
        left = std::min(left, row.front().x0);
        right = std::max(right, row.back().x1);
    }
    return RasterRect{left, top_, right, BottomRow()};
}

void Region::CloseRow(uint32_t begin)
{
    const uint32_t end = uint32_t(spans_.size());
    if (!rowBegin_.empty()) {
        const uint32_t pb = rowBegin_.back();
        const uint32_t pe = rowEnd_.back();
        // When the new spans equal the previous row's, the fresh copies are dropped and the row
        // points at the earlier list.
        if (pe - pb == end - begin && std::equal(spans_.begin() + begin, spans_.end(), spans_.begin() + pb)) {
            spans_.resize(begin);
            PushRow(pb, pe);
            return;
        }
    }
    PushRow(begin, end);
}

void Region::Trim()
{
    const size_t rows = rowBegin_.size();
    size_t first = 0;
    while (first < rows && rowBegin_[first] == rowEnd_[first])
        ++first;
    if (first == rows) {
        *this = Region();
        return;
    }
    size_t last = rows;  // one past the last non-empty row
    // Stops at or before row first, which is known to be non-empty.
    while (rowBegin_[last - 1] == rowEnd_[last - 1])
        --last;
    if (first == 0 && last == rows)
        return;
    // The tail is erased before the head, so the index last still refers to the original rows.
    rowBegin_.erase(rowBegin_.begin() + ptrdiff_t(last), rowBegin_.end());
    rowEnd_.erase(rowEnd_.begin() + ptrdiff_t(last), rowEnd_.end());
    rowBegin_.erase(rowBegin_.begin(), rowBegin_.begin() + ptrdiff_t(first));
    rowEnd_.erase(rowEnd_.begin(), rowEnd_.begin() + ptrdiff_t(first));
    // The span list is left untouched; only the row indices shrink, so spans of dropped rows stay
    // stored but unreferenced.
    top_ += int(first);
}

bool Region::operator==(const Region& other) const
{
    // Any two empty regions are equal, whatever their top_.
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() == other.IsEmpty();
    if (top_ != other.top_ || RowCount() != other.RowCount())
        return false;
    // Rows are compared by content, not by index, so regions that share span lists differently
    // still compare equal.
    for (int y = TopRow(); y < BottomRow(); ++y) {
        const auto a = RowSpans(y);
        const auto b = other.RowSpans(y);
        if (!std::equal(a.begin(), a.end(), b.begin(), b.end()))
            return false;
    }
    return true;
}

} // namespace kv
