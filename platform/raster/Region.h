#pragma once
// A region: a set of pixels, as the GDI regions of the Windows program
// (CreateRectRgn, CreatePolygonRgn with the winding rule, CreateRoundRectRgn,
// CombineRgn, OffsetRgn).
//
// Stored as sorted, disjoint, non-touching spans per pixel row, with no empty
// first or last row. Consecutive rows with the same spans share one stored
// span list (a band, as in GDI's own regions), so tall shapes such as columns
// cost their span count once, not once per row. Equality compares pixels.
//
// Pixel rules (fixed here once; the frames of the effects depend on them):
// - a rectangle (l, t, r, b) covers l <= x < r, t <= y < b after swapping
//   reversed sides;
// - a polygon covers the pixels whose centre (x + 0.5, y + 0.5) is inside it
//   by the non-zero winding rule, left and top edges included, right and
//   bottom edges excluded, with the edge crossings computed exactly in
//   integers; so a polygon on a rectangle's corners equals the rectangle, and
//   two polygons sharing an edge never share a pixel nor leave a gap;
// - a rounded rectangle follows the Windows rules: it covers the rectangle
//   less its last column and row, the corner ellipse is clamped to that size,
//   below 2 pixels the corners are square; a corner pixel is inside when its
//   centre is within the ellipse.
#include <span>
#include <vector>

#include "platform/raster/RasterTypes.h"

namespace kv {

struct RegionSpan {
    int x0 = 0;  // first pixel
    int x1 = 0;  // one past the last pixel
    bool operator==(const RegionSpan&) const = default;
};

enum class RegionOp {
    And,   // RGN_AND
    Or,    // RGN_OR
    Xor,   // RGN_XOR
    Diff,  // RGN_DIFF: in the first, not in the second
};

class Region {
public:
    Region() = default;

    static Region FromRect(int left, int top, int right, int bottom);
    static Region FromRect(const RasterRect& r) { return FromRect(r.left, r.top, r.right, r.bottom); }
    static Region FromPolygon(const RasterPoint* points, int count);
    static Region FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth,
                                int ellipseHeight);
    static Region Combine(const Region& a, const Region& b, RegionOp op);

    void Offset(int dx, int dy);

    bool IsEmpty() const { return rowBegin_.empty(); }
    bool Contains(int x, int y) const;
    // The smallest rectangle holding every pixel; empty for an empty region.
    RasterRect Bounds() const;
    // Rows top() .. bottom() - 1 may hold spans.
    int TopRow() const { return top_; }
    int BottomRow() const { return top_ + RowCount(); }
    std::span<const RegionSpan> RowSpans(int y) const;
    size_t SpanCount() const { return spans_.size(); }

    bool operator==(const Region& other) const;

private:
    friend class RegionBuilder;
    int RowCount() const { return int(rowBegin_.size()); }
    // Row i of the region (y = top_ + i) holds spans_[rowBegin_[i], rowEnd_[i]).
    void PushRow(uint32_t begin, uint32_t end)
    {
        rowBegin_.push_back(begin);
        rowEnd_.push_back(end);
    }
    // Appends the spans stored from `begin` on as the next row, sharing the
    // previous row's list instead when it holds the same spans.
    void CloseRow(uint32_t begin);
    // Drops empty rows at both ends; an empty result becomes the default value.
    void Trim();

    int top_ = 0;
    std::vector<uint32_t> rowBegin_;
    std::vector<uint32_t> rowEnd_;
    std::vector<RegionSpan> spans_;
};

} // namespace kv
