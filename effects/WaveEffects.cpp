// Entries 295 to 310: sine waves (295-302), parabolic curtains (303-308) and
// bands (309, 310).
//
// The waves and curtains send every source pixel to one destination in the
// work image, straight through the bits (no clip applies), and copy it there
// when the destination lies inside the image. Destinations that no source
// pixel reaches keep what earlier frames left; where two source pixels meet,
// the later one in the walk wins. Every collision stays within one row (row
// waves, row curtains) or one column (column waves, column curtains), so only
// the order along each line matters: rows are walked from the left and
// columns from the top.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/TransitionFrame.h"
#include "effects/TransitionThreads.h"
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

// The two images never overlap, which lets the copy move the pixel in two
// loads and two stores rather than three of each.
inline void CopyPixel(uint8_t* d, const uint8_t* s)
{
    std::memcpy(d, s, 3);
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
template <int Kind>
struct WaveStep {
    double s = 0;
    double acc = 0;
    double inc = 0;
    int shift = 0;

    void Start(int L, double s_, int p)
    {
        s = s_;
        const double a = (100 - p) / 100.0;
        acc = Kind == 2 ? s * a * L / 2 : 0;
        inc = Kind == 2 ? 1 - s * a : 1 + s * a;
        shift = Kind == 3 ? int(s * (100 - p) * L / 200) : 0;
    }
    // Destination of pixel t; a line's pixels come in order t = 0, 1, ...
    // fall[t] is kind 0's (L - t) * (100 - p) / 100, the same for every line.
    int Next(int t, const double* fall)
    {
        if constexpr (Kind == 0) {
            return int(t + s * fall[t]);
        } else if constexpr (Kind == 3) {
            return t + shift;
        } else {
            const int d = int(acc);
            acc += inc;
            return d;
        }
    }
};

// Kind 0's integer (L - t) * (100 - p) / 100 for t = 0 .. L - 1.
const double* WaveFall(int L, int p)
{
    thread_local std::vector<double> fall;
    fall.resize(size_t(L));
    for (int t = 0; t < L; ++t)
        fall[size_t(t)] = double((L - t) * (100 - p) / 100);
    return fall.data();
}

// The column effects walk the image in strips of this many columns, row by
// row within a strip: walking whole columns would touch a new memory page
// at every pixel.
constexpr int kStrip = 64;

// 295-298: rows, phase y * 4pi / H, moved along x; rows y0 to y1 - 1.
template <int Kind>
void RowWave(const WaveImages& images, int p, const double* fall, int y0, int y1)
{
    const WaveImages im = images;  // a local copy: the pixel stores cannot change it
    WaveStep<Kind> line;
    for (int y = y0; y < y1; ++y) {
        line.Start(im.W, std::sin(y * kFourPi / im.H), p);
        const uint8_t* src = im.SourceRow(y);
        uint8_t* dst = im.WorkRow(y);
        if constexpr (Kind == 3) {
            // One shift for the whole row: copy the part that stays inside.
            const int from = std::max(0, -line.shift);
            const int to = std::min(im.W, im.W - line.shift);
            if (from < to)
                std::memcpy(dst + 3 * ptrdiff_t(from + line.shift), src + 3 * ptrdiff_t(from),
                            3 * size_t(to - from));
            continue;
        }
        for (int t = 0; t < im.W; ++t) {
            const int d = line.Next(t, fall);
            if (unsigned(d) < unsigned(im.W))
                CopyPixel(dst + 3 * ptrdiff_t(d), src + 3 * ptrdiff_t(t));
        }
    }
}

// 299-302: columns, phase x * 4pi / W, moved along y; the strips of columns
// from x = x0 (a strip's first column) to x1 - 1.
template <int Kind>
void ColumnWave(const WaveImages& images, int p, const double* fall, int x0, int x1)
{
    const WaveImages im = images;  // a local copy: the pixel stores cannot change it
    WaveStep<Kind> lines[kStrip];
    for (; x0 < x1; x0 += kStrip) {
        const int n = std::min(kStrip, x1 - x0);
        for (int i = 0; i < n; ++i)
            lines[i].Start(im.H, std::sin((x0 + i) * kFourPi / im.W), p);
        uint8_t* dst = im.work + 3 * ptrdiff_t(x0);  // column x0 of the top row
        for (int y = 0; y < im.H; ++y) {
            const uint8_t* src = im.SourceRow(y) + 3 * ptrdiff_t(x0);
            for (int i = 0; i < n; ++i) {
                const int d = lines[i].Next(y, fall);
                if (unsigned(d) < unsigned(im.H))
                    CopyPixel(TransitionPixelAt(dst, im.workStride, i, d), src + 3 * i);
            }
        }
    }
}

// Every row (row effects) or every strip of columns (column effects) touches
// only its own pixels: a large frame is split into parts of whole rows or
// whole strips, drawn at once. draw(first, last) takes rows, or the columns
// of whole strips.
template <class Draw>
void SplitLines(bool rows, const WaveImages& im, Draw draw)
{
    const int parts = TransitionFrameParts(int64_t(im.W) * im.H);
    if (rows) {
        TransitionSplitRange(im.H, parts, draw);
        return;
    }
    const int strips = (im.W + kStrip - 1) / kStrip;
    TransitionSplitRange(strips, parts, [&](int first, int last) {
        draw(first * kStrip, std::min(im.W, last * kStrip));
    });
}

template <int Kind>
void Wave(bool rows, const WaveImages& im, int p)
{
    const double* fall = Kind == 0 ? WaveFall(rows ? im.W : im.H, p) : nullptr;
    SplitLines(rows, im, [&](int first, int last) {
        if (rows)
            RowWave<Kind>(im, p, fall, first, last);
        else
            ColumnWave<Kind>(im, p, fall, first, last);
    });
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
// trunc(A + (y - A) * u), with u the column's weight and A the anchor of y.
// 306-308: the same across, source pixel (x, y) lands in its own row at
// column trunc(A + (x - A) * v), v the row's weight and A the anchor of x.
void Curtain(int kind, bool columns, const WaveImages& images, int p)
{
    const int side = columns ? images.H : images.W;
    thread_local std::vector<double> anchor;
    anchor.resize(size_t(side));
    for (int i = 0; i < side; ++i)
        anchor[size_t(i)] = CurtainAnchor(kind, side, i, p);
    const double* const anchors = anchor.data();
    SplitLines(!columns, images, [&](int first, int last) {
        // Local copies: the pixel stores cannot change them.
        const WaveImages im = images;
        const double* const A = anchors;
        if (!columns) {
            for (int y = first; y < last; ++y) {
                const double v = CurtainWeight(y, im.H);
                const uint8_t* src = im.SourceRow(y);
                uint8_t* dst = im.WorkRow(y);
                for (int x = 0; x < im.W; ++x) {
                    const int d = int(A[x] + (x - A[x]) * v);
                    if (unsigned(d) < unsigned(im.W))
                        CopyPixel(dst + 3 * ptrdiff_t(d), src + 3 * ptrdiff_t(x));
                }
            }
            return;
        }
        double u[kStrip];
        for (int x0 = first; x0 < last; x0 += kStrip) {
            const int n = std::min(kStrip, last - x0);
            for (int i = 0; i < n; ++i)
                u[i] = CurtainWeight(x0 + i, im.W);
            uint8_t* dst = im.work + 3 * ptrdiff_t(x0);
            for (int y = 0; y < im.H; ++y) {
                const uint8_t* src = im.SourceRow(y) + 3 * ptrdiff_t(x0);
                const double a = A[y];
                const double rest = y - a;
                for (int i = 0; i < n; ++i) {
                    const int d = int(a + rest * u[i]);
                    if (unsigned(d) < unsigned(im.H))
                        CopyPixel(TransitionPixelAt(dst, im.workStride, i, d), src + 3 * i);
                }
            }
        }
    });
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
    if (index <= 302) {
        const bool rows = index <= 298;
        switch ((index - 295) % 4) {
        case 0:
            Wave<0>(rows, im, percent);
            break;
        case 1:
            Wave<1>(rows, im, percent);
            break;
        case 2:
            Wave<2>(rows, im, percent);
            break;
        default:
            Wave<3>(rows, im, percent);
            break;
        }
    } else {
        Curtain((index - 303) % 3, index <= 305, im, percent);
    }
    return 1;
}
