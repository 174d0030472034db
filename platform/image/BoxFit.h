#pragma once
// The rule that fits a picture into a thumbnail box.

namespace kv {

struct BoxFit {
    bool shrink = false;  // the picture is larger than the box
    int width = 0;        // the size to shrink to (the picture's own when it fits)
    int height = 0;
};

// A picture that fits (neither side larger, compared unsigned) keeps its size;
// a larger one is scaled by the smaller of boxW/w and boxH/h, computed in
// single precision, and each side truncated, at least 1. The single-precision
// product matters: 100 x 50 in 90 x 90 gives 90 x 45, where double gives 89.
BoxFit FitIntoBox(int width, int height, int boxWidth, int boxHeight);

} // namespace kv
