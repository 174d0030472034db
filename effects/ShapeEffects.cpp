// Entries drawn through one region per frame: curved fronts and iris (58, 59,
// 69, 70, 80-85), strips (60-64, 71-75, 86-99), jagged edges (65-68, 76-79,
// 100-109), triangles (110-117), blocks and cells (123-127), bars and grids
// (136-142, 145-148), clock wipes (143, 144), rotating shapes (149, 150).
#include <algorithm>
#include <cmath>
#include <utility>

#include "effects/BasicEffects.h"
#include "effects/TransitionRegions.h"
#include "effects/TransitionThreads.h"

using kv::RasterPoint;
using kv::RasterRect;
using kv::Region;
using kv::RegionBuilder;

namespace {

void CurvedFront(int index, const TransitionFrame& f, RegionBuilder& rb)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    switch (index) {
    case 58:  // from the left with a bulging front
        rb.AddRoundRect(-2 * W, -5, 2 * X, H + 5, 2 * W, 2 * W);
        break;
    case 59:  // from the right
        rb.AddRoundRect(W - 2 * X, -5, 3 * W, H + 5, 2 * W, 2 * W);
        break;
    case 69:  // from the top
        rb.AddRoundRect(-5, -2 * H, W + 5, 2 * Y, 2 * H, 2 * H);
        break;
    case 70:  // from the bottom
        rb.AddRoundRect(-5, H - 2 * Y, W + 5, 3 * H, 2 * H, 2 * H);
        break;
    case 80:  // quarter ellipses from the corners
        rb.AddRoundRect(-2 * W, -2 * H, 2 * X, 2 * Y, 2 * W, 2 * H);
        break;
    case 81:
        rb.AddRoundRect(W - 2 * X, -2 * H, 3 * W, 2 * Y, 2 * W, 2 * H);
        break;
    case 82:
        rb.AddRoundRect(-2 * W, H - 2 * Y, 2 * X, 3 * H, 2 * W, 2 * H);
        break;
    case 83:  // 2H wide corners, unlike 80-82: kept on purpose, it is how this effect looks
        rb.AddRoundRect(W - 2 * X, H - 2 * Y, 3 * W, 3 * H, 2 * H, 2 * H);
        break;
    case 84:  // iris opening
        rb.AddRoundRect(W / 2 - X, H / 2 - Y, W / 2 + X, H / 2 + Y, 9 * X / 5, 9 * Y / 5);
        break;
    default:
        break;
    }
}

// The strip effects' arguments: (horizontal progress, vertical progress, band,
// row mode, column mode).
struct StripArgs {
    int hx, vy, band, rowMode, colMode;
};

StripArgs StripArguments(int index, const TransitionFrame& f)
{
    const int X2 = 2 * f.X;
    const int Y2 = 2 * f.Y;
    const int B = f.B;
    switch (index) {
    case 60: return {X2, 0, B, 1, 0};
    case 61: return {X2, 0, B, 2, 0};
    case 62: return {X2, 0, B, 4, 0};
    case 63: return {X2, 0, B, 5, 0};
    case 64: return {f.X, 0, 0, 3, 0};
    case 71: return {0, Y2, B, 0, 1};
    case 72: return {0, Y2, B, 0, 2};
    case 73: return {0, Y2, B, 0, 4};
    case 74: return {0, Y2, B, 0, 5};
    case 75: return {0, f.Y, 0, 0, 3};
    case 86: return {X2, Y2, B, 1, 1};
    case 87: return {X2, Y2, B, 1, 2};
    case 88: return {X2, Y2, B, 2, 1};
    case 89: return {X2, Y2, B, 2, 2};
    case 90: return {X2, Y2, B, 4, 4};
    case 91: return {X2, Y2, B, 4, 5};
    case 92: return {X2, Y2, B, 5, 4};
    case 93: return {X2, Y2, B, 5, 5};
    case 94: return {f.X, f.Y, B, 1, 3};
    case 95: return {f.X, f.Y, B, 2, 3};
    case 96: return {f.X, f.Y, B, 3, 1};
    case 97: return {f.X, f.Y, B, 3, 2};
    case 98: return {f.X, f.Y, 0, 3, 3};
    default: return {0, 0, 0, 0, 0};
    }
}

