#pragma once
// The region builders of the transition effects. Every region is built for
// the local rectangle (0, 0, W, H) and cut to it: the effects draw through
// these regions into a W x H image, so nothing outside can show.
#include "platform/raster/Region.h"
#include "platform/raster/RegionBuilder.h"

// 5-pixel strips 10 pixels apart: rows driven by hx and rowMode, columns by vy
// and colMode (modes 0-5; see the .cpp). Empty when both modes are 0.
kv::Region TransitionStripRegion(int hx, int vy, int W, int H, int band, int rowMode, int colMode);
void TransitionAddStrips(kv::RegionBuilder& builder, int hx, int vy, int W, int H, int band,
                         int rowMode, int colMode);

kv::Region TransitionTriangleRegion(kv::RasterPoint a, kv::RasterPoint b, kv::RasterPoint c);

// The sector: centre, then n points from angle a0 on towards a1 (the last one
// step short of a1), at radius r.
kv::Region TransitionArcRegion(int cx, int cy, int r, double a0, double a1, int n);
// The same sector added to a builder (and so cut to its universe).
void TransitionAddArc(kv::RegionBuilder& builder, int cx, int cy, int r, double a0, double a1, int n);

// Half kind 0..7 of the W x H rectangle: left, right, top, bottom, upper-left,
// lower-right, upper-right, lower-left.
kv::Region TransitionHalfRegion(int W, int H, int kind);

// Rows (and columns) of 5 + (side mod 5) pixels every 5 pixels, each edge
// moved by a fresh random jitter; modes 1-4. Empty when both modes are 0.
kv::Region TransitionJaggedRegion(int hx, int vy, int W, int H, int rowMode, int colMode);

// A solid part plus a ragged zone of random blocks in front of the moving
// edge; modes 1 and 2. Empty when both modes are 0.
kv::Region TransitionBlockRegion(int hx, int vy, int W, int H, int rowMode, int colMode);

// Half kinds of TransitionHalfRegion, in complementary pairs.
enum TransitionHalf {
    TRANSITION_HALF_LEFT = 0,
    TRANSITION_HALF_RIGHT = 1,
    TRANSITION_HALF_TOP = 2,
    TRANSITION_HALF_BOTTOM = 3,
    TRANSITION_HALF_UPPER_LEFT = 4,   // above the diagonal from top-right to bottom-left
    TRANSITION_HALF_LOWER_RIGHT = 5,
    TRANSITION_HALF_UPPER_RIGHT = 6,  // above the diagonal from top-left to bottom-right
    TRANSITION_HALF_LOWER_LEFT = 7,
};
