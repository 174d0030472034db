#include "effects/TransitionPrimitives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/TransitionThreads.h"
#include "platform/random/CrtRandom.h"
#include "platform/raster/Blit.h"

using kv::ColorRef;
using kv::Dib24;
using kv::MemoryDC;
using kv::RasterPoint;
using kv::RasterRect;

uint8_t* TransitionDibBits(MemoryDC& dc, int* width, int* height, int* stride)
{
    Dib24& img = dc.Image();
    *width = img.Width();
    *height = img.Height();
    *stride = img.Stride();
    if (img.IsNull())
        return nullptr;
    return img.Bits() + size_t(img.Height() - 1) * size_t(img.Stride());
}

const uint8_t* TransitionDibBits(const MemoryDC& dc, int* width, int* height, int* stride)
{
    return TransitionDibBits(const_cast<MemoryDC&>(dc), width, height, stride);
}

TransitionExtents TransitionProgressExtents(const RasterRect& rect, int step, int percent)
{
    TransitionExtents e;
    e.W = rect.right - rect.left;
    e.H = rect.bottom - rect.top;
    if (e.W >= e.H) {
        e.X = kv::MulDiv(e.W, percent, 100);
        e.Y = kv::MulDiv(e.X, e.H, e.W);
        e.B = kv::MulDiv(e.W, step, 90);
    } else {
        e.Y = kv::MulDiv(e.H, percent, 100);
        e.X = kv::MulDiv(e.Y, e.W, e.H);
        e.B = kv::MulDiv(e.H, step, 90);
    }
    return e;
}

void TransitionClipBlt(MemoryDC& dst, const RasterRect& dstRect, const MemoryDC& src,
                       const RasterRect& srcRect, const RasterRect& clipRect, bool mirrorX, bool mirrorY)
{
    const RasterRect s = kv::IntersectRasterRect(srcRect, clipRect);
    int x = dstRect.left;
    int w = dstRect.right - dstRect.left;
    if (mirrorX) {
        x = dstRect.right + 1;
        w = (dstRect.left - 1) - (dstRect.right + 1);
    }
    int y = dstRect.top;
    int h = dstRect.bottom - dstRect.top;
    if (mirrorY) {
        y = dstRect.bottom + 1;
        h = (dstRect.top - 1) - (dstRect.bottom + 1);
    }
    kv::StretchBlt(dst, x, y, w, h, src, s.left, s.top, s.Width(), s.Height());
}

int TransitionFadeWeight(int percent)
{
    if (percent <= 90)
        return (percent + 6) / 7;
    return (87 * percent - 7909) / 9 + 13;
}

namespace {

// Rows first to last - 1 of the fade. The weights come as values, so the
// byte stores cannot change them and the loop vectorises.
void FadeRows(uint8_t* dtop, int stride, const uint8_t* stop, int sStride, size_t bytes, uint16_t w,
              uint16_t rest, int first, int last)
{
    for (int y = first; y < last; ++y) {
        uint8_t* d = TransitionPixelAt(dtop, stride, 0, y);
        const uint8_t* s = TransitionPixelAt(stop, sStride, 0, y);
        for (size_t i = 0; i < bytes; ++i) {
            const uint16_t mix = uint16_t(w * s[i] + rest * d[i]);
            d[i] = uint8_t(mix / 100);
        }
    }
}

} // namespace

void TransitionFadeMix(MemoryDC& work, const MemoryDC& source, int percent)
{
    int W, H, stride, sW, sH, sStride;
    uint8_t* dtop = TransitionDibBits(work, &W, &H, &stride);
    const uint8_t* stop = TransitionDibBits(source, &sW, &sH, &sStride);
    if (!dtop || !stop)
        return;
    // w * source + (100 - w) * work is at most 25500: 16-bit lanes hold it,
    // which lets the loop vectorise.
    const uint16_t w = uint16_t(TransitionFadeWeight(percent));
    const uint16_t rest = uint16_t(100 - w);
    const int rows = std::min(H, sH);
    const size_t bytes = 3 * size_t(std::min(W, sW));
    // Each row mixes on its own: a large frame is split over threads.
    TransitionSplitRange(rows, TransitionFrameParts(int64_t(W) * H), [&](int first, int last) {
        FadeRows(dtop, stride, stop, sStride, bytes, w, rest, first, last);
    });
}

