#pragma once
// Builds one region from many rectangles, polygons and rounded rectangles in
// one pass: the pieces are collected as rectangles (polygons and rounded
// rectangles as one-row rectangles) and merged by one sweep from top to
// bottom, instead of one CombineRgn(RGN_OR) per piece, which costs the size of
// the whole region for every piece (thousands of pieces per frame in some
// effects). Rows between two piece edges share one span list.
//
// An optional universe rectangle clips every piece as it is added; the union
// then equals the full union intersected with the universe.
#include <vector>

#include "platform/raster/Region.h"

namespace kv {

class RegionBuilder {
public:
    RegionBuilder();
    explicit RegionBuilder(const RasterRect& universe);
    ~RegionBuilder();
    RegionBuilder(const RegionBuilder&) = default;
    RegionBuilder(RegionBuilder&&) = default;
    RegionBuilder& operator=(const RegionBuilder&) = default;
    RegionBuilder& operator=(RegionBuilder&&) = default;

    void AddSpan(int y, int x0, int x1);
    void AddRect(int left, int top, int right, int bottom);
    void AddRect(const RasterRect& r) { AddRect(r.left, r.top, r.right, r.bottom); }
    void AddPolygon(const RasterPoint* points, int count);
    void AddRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    void AddRegion(const Region& region);

    bool HasPieces() const { return !items_.empty(); }
    // The union of everything added; the builder is empty again afterwards.
    Region Build();

private:
    struct Item {
        int y0;
        int y1;
        int x0;
        int x1;
    };
    // The piece list a builder leaves to the next one on its thread.
    static std::vector<Item>& SpareItems();
    std::vector<Item> items_;
    RasterRect universe_;
    bool clipped_ = false;
};

} // namespace kv