// (row mode, column mode) of the jagged effects, with the progress they use.
void JaggedModes(int index, int& rowMode, int& colMode)
{
    static const int modes[][2] = {
        {1, 0}, {2, 0}, {3, 0}, {4, 0},                  // 65-68
        {0, 1}, {0, 2}, {0, 3}, {0, 4},                  // 76-79
        {1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}, {2, 3},  // 100-105
        {3, 1}, {3, 2}, {3, 3}, {4, 4},                  // 106-109
    };
    int k;
    if (index <= 68)
        k = index - 65;
    else if (index <= 79)
        k = 4 + index - 76;
    else
        k = 8 + index - 100;
    rowMode = modes[k][0];
    colMode = modes[k][1];
}

void AddTriangle(RegionBuilder& rb, RasterPoint a, RasterPoint b, RasterPoint c)
{
    const RasterPoint pts[3] = {a, b, c};
    rb.AddPolygon(pts, 3);
}

void Triangles(int index, const TransitionFrame& f, RegionBuilder& rb)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    switch (index) {
    case 110:
        AddTriangle(rb, {0, 0}, {2 * X, 0}, {0, 2 * Y});
        break;
    case 111:
        AddTriangle(rb, {W, 0}, {W - 2 * X, 0}, {W, 2 * Y});
        break;
    case 112:
        AddTriangle(rb, {0, H}, {2 * X, H}, {0, H - 2 * Y});
        break;
    case 113:
        AddTriangle(rb, {W, H}, {W - 2 * X, H}, {W, H - 2 * Y});
        break;
    case 114:
        AddTriangle(rb, {0, H}, {0, 0}, {X, H});
        AddTriangle(rb, {W, H}, {W, 0}, {W - X, 0});
        break;
    case 115:
        AddTriangle(rb, {W, 0}, {0, 0}, {W, Y});
        AddTriangle(rb, {W, H}, {0, H}, {0, H - Y});
        break;
    case 116: {
        const RasterPoint c{W / 2, H / 2};
        AddTriangle(rb, c, {0, H}, {0, H - Y});
        AddTriangle(rb, {0, 0}, {X, 0}, c);
        AddTriangle(rb, {W - X, H}, c, {W, H});
        AddTriangle(rb, c, {W, 0}, {W, Y});
        break;
    }
    case 117: {  // saw-tooth grid; a band of 0 counts as 1
        const int n = std::max(f.B <= 1 ? f.B : f.B / 2, 1);
        const int cw = W / n;
        const int ch = H / n;
        for (int i = n; i >= 0; --i)
            for (int j = n; j >= 0; --j) {
                const int ax = i * cw - X / n;
                const int ay = j * ch - Y / n;
                AddTriangle(rb, {ax, ay}, {ax + 2 * X / n, ay}, {ax, ay + 2 * Y / n});
            }
        break;
    }
    default:
        break;
    }
}

// Bars of the blinds: vertical bars every `step` from x = 0, each `width` wide.
void BarsFromStart(RegionBuilder& rb, bool vertical, int side, int other, int step, int width)
{
    for (int x = 0; x < side; x += step)
        vertical ? rb.AddRect(x, 0, x + width, other) : rb.AddRect(0, x, other, x + width);
}

// Bars ending at side, side - step, ... down to 0 included.
void BarsFromEnd(RegionBuilder& rb, bool vertical, int side, int other, int step, int width)
{
    for (int e = side; e >= 0; e -= step)
        vertical ? rb.AddRect(e - width, 0, e, other) : rb.AddRect(0, e - width, other, e);
}

// Bars centred in bands of `d`, each 2 * (p * d / 200) thick, while the bar's
// leading edge is inside the side.
void CentredBars(RegionBuilder& rb, bool vertical, int side, int other, int d, int p)
{
    const int half = p * d / 200;
    for (int c = d / 2; c - half < side; c += d)
        vertical ? rb.AddRect(c - half, 0, c + half, other) : rb.AddRect(0, c - half, other, c + half);
}