namespace {

// The rotation's map, as the loop of one row steps it: u and v are 32-bit with
// wrap-around, taken at x = W - 1 and stepped back by C and S per pixel.
struct RotationMap {
    const uint8_t* stop;
    int sW, sH, sStride;
    int W, cx, cy;
    int32_t S, C;
    // No 32-bit wrap and no 16-bit cut can happen: every coordinate then moves
    // monotonically along a row (see RotateRows).
    bool linear;

    uint32_t U(int x, int y) const
    {
        const uint32_t dy = uint32_t(y + 1 - cy);
        const uint32_t dx0 = uint32_t(W - 1 + 1 - cx);
        return dx0 * uint32_t(C) - dy * uint32_t(S) - uint32_t(W - 1 - x) * uint32_t(C);
    }
    uint32_t V(int x, int y) const
    {
        const uint32_t dy = uint32_t(y + 1 - cy);
        const uint32_t dx0 = uint32_t(W - 1 + 1 - cx);
        return dx0 * uint32_t(S) + dy * uint32_t(C) - uint32_t(W - 1 - x) * uint32_t(S);
    }
    int Sx(uint32_t u) const { return cx + int16_t(int32_t(u) >> 16); }
    int Sy(uint32_t v) const { return cy + int16_t(int32_t(v) >> 16); }
    bool Inside(int x, int y) const
    {
        const int sx = Sx(U(x, y));
        const int sy = Sy(V(x, y));
        return sx >= 0 && sx < sW && sy >= 0 && sy < sH;
    }
};

// The x range [lo, hi] of row y where the test holds, for a test that is
// monotonic along the row (false then true, or true then false); empty when
// lo > hi.
template <class Test>
void NarrowToTest(int& lo, int& hi, Test test)
{
    if (lo > hi)
        return;
    const bool first = test(lo);
    const bool last = test(hi);
    if (first && last)
        return;
    if (!first && !last) {
        lo = hi + 1;
        return;
    }
    // Binary search for the edge between the two ends.
    int a = lo, b = hi;  // test(a) == first, test(b) == last
    while (b - a > 1) {
        const int m = a + (b - a) / 2;
        (test(m) == first ? a : b) = m;
    }
    if (first)
        hi = a;
    else
        lo = b;
}

// How many pixels from the one at (u, v) on, stepping (C, S), read source
// pixels that follow each other on one source row: the whole part of v stays
// and that of u grows by exactly one per pixel. At least 1.
int PlainRun(int32_t u, int32_t v, int32_t C, int32_t S)
{
    constexpr int64_t kOne = 65536;
    int64_t steps = INT32_MAX;  // further steps (beyond the first pixel) that keep the run
    // v + k * S keeps the whole part of v.
    const int64_t vf = int64_t(v) - (int64_t(v >> 16) << 16);  // 0 .. 65535
    if (S > 0)
        steps = std::min(steps, (kOne - 1 - vf) / S);
    else if (S < 0)
        steps = std::min(steps, vf / -int64_t(S));
    // u + k * C has whole part (u >> 16) + k: its fraction uf + k * (C - 1)
    // stays within 0 .. 65535.
    const int64_t uf = int64_t(u) - (int64_t(u >> 16) << 16);
    const int64_t drift = int64_t(C) - kOne;
    if (drift > 0)
        steps = std::min(steps, (kOne - 1 - uf) / drift);
    else if (drift < 0)
        steps = std::min(steps, uf / -drift);
    return int(steps) + 1;
}

// The columns of a rotated frame are drawn in tiles this wide: along a row
// of the frame the source pixels lie on a slanted line, one source row (and
// memory page) after another; a narrow tile keeps the pages one tile reads
// few enough to stay at hand from one row to the next.
constexpr int kRotationTile = 128;

void RotateRows(uint8_t* dtop, int stride, const RotationMap& m, int yBegin, int yEnd)
{
    if (!m.linear) {
        for (int y = yEnd - 1; y >= yBegin; --y) {
            // Any size: every pixel tested, exactly as the map steps.
            uint32_t u = m.U(m.W - 1, y), v = m.V(m.W - 1, y);
            uint8_t* d = TransitionPixelAt(dtop, stride, m.W - 1, y);
            for (int x = m.W - 1; x >= 0; --x, d -= 3, u -= uint32_t(m.C), v -= uint32_t(m.S)) {
                const int sx = m.Sx(u), sy = m.Sy(v);
                if (sx < 0 || sx >= m.sW || sy < 0 || sy >= m.sH)
                    continue;
                std::memcpy(d, TransitionPixelAt(m.stop, m.sStride, sx, sy), 3);
            }
        }
        return;
    }
    // Along a row the source x and y each move one way only, so the pixels
    // whose source lies inside form one run: found by its edges, then copied
    // without a test per pixel. Without wrap-around the map at any x is
    // exactly where the step from the run's start would bring it, so a run
    // may be drawn piece by piece.
    thread_local std::vector<int> runs;  // first and last x of each row's run
    runs.resize(2 * size_t(std::max(yEnd - yBegin, 0)));
    for (int y = yBegin; y < yEnd; ++y) {
        int lo = 0, hi = m.W - 1;
        NarrowToTest(lo, hi, [&](int x) { return m.Sx(m.U(x, y)) >= 0; });
        NarrowToTest(lo, hi, [&](int x) { return m.Sx(m.U(x, y)) < m.sW; });
        NarrowToTest(lo, hi, [&](int x) { return m.Sy(m.V(x, y)) >= 0; });
        NarrowToTest(lo, hi, [&](int x) { return m.Sy(m.V(x, y)) < m.sH; });
        runs[2 * size_t(y - yBegin)] = lo;
        runs[2 * size_t(y - yBegin) + 1] = hi;
    }
    const uint8_t* sBase = TransitionPixelAt(m.stop, m.sStride, m.cx, m.cy);
    // The steps as locals: the byte stores of the copy could otherwise
    // change them for all the compiler knows, and each pixel would reload them.
    const int32_t C = m.C;
    const int32_t S = m.S;
    const ptrdiff_t sStride = m.sStride;
    // At small angles the source pixels of a row come in runs along one
    // source row, each copied at once; at larger ones runs are too short to
    // pay for finding them.
    const bool plainRuns = std::abs(S) < 65536 / 8 && std::abs(C - 65536) < 65536 / 8;
    for (int x0 = 0; x0 < m.W; x0 += kRotationTile) {
        const int x1 = std::min(m.W, x0 + kRotationTile) - 1;
        for (int y = yBegin; y < yEnd; ++y) {
            const int lo = std::max(runs[2 * size_t(y - yBegin)], x0);
            const int hi = std::min(runs[2 * size_t(y - yBegin) + 1], x1);
            if (lo > hi)
                continue;
            int32_t u = int32_t(m.U(lo, y)), v = int32_t(m.V(lo, y));
            uint8_t* d = TransitionPixelAt(dtop, stride, lo, y);
            if (!plainRuns) {
                for (int x = lo; x <= hi; ++x, d += 3, u += C, v += S)
                    std::memcpy(d, sBase + 3 * ptrdiff_t(u >> 16) - ptrdiff_t(v >> 16) * sStride, 3);
                continue;
            }
            for (int x = lo; x <= hi;) {
                const int n = std::min(PlainRun(u, v, C, S), hi - x + 1);
                std::memcpy(d, sBase + 3 * ptrdiff_t(u >> 16) - ptrdiff_t(v >> 16) * sStride, 3 * size_t(n));
                x += n;
                d += 3 * ptrdiff_t(n);
                u += n * C;
                v += n * S;
            }
        }
    }
}

} // namespace

