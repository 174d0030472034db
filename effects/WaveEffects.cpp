// Entries 295 to 310: sine waves (295-302), parabolic curtains (303-308) and
// bands (309, 310).
//
// The waves and curtains send every source pixel to one destination in the
// work image, straight through the bits (no clip applies), and copy it there
// when the destination lies inside the image. Destinations that no source
// pixel reaches keep what earlier frames left; where two source pixels meet,
// the later one in the walk wins. Every collision stays within one row (row
// waves, row curtains) or one column (column waves, column curtains), so the
// loops below walk the images row by row and keep per-column state where the
// walk of a column matters; each row or column still sees its pixels in the
// order of the walk (rows from the left, columns from the top).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/TransitionFrame.h"
#include "effects/WaveEffects.h"

namespace {

// 4 pi as the original writes it: two full sine periods over the side.
constexpr double kFourPi = 12.56637061436;

struct WaveImages {
    uint8_t* work = nullptr;
    int workStride = 0;
    const uint8_t* source = nullptr;
    int sourceStride = 0;
    int W = 0;  // the size both images share
    int H = 0;

    bool Open(kv::MemoryDC& workDC, const kv::MemoryDC& sourceDC)
    {
        int w, h, sw, sh;
        work = TransitionDibBits(workDC, &w, &h, &workStride);
        source = TransitionDibBits(sourceDC, &sw, &sh, &sourceStride);
        W = std::min(w, sw);
        H = std::min(h, sh);
        return work && source && W > 0 && H > 0;
    }
    uint8_t* WorkRow(int y) const { return TransitionPixelAt(work, workStride, 0, y); }
    const uint8_t* SourceRow(int y) const { return TransitionPixelAt(source, sourceStride, 0, y); }
};

inline void CopyPixel(uint8_t* d, const uint8_t* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// The kinds of wave, the same for rows and columns (t runs along the wave, L
// is the side along it, s the sine of the line's phase):
//   0  trunc(t + s * ((L - t) * (100 - p) / 100))   shift falling to 0 at the far edge
//   1  trunc(t * (1 + s * a))                       stretched about the near edge
//   2  trunc(s * a * L / 2 + t * (1 - s * a))       stretched about the centre
//   3  t + trunc(s * (100 - p) * L / 200)           the whole line shifted
// with a = (100 - p) / 100. Kind 0's inner (L - t) * (100 - p) / 100 is integer
// arithmetic, as in C. Kinds 1 and 2 accumulate: a running sum starts at the
// value for t = 0 and adds the per-pixel increment, truncated at every pixel.
struct WaveLine {
    int kind = 0;
    int p = 0;
    int L = 0;
    double s = 0;
    double acc = 0;   // kinds 1, 2: the running destination
    double inc = 0;   // kinds 1, 2: its increment per pixel
    int shift = 0;    // kind 3

    void Start(int kind_, int p_, int L_, double s_)
    {
        kind = kind_;
        p = p_;
        L = L_;
        s = s_;
        const double a = (100 - p) / 100.0;
        switch (kind) {
        case 1:
            acc = 0;
            inc = 1 + s * a;
            break;
        case 2:
            acc = s * a * L / 2;
            inc = 1 - s * a;
            break;
        case 3:
            shift = int(s * (100 - p) * L / 200);
            break;
        default:
            break;
        }
    }

    // Destination of the pixel at t; the pixels of a line come in order t = 0, 1, ...
    int Next(int t)
    {
        switch (kind) {
        case 0:
            return int(t + s * double((L - t) * (100 - p) / 100));
        case 1:
        case 2: {
            const int d = int(acc);
            acc += inc;
            return d;
        }
        default:
            return t + shift;
        }
    }
};

// 295-298: each row y with phase y * 4pi / H, moved along x.
void RowWave(int kind, const WaveImages& im, int p)
{
    WaveLine line;
    for (int y = 0; y < im.H; ++y) {
        line.Start(kind, p, im.W, std::sin(y * kFourPi / im.H));
        const uint8_t* src = im.SourceRow(y);
        uint8_t* dst = im.WorkRow(y);
        if (kind == 3) {
            // One shift for the whole row: copy the part that stays inside.
            const int shift = line.shift;
            const int from = std::max(0, -shift);
            const int to = std::min(im.W, im.W - shift);
            if (from < to)
                std::memcpy(dst + 3 * size_t(from + shift), src + 3 * size_t(from), 3 * size_t(to - from));
            continue;
        }
        for (int t = 0; t < im.W; ++t) {
            const int d = line.Next(t);
            if (d >= 0 && d < im.W)
                CopyPixel(dst + 3 * size_t(d), src + 3 * size_t(t));
        }
    }
}

// 299-302: each column x with phase x * 4pi / W, moved along y. Walked row by
// row with one running line per column.
void ColumnWave(int kind, const WaveImages& im, int p)
{
    thread_local std::vector<WaveLine> lines;
    lines.resize(size_t(im.W));
    for (int x = 0; x < im.W; ++x)
        lines[size_t(x)].Start(kind, p, im.H, std::sin(x * kFourPi / im.W));
    for (int y = 0; y < im.H; ++y) {
        const uint8_t* src = im.SourceRow(y);
        for (int x = 0; x < im.W; ++x) {
            const int d = lines[size_t(x)].Next(y);
            if (d >= 0 && d < im.H)
                CopyPixel(TransitionPixelAt(im.work, im.workStride, x, d), src + 3 * size_t(x));
        }
    }
}

// The row at which the middle column puts source row y (column curtains), or
// the column at which the middle row puts source column x (row curtains): the
// picture arrives from the far end (kind 0), the near end (1) or the centre
// line (2). side is H or W.
double CurtainAnchor(int kind, int side, int at, int p)
{
    switch (kind) {
    case 0:
        return side - p * (side - at) / 100.0;
    case 1:
        return at * p / 100.0;
    default:
        return side / 2 + (at - side / 2) * p / 100.0;
    }
}

// (2i / side - 1)^2: 1 at both edges, 0 in the middle.
double CurtainWeight(int i, int side)
{
    const double r = 2.0 * i / side - 1;
    return r * r;
}

// 303-305: source pixel (x, y) lands in its own column at row
// trunc(A + (y - A) * u), u the column's weight, A the anchor of row y.
void ColumnCurtain(int kind, const WaveImages& im, int p)
{
    thread_local std::vector<double> weight;
    weight.resize(size_t(im.W));
    for (int x = 0; x < im.W; ++x)
        weight[size_t(x)] = CurtainWeight(x, im.W);
    for (int y = 0; y < im.H; ++y) {
        const double A = CurtainAnchor(kind, im.H, y, p);
        const double rest = y - A;
        const uint8_t* src = im.SourceRow(y);
        for (int x = 0; x < im.W; ++x) {
            const int d = int(A + rest * weight[size_t(x)]);
            if (d >= 0 && d < im.H)
                CopyPixel(TransitionPixelAt(im.work, im.workStride, x, d), src + 3 * size_t(x));
        }
    }
}

// 306-308: source pixel (x, y) lands in its own row at column
// trunc(A + (x - A) * v), v the row's weight, A the anchor of column x.
void RowCurtain(int kind, const WaveImages& im, int p)
{
    thread_local std::vector<double> anchor;
    anchor.resize(size_t(im.W));
    for (int x = 0; x < im.W; ++x)
        anchor[size_t(x)] = CurtainAnchor(kind, im.W, x, p);
    for (int y = 0; y < im.H; ++y) {
        const double v = CurtainWeight(y, im.H);
        const uint8_t* src = im.SourceRow(y);
        uint8_t* dst = im.WorkRow(y);
        for (int x = 0; x < im.W; ++x) {
            const double A = anchor[size_t(x)];
            const int d = int(A + (x - A) * v);
            if (d >= 0 && d < im.W)
                CopyPixel(dst + 3 * size_t(d), src + 3 * size_t(x));
        }
    }
}

} // namespace

int TransitionWaveEffect(int index, kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top,
                         int right, int bottom, int step, int percent)
{
    if (index >= 309) {
        // Bands: a middle slice of the picture stretched over a band that
        // opens from the centre line.
        const TransitionFrame f(work, source, left, top, right, bottom, step, percent);
        if (index == 309)
            f.Stretch((f.W - f.X) / 2, 0, f.X, f.H, 0, (f.H - f.Y) / 2, f.W, f.Y);
        else
            f.Stretch(0, (f.H - f.Y) / 2, f.W, f.Y, (f.W - f.X) / 2, 0, f.X, f.H);
        return 1;
    }
    WaveImages im;
    if (!im.Open(work, source))
        return 1;
    if (index <= 298)
        RowWave(index - 295, im, percent);
    else if (index <= 302)
        ColumnWave(index - 299, im, percent);
    else if (index <= 305)
        ColumnCurtain(index - 303, im, percent);
    else
        RowCurtain(index - 306, im, percent);
    return 1;
}