void Bars(int index, const TransitionFrame& f, RegionBuilder& rb)
{
    const int W = f.W;
    const int H = f.H;
    const int p = f.percent;
    // A target too small for the step gives a band or extent of 0: count it
    // as 1 so that no division by zero or endless bar loop can happen.
    const int B = std::max(f.B, 1);
    const int X = std::max(f.X, 1);
    const int Y = std::max(f.Y, 1);
    const int dw = std::max(W / B, 1);
    const int dh = std::max(H / B, 1);
    switch (index) {
    case 136:
        BarsFromStart(rb, true, W, H, dw, p * dw / 100);
        break;
    case 137:
        BarsFromStart(rb, false, H, W, dh, p * dh / 100);
        break;
    case 138:
        BarsFromStart(rb, true, W, H, X, p * X / 100);
        break;
    case 139:
        BarsFromEnd(rb, true, W, H, X, p * X / 100);
        break;
    case 140:
        BarsFromStart(rb, false, H, W, Y, p * Y / 100);
        break;
    case 141:
        BarsFromEnd(rb, false, H, W, Y, p * Y / 100);
        break;
    case 142: {  // grid of growing boxes
        const int n = std::max(f.B <= 1 ? f.B : f.B / 2, 1);
        const int hw = f.X / B;
        const int hh = f.Y / B;
        for (int i = n; i >= 0; --i)
            for (int j = n; j >= 0; --j) {
                const int cx = i * (W / n);
                const int cy = j * (H / n);
                rb.AddRect(cx - hw, cy - hh, cx + hw, cy + hh);
            }
        break;
    }
    case 145:
        CentredBars(rb, false, H, W, dh, p);
        BarsFromStart(rb, true, W, H, X, p * X / 100);
        break;
    case 146:
        CentredBars(rb, false, H, W, dh, p);
        BarsFromEnd(rb, true, W, H, X, p * X / 100);
        break;
    case 147:
        CentredBars(rb, true, W, H, dw, p);
        BarsFromStart(rb, false, H, W, Y, p * Y / 100);
        break;
    case 148:
        CentredBars(rb, true, W, H, dw, p);
        BarsFromEnd(rb, false, H, W, Y, p * Y / 100);
        break;
    default:
        break;
    }
}

void RotatingShape(int index, const TransitionFrame& f, RegionBuilder& rb)
{
    const int cx = f.W / 2;
    const int cy = f.H / 2;
    const int X = f.X;
    const int Y = f.Y;
    const double theta = f.percent * TRANSITION_PI / 50;
    if (index == 149) {
        // The X by Y rectangle centred on c (X/2 and Y/2 to each side).
        RasterPoint pts[4] = {{cx - X / 2, cy - Y / 2}, {cx + X / 2, cy - Y / 2},
                              {cx + X / 2, cy + Y / 2}, {cx - X / 2, cy + Y / 2}};
        TransitionRotatePoints(4, pts, cx, cy, theta);
        rb.AddPolygon(pts, 4);
    } else {
        RasterPoint pts[8] = {{cx - 2 * X, cy},         {cx - X / 2, cy - Y / 2}, {cx, cy - 2 * Y},
                              {cx + X / 2, cy - Y / 2}, {cx + 2 * X, cy},         {cx + X / 2, cy + Y / 2},
                              {cx, cy + 2 * Y},         {cx - X / 2, cy + Y / 2}};
        TransitionRotatePoints(8, pts, cx, cy, theta);
        rb.AddPolygon(pts, 8);
    }
}

// The entries whose region draws random numbers: built once, on the calling
// thread, so that the sequence is drawn in its order.
bool DrawsRandom(int index)
{
    return (index >= 65 && index <= 68) || (index >= 76 && index <= 79) || (index >= 100 && index <= 109) ||
           (index >= 123 && index <= 127);
}