void TransitionRotateDib(MemoryDC& work, const MemoryDC& source, int cx, int cy, double theta)
{
    int W, H, stride, sW, sH, sStride;
    uint8_t* dtop = TransitionDibBits(work, &W, &H, &stride);
    const uint8_t* stop = TransitionDibBits(source, &sW, &sH, &sStride);
    if (!dtop || !stop)
        return;
    RotationMap m{stop, sW, sH, sStride, W, cx, cy, int32_t(std::sin(-theta) * 65536),
                  int32_t(std::cos(-theta) * 65536), false};
    // |u| and |v| stay below (|dx| + |dy|) * 65536: under 2^31, and their
    // whole part under 2^15, when the sides and the centre are small enough.
    const int64_t reach = int64_t(W) + H + std::abs(int64_t(cx)) + std::abs(int64_t(cy)) + 4;
    m.linear = reach < 32768;

    // Rows are independent: a large picture is split over a few threads, so
    // that a frame of a 4K screen keeps the slide show's pace.
    TransitionSplitRange(H, TransitionFrameParts(int64_t(W) * H),
                         [&](int first, int last) { RotateRows(dtop, stride, m, first, last); });
}

void TransitionRotatePoints(int count, RasterPoint* points, int cx, int cy, double theta)
{
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    for (int i = 0; i < count; ++i) {
        const double dx = points[i].x - cx;
        const double dy = points[i].y - cy;
        points[i].x = cx + int(dx * c - dy * s);
        points[i].y = cy + int(dx * s + dy * c);
    }
}

