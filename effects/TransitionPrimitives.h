#pragma once
// Image and geometry primitives shared by the transition effects and the
// context: pixel access to 24-bit images, the progress extents, the mirrored
// blit, the fade mix, rotations, the fit rectangle, building an image by
// placement mode, the colour-key replacement and the random draw.
#include "platform/raster/MemoryDC.h"
#include "platform/raster/RasterTypes.h"

// The constants the effects use for pi and its half; the frames depend on
// these exact values.
constexpr double TRANSITION_PI = 3.14159265359;
constexpr double TRANSITION_HALF_PI = 1.570796326795;

// Pointer to the first pixel of the image's TOP row (the last row in memory);
// width, height and the row stride are reported through the out arguments.
uint8_t* TransitionDibBits(kv::MemoryDC& dc, int* width, int* height, int* stride);
const uint8_t* TransitionDibBits(const kv::MemoryDC& dc, int* width, int* height, int* stride);

// Pixel (x, y) of an image walked from its top row: top + 3x - y * stride.
inline uint8_t* TransitionPixelAt(uint8_t* top, int stride, int x, int y)
{
    return top + 3 * ptrdiff_t(x) - ptrdiff_t(y) * stride;
}
inline const uint8_t* TransitionPixelAt(const uint8_t* top, int stride, int x, int y)
{
    return top + 3 * ptrdiff_t(x) - ptrdiff_t(y) * stride;
}

// W, H of the rectangle and the extents of a frame: X and Y grow from 0 to W
// and H with the percent, B is the longer side's advance per frame plus a tenth.
struct TransitionExtents {
    int W = 0;
    int H = 0;
    int X = 0;
    int Y = 0;
    int B = 0;
};
TransitionExtents TransitionProgressExtents(const kv::RasterRect& rect, int step, int percent);

// Stretches the source rectangle, cut to the clip rectangle, into the
// destination rectangle; a mirror flag turns that axis around (the destination
// then runs from right + 1 with the negative width (left - 1) - (right + 1)).
void TransitionClipBlt(kv::MemoryDC& dst, const kv::RasterRect& dstRect, const kv::MemoryDC& src,
                       const kv::RasterRect& srcRect, const kv::RasterRect& clipRect, bool mirrorX,
                       bool mirrorY);

// The fade's weight of the source at the percent (1 at 1, 13 at 90, 91 at 99).
int TransitionFadeWeight(int percent);
// Every byte of the work image becomes (w * source + (100 - w) * work) / 100.
void TransitionFadeMix(kv::MemoryDC& work, const kv::MemoryDC& source, int percent);

// The source turned by theta about (cx, cy), in 16.16 fixed point, onto the
// work image; work pixels whose source falls outside keep their value.
void TransitionRotateDib(kv::MemoryDC& work, const kv::MemoryDC& source, int cx, int cy, double theta);
// Turns the points about (cx, cy) by theta, truncating towards zero.
void TransitionRotatePoints(int count, kv::RasterPoint* points, int cx, int cy, double theta);

// The source rectangle scaled with its aspect ratio kept and centred in the
// destination. The comparison uses truncated integer quotients (placement
// mode 4 is defined that way): a source larger on both sides always takes the
// destination's height, and a relatively wider one then overhangs both sides.
kv::RasterRect TransitionFitRect(const kv::RasterRect& source, const kv::RasterRect& destination);

// A new width x height image showing the source rectangle of the source image
// placed by mode (mode & 0xFF): 0 top-left, 1 centred, 2 tiled, 4 fitted, 3
// and 5-255 stretched; modes 0, 1 and 4 fill the rest with the key colour. A
// key of -1 (0xFFFFFFFF) is the colour of the source rectangle's top-left pixel.
kv::MemoryDC TransitionMakeDib(const kv::RasterRect& sourceRect, const kv::Dib24& source, int width,
                               int height, int mode, kv::ColorRef key);

// Every picture pixel equal to the key (all three bytes) takes the
// background's pixel at the same place; a key of -1 is the picture's
// top-left pixel.
void TransitionReplaceColorKey(kv::MemoryDC& picture, const kv::MemoryDC& background, kv::ColorRef key);

// A random integer from 0 to n - 1: (r * (n - 1) + 32766) / 32767 with r from
// the calling thread's 15-bit generator; 0 only when r is 0.
int TransitionRandom(int n);