// The effect's region for this frame, cut to the universe: the whole target,
// or (for the entries that draw no random numbers) a band of its rows.
Region ShapeRegion(int index, const TransitionFrame& f, const RasterRect& universe)
{
    const int W = f.W;
    const int H = f.H;
    const int X = f.X;
    const int Y = f.Y;
    RegionBuilder rb(universe);
    if (index == 58 || index == 59 || index == 69 || index == 70 || (index >= 80 && index <= 84)) {
        CurvedFront(index, f, rb);
        return rb.Build();
    }
    if (index == 85) {  // iris closing: the target outside a shrinking ellipse
        rb.AddRoundRect(X - W / 2, Y - H / 2, 3 * W / 2 - X, 3 * H / 2 - Y, 9 * (W - X) / 5, 9 * (H - Y) / 5);
        return Region::Combine(Region::FromRect(universe), rb.Build(), kv::RegionOp::Xor);
    }
    if ((index >= 60 && index <= 64) || (index >= 71 && index <= 75) || (index >= 86 && index <= 98)) {
        const StripArgs a = StripArguments(index, f);
        TransitionAddStrips(rb, a.hx, a.vy, W, H, a.band, a.rowMode, a.colMode);
        return rb.Build();
    }
    if (index == 99) {
        RegionBuilder other(universe);
        TransitionAddStrips(rb, 2 * X, 2 * Y, W, H, f.B, 1, 1);
        TransitionAddStrips(other, 2 * X, 2 * Y, W, H, f.B, 2, 2);
        return Region::Combine(rb.Build(), other.Build(), kv::RegionOp::And);
    }
    if ((index >= 65 && index <= 68) || (index >= 76 && index <= 79) || (index >= 100 && index <= 109)) {
        int rowMode;
        int colMode;
        JaggedModes(index, rowMode, colMode);
        return TransitionJaggedRegion(rowMode ? X : 0, colMode ? Y : 0, W, H, rowMode, colMode);
    }
    if (index >= 110 && index <= 117) {
        Triangles(index, f, rb);
        return rb.Build();
    }
    if (index >= 123 && index <= 126) {
        static const int modes[4][2] = {{1, 0}, {2, 0}, {0, 1}, {0, 2}};
        return TransitionBlockRegion(X, Y, W, H, modes[index - 123][0], modes[index - 123][1]);
    }
    if (index == 127) {  // random cells; a band of 0 counts as 1
        const int c = std::max(f.B > 1 ? f.B / 2 : f.B, 1);
        for (int x = 0; x < W; x += c)
            for (int y = 0; y < H; y += c)
                if (TransitionRandom(100) < f.percent)
                    rb.AddRect(x - c, y - c, x + c, y + c);
        return rb.Build();
    }
    if ((index >= 136 && index <= 142) || (index >= 145 && index <= 148)) {
        Bars(index, f, rb);
        return rb.Build();
    }
    if (index == 143 || index == 144) {  // clock wipes from 12 o'clock
        const int hw = W / 2;
        const int hh = H / 2;
        const int r = int(std::ceil(std::sqrt(double(hw) * hw + double(hh) * hh)));
        const double sweep = f.percent * TRANSITION_PI / 50;
        const double end = index == 143 ? -TRANSITION_HALF_PI + sweep : -TRANSITION_HALF_PI - sweep;
        TransitionAddArc(rb, hw, hh, r, -TRANSITION_HALF_PI, end, f.percent);
        return rb.Build();
    }
    if (index == 149 || index == 150) {
        RotatingShape(index, f, rb);
        return rb.Build();
    }
    return Region();
}

} // namespace

void TransitionShapeEffect(int index, const TransitionFrame& f)
{
    const RasterRect local{0, 0, f.W, f.H};
    const int parts = TransitionFrameParts(int64_t(f.W) * f.H);
    if (parts == 1) {
        f.Through(ShapeRegion(index, f, local));
        return;
    }
    // A large frame is drawn in bands of rows, on several threads: the
    // region cut to a band holds the same pixels there as the whole region.
    if (DrawsRandom(index)) {
        const Region region = ShapeRegion(index, f, local);
        TransitionSplitRange(f.H, parts, [&](int first, int last) { f.CopyThrough(region, first, last); });
    } else {
        TransitionSplitRange(f.H, parts, [&](int first, int last) {
            f.CopyThrough(ShapeRegion(index, f, RasterRect{0, first, f.W, last}), first, last);
        });
    }
    f.work.RemoveClip();
}