RasterRect TransitionFitRect(const RasterRect& source, const RasterRect& destination)
{
    const int sw = source.Width();
    const int sh = source.Height();
    const int dw = destination.Width();
    const int dh = destination.Height();
    if (sw <= 0 || sh <= 0)
        return RasterRect{destination.left, destination.top, destination.left, destination.top};
    int fw;
    int fh;
    if (dw / sw < dh / sh) {
        fw = dw;
        fh = kv::MulDiv(sh, dw, sw);
    } else {
        fw = kv::MulDiv(sw, dh, sh);
        fh = dh;
    }
    const int left = destination.left + (dw - fw) / 2;
    const int top = destination.top + (dh - fh) / 2;
    return RasterRect{left, top, left + fw, top + fh};
}

MemoryDC TransitionMakeDib(const RasterRect& sourceRect, const Dib24& source, int width, int height,
                           int mode, ColorRef key)
{
    MemoryDC out(Dib24(width, height));
    if (key == 0xFFFFFFFFu)
        key = source.Pixel(sourceRect.left, sourceRect.top);
    const int sw = sourceRect.Width();
    const int sh = sourceRect.Height();
    const RasterRect all{0, 0, width, height};
    switch (mode & 0xFF) {
    case 0:
        kv::FillRect(out, all, key);
        kv::BitBlt(out, 0, 0, sw, sh, source, sourceRect.left, sourceRect.top);
        break;
    case 1:
        kv::FillRect(out, all, key);
        kv::BitBlt(out, (width - sw) / 2, (height - sh) / 2, sw, sh, source, sourceRect.left,
                   sourceRect.top);
        break;
    case 2:
        // A source without width or height would never advance the tiling.
        if (sw <= 0 || sh <= 0)
            break;
        for (int y = 0; y < height; y += sh)
            for (int x = 0; x < width; x += sw)
                kv::BitBlt(out, x, y, sw, sh, source, sourceRect.left, sourceRect.top);
        break;
    case 4: {
        kv::FillRect(out, all, key);
        const RasterRect fit = TransitionFitRect(sourceRect, all);
        kv::StretchBlt(out, fit.left, fit.top, fit.Width(), fit.Height(), source, sourceRect.left,
                       sourceRect.top, sw, sh);
        break;
    }
    default:
        kv::StretchBlt(out, 0, 0, width, height, source, sourceRect.left, sourceRect.top, sw, sh);
        break;
    }
    return out;
}

void TransitionReplaceColorKey(MemoryDC& picture, const MemoryDC& background, ColorRef key)
{
    int W, H, stride, bW, bH, bStride;
    uint8_t* ptop = TransitionDibBits(picture, &W, &H, &stride);
    const uint8_t* btop = TransitionDibBits(background, &bW, &bH, &bStride);
    if (!ptop || !btop)
        return;
    uint8_t k[3] = {kv::ColorBlue(key), kv::ColorGreen(key), kv::ColorRed(key)};
    if (key == 0xFFFFFFFFu)
        std::memcpy(k, ptop, 3);
    const int rows = std::min(H, bH);
    const int cols = std::min(W, bW);
    for (int y = 0; y < rows; ++y) {
        uint8_t* p = TransitionPixelAt(ptop, stride, 0, y);
        const uint8_t* b = TransitionPixelAt(btop, bStride, 0, y);
        for (int x = 0; x < cols; ++x, p += 3, b += 3)
            if (p[0] == k[0] && p[1] == k[1] && p[2] == k[2])
                std::memcpy(p, b, 3);
    }
}

int TransitionRandom(int n)
{
    const int64_t r = kv::CrtRand();
    return int((r * (n - 1) + 32766) / 32767);
}
