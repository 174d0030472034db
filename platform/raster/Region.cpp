#include "platform/raster/Region.h"

#include <algorithm>
#include <climits>

#include "platform/raster/RegionBuilder.h"

namespace kv {

Region Region::FromRect(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    Region r;
    if (left == right || top == bottom)
        return r;
    const int rows = bottom - top;
    r.top_ = top;
    r.rowStart_.resize(size_t(rows) + 1);
    for (int i = 0; i <= rows; ++i)
        r.rowStart_[size_t(i)] = uint32_t(i);
    r.spans_.assign(size_t(rows), RegionSpan{left, right});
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
    const size_t na = 2 * a.size();
    const size_t nb = 2 * b.size();
    size_t ia = 0;
    size_t ib = 0;
    bool inA = false;
    bool inB = false;
    bool inOut = false;
    int start = 0;
    while (ia < na || ib < nb) {
        const int xa = ia < na ? ((ia & 1) ? a[ia >> 1].x1 : a[ia >> 1].x0) : INT_MAX;
        const int xb = ib < nb ? ((ib & 1) ? b[ib >> 1].x1 : b[ib >> 1].x0) : INT_MAX;
        const int x = std::min(xa, xb);
        if (xa == x) {
            inA = !inA;
            ++ia;
        }
        if (xb == x) {
            inB = !inB;
            ++ib;
        }
        const bool v = Apply(op, inA, inB);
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
    r.rowStart_.reserve(size_t(bottom - top) + 1);
    r.rowStart_.push_back(0);
    r.spans_.reserve(a.spans_.size() + b.spans_.size());
    for (int y = top; y < bottom; ++y) {
        CombineRow(a.RowSpans(y), b.RowSpans(y), op, r.spans_);
        r.rowStart_.push_back(uint32_t(r.spans_.size()));
    }
    r.Trim();
    return r;
}

void Region::Offset(int dx, int dy)
{
    if (IsEmpty())
        return;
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
    return std::span<const RegionSpan>(spans_.data() + rowStart_[i], rowStart_[i + 1] - rowStart_[i]);
}

bool Region::Contains(int x, int y) const
{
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

void Region::Trim()
{
    const int rows = RowCount();
    int first = 0;
    while (first < rows && rowStart_[size_t(first)] == rowStart_[size_t(first) + 1])
        ++first;
    if (first == rows) {
        *this = Region();
        return;
    }
    int last = rows;  // one past the last non-empty row
    while (rowStart_[size_t(last) - 1] == rowStart_[size_t(last)])
        --last;
    if (first == 0 && last == rows)
        return;
    rowStart_.erase(rowStart_.begin() + last + 1, rowStart_.end());
    rowStart_.erase(rowStart_.begin(), rowStart_.begin() + first);
    const uint32_t base = rowStart_.front();
    if (base != 0) {
        spans_.erase(spans_.begin(), spans_.begin() + base);
        for (auto& s : rowStart_)
            s -= base;
    }
    spans_.resize(rowStart_.back());
    top_ += first;
}

} // namespace kv
