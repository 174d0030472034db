// Resampling of ImageKit pictures: a separable filter, area averaging along an
// axis that shrinks and bilinear interpolation along one that enlarges.
// Weights are 14-bit fixed point; the horizontal pass keeps 8 extra bits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/image/ImageKit.h"

namespace kv {
namespace {

// Weights are fixed point with 14 fractional bits, so kWeightOne (16384) stands for a weight of
// 1.0 and each destination pixel's weights add up to exactly this value.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// For each destination pixel along one axis: the first source pixel and the
// weights of the source pixels from there on (taps of them, padded with 0).
struct AxisTaps {
    // Count of source pixels one destination pixel reads: ceil(src/dst)+1 when shrinking, 2 when
    // enlarging or keeping the size.
    int taps = 0;
    std::vector<int> first;
    // Row-major, taps entries per destination pixel; unused trailing entries stay 0.
    std::vector<int32_t> weights;  // dst * taps
};

AxisTaps MakeTaps(int src, int dst)
{
    AxisTaps t;
    t.first.resize(dst);
    const double scale = static_cast<double>(src) / dst;
    std::vector<double> w;
    if (dst < src) {
        t.taps = static_cast<int>(std::ceil(scale)) + 1;
        t.weights.assign(static_cast<size_t>(dst) * t.taps, 0);
        for (int i = 0; i < dst; ++i) {
            // Right is capped at src so rounding in the last interval cannot reach past the row.
            const double left = i * scale, right = std::min<double>((i + 1) * scale, src);
            const int j0 = static_cast<int>(left);
            t.first[i] = j0;
            w.assign(t.taps, 0.0);
            // Stopping at src keeps the last destination pixels from weighting pixels beyond the
            // row; their weights stay 0.
            for (int k = 0; k < t.taps && j0 + k < src; ++k) {
                const double overlap = std::min<double>(j0 + k + 1, right) - std::max<double>(j0 + k, left);
                if (overlap > 0)
                    w[k] = overlap / scale;
            }
            int32_t* out = &t.weights[static_cast<size_t>(i) * t.taps];
            int sum = 0, largest = 0;
            for (int k = 0; k < t.taps; ++k) {
                out[k] = static_cast<int32_t>(std::lround(w[k] * kWeightOne));
                sum += out[k];
                if (out[k] > out[largest])
                    largest = k;
            }
            // Rounding can leave the sum a few units off 16384, and a flat area would then change
            // value. In the example, 3277+6554+6554 = 16385, so the first largest weight drops to
            // 6553.
            out[largest] += kWeightOne - sum;  // weights add up to exactly one
        }
    } else {
        t.taps = 2;
        t.weights.assign(static_cast<size_t>(dst) * 2, 0);
        for (int i = 0; i < dst; ++i) {
            // Maps the destination pixel centre onto source coordinates. With src 2 and dst 4, i=1
            // gives pos 0.25, j0 0 and weights 12288 and 4096.
            double pos = (i + 0.5) * scale - 0.5;
            pos = std::clamp(pos, 0.0, static_cast<double>(src - 1));
            int j0 = static_cast<int>(pos);
            // J0 is held to src-2 so its partner j0+1 stays inside the row. At the right edge f
            // becomes 1, which puts the full weight on the last pixel.
            if (j0 >= src - 1) {
                j0 = std::max(src - 2, 0);
            }
            const double f = std::clamp(pos - j0, 0.0, 1.0);
            t.first[i] = j0;
            int32_t w1 = static_cast<int32_t>(std::lround(f * kWeightOne));
            // With a single source pixel, all of the weight stays on pixel 0.
            if (src == 1)
                w1 = 0;
            t.weights[i * 2] = kWeightOne - w1;
            t.weights[i * 2 + 1] = w1;
        }
    }
    return t;
}

// Resamples one plane of `ch` interleaved 8-bit channels.
void ResamplePlane(const uint8_t* src, size_t srcStride, int srcW, int srcH, int ch,
                   uint8_t* dst, size_t dstStride, int dstW, int dstH)
{
    // Two separable passes: each source row is filtered horizontally once, then destination rows
    // mix those rows vertically.
    const AxisTaps hx = MakeTaps(srcW, dstW);
    const AxisTaps vy = MakeTaps(srcH, dstH);
    const size_t rowLen = static_cast<size_t>(dstW) * ch;

    // Horizontally resampled source rows, computed once each, kept in a ring
    // of as many rows as one destination row reads.
    const int ring = vy.taps;
    std::vector<uint16_t> rows(rowLen * ring);
    std::vector<int> rowHeld(ring, -1);
    auto horizontal = [&](int sy) -> const uint16_t* {
        // The slot is sy % ring, so the taps consecutive rows one destination row reads fall into
        // distinct slots. Because destination rows move forward through the source, a row computed
        // earlier is usually still held when needed.
        uint16_t* out = &rows[static_cast<size_t>(sy % ring) * rowLen];
        if (rowHeld[sy % ring] == sy)
            return out;
        rowHeld[sy % ring] = sy;
        const uint8_t* in = src + static_cast<size_t>(sy) * srcStride;
        for (int x = 0; x < dstW; ++x) {
            const int first = hx.first[x];
            const int32_t* w = &hx.weights[static_cast<size_t>(x) * hx.taps];
            // Near the right edge, fewer than taps source pixels remain, so n limits the reads.
            const int n = std::min(hx.taps, srcW - first);
            for (int c = 0; c < ch; ++c) {
                int32_t acc = 0;
                const uint8_t* p = in + static_cast<size_t>(first) * ch + c;
                for (int k = 0; k < n; ++k)
                    acc += w[k] * p[static_cast<size_t>(k) * ch];
                // The sum carries 14 fractional bits; shifting by 6 with rounding keeps 8 extra
                // bits. Example: 200 at full weight gives (3276800+32)>>6 = 51200 = 200*256, and
                // the largest value, 65280, fits in 16 bits.
                out[static_cast<size_t>(x) * ch + c] = static_cast<uint16_t>((acc + 32) >> 6);
            }
        }
        return out;
    };

    std::vector<int32_t> acc(rowLen);
    for (int y = 0; y < dstH; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const int first = vy.first[y];
        const int32_t* w = &vy.weights[static_cast<size_t>(y) * vy.taps];
        const int n = std::min(vy.taps, srcH - first);
        for (int k = 0; k < n; ++k) {
            // A zero weight (padding or f = 0) skips computing that source row altogether.
            if (w[k] == 0)
                continue;
            const uint16_t* r = horizontal(first + k);
            const int32_t wk = w[k];
            for (size_t i = 0; i < rowLen; ++i)
                acc[i] += wk * r[i];
        }
        uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
        for (size_t i = 0; i < rowLen; ++i)
            out[i] = static_cast<uint8_t>(std::min<int32_t>((acc[i] + (1 << 21)) >> 22, 255));
    }
}

} // namespace

bool ImageKit::Resample(int newWidth, int newHeight, ImageKit* out)
{
    if (!IsValid())
        return Fail("no picture");
    if (newWidth <= 0 || newHeight <= 0)
        return false;
    ImageKit result;
    const bool gray = IsGrayScale();
    if (bpp_ == 8 && !gray) {
        // Colours of a palette picture are interpolated in 24 bits.
        ImageKit wide(*this);
        if (!wide.IncreaseBpp(24))
            return false;
        if (!wide.Resample(newWidth, newHeight, &result))
            return false;
    } else {
        if (!result.Create(newWidth, newHeight, bpp_)) {
            error_ = result.GetLastError();
            return false;
        }
        const int ch = bpp_ / 8;
        if (alpha_) {
            // Colours weighted by their alpha, so that the colour of fully
            // transparent pixels (often black) does not darken the edges.
            if (!result.AlphaCreate())
                return false;
            // The alpha plane is packed one byte per pixel, so its stride equals its width.
            ResamplePlane(alpha_.get(), width_, width_, height_, 1, result.alpha_.get(), newWidth, newWidth,
                          newHeight);
            std::vector<uint8_t> weighted(stride_ * height_);
            for (int y = 0; y < height_; ++y) {
                const uint8_t* in = Row(y);
                const uint8_t* a = AlphaRow(y);
                uint8_t* out = &weighted[stride_ * y];
                for (int x = 0; x < width_; ++x)
                    for (int c = 0; c < ch; ++c)
                        out[x * ch + c] = static_cast<uint8_t>((in[x * ch + c] * a[x] + 127) / 255);
            }
            ResamplePlane(weighted.data(), stride_, width_, height_, ch, result.pixels_.get(), result.stride_,
                          newWidth, newHeight);
            for (int y = 0; y < newHeight; ++y) {
                uint8_t* px = result.Row(y);
                const uint8_t* a = result.AlphaRow(y);
                for (int x = 0; x < newWidth; ++x)
                    for (int c = 0; c < ch; ++c)
                        px[x * ch + c] = a[x] == 0 ? 0
                                         : static_cast<uint8_t>(std::min(255, (px[x * ch + c] * 255 + a[x] / 2) / a[x]));
            }
        } else {
            ResamplePlane(pixels_.get(), stride_, width_, height_, ch, result.pixels_.get(), result.stride_,
                          newWidth, newHeight);
        }
        // 8-bit results that reach here hold indices into the source palette, so they need that
        // palette.
        if (bpp_ == 8) {
            result.palette_ = palette_;
            result.paletteSize_ = paletteSize_;
        }
    }
    return TakeResult(std::move(result), out);
}

} // namespace kv
