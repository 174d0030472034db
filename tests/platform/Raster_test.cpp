/*
 * Tests the software raster layer: integer MulDiv, a 24-bit bottom-up DIB, BitBlt and StretchBlt
 * into a memory DC with clipping, FillRect and GetPixel, and Region building from rectangles,
 * polygons and rounded rectangles with set operations. The drawing tests fill the source with
 * pixels that carry their own coordinates, so each destination pixel tells where it was copied
 * from. Regions are compared with operator==, so two regions built in different ways must come out
 * in the same normal form.
 */
#include <gtest/gtest.h>

#include "platform/raster/Blit.h"
#include "platform/raster/RegionBuilder.h"

namespace kv {
namespace {

// The cases check rounding half away from zero in both signs, e.g. 800*4/90 = 35.56 gives 36 and
// 1*-3/2 = -1.5 gives -2, and that a zero divisor or a result outside int gives -1.
TEST(Raster, MulDivRoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {800, 4, 90, 36}, {3, 60, 80, 2}, {1920, 4, 90, 85}, {80, 4, 100, 3}, {3, 60, 80, 2},
        {1, 1, 2, 1},     {-1, 1, 2, -1}, {1, -3, 2, -2},    {5, 1, 0, -1},   {0x7FFFFFFF, 4, 1, -1},
        {-7, 1, -2, 4},   {7, 1, 3, 2},   {8, 1, 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Raster, DibIsBottomUpBgrWithPaddedRows)
{
    Dib24 img(5, 3);
    // Each row is 5*3 = 15 bytes rounded up to a multiple of 4, and three such rows make 48 bytes.
    EXPECT_EQ(img.Stride(), 16);  // 15 bytes padded to 16
    EXPECT_EQ(img.ByteSize(), 48u);
    img.SetPixel(1, 0, MakeColorRef(0x11, 0x22, 0x33));  // top row
    // The top row is the last row in memory; bytes are blue, green, red.
    const uint8_t* p = img.Bits() + 2 * 16 + 3;
    // p points at x=1 of the top row: memory row 2 of 3, times the 16-byte stride, plus 3 bytes
    // per pixel.
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    // Pixel reads the colour back in COLORREF order, with red in the low byte.
    EXPECT_EQ(img.Pixel(1, 0), 0x00332211u);
    EXPECT_EQ(img.Bits()[15], 0);  // padding stays zero
    // A zero width gives a null image whatever the height.
    EXPECT_TRUE(Dib24(0, 7).IsNull());
}

// Each pixel stores its x in red and its y in green, with blue set to 1 to mark it as written;
// coordinates above 255 would wrap.
Dib24 Numbered(int w, int h)
{
    Dib24 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixel(x, y, MakeColorRef(uint8_t(x), uint8_t(y), 1));
    return img;
}

// Gives -1 for a pixel whose blue is zero, that is one no blit wrote.
int SrcX(const Dib24& img, int x, int y) { return ColorBlue(img.Pixel(x, y)) ? ColorRed(img.Pixel(x, y)) : -1; }
int SrcY(const Dib24& img, int x, int y) { return ColorBlue(img.Pixel(x, y)) ? ColorGreen(img.Pixel(x, y)) : -1; }

TEST(Raster, BitBltClipsToBothImagesAndTheClip)
{
    const Dib24 src = Numbered(10, 8);
    MemoryDC dst(Dib24(10, 8));
    // Destination x=-3 reads source column 1, so destination column x shows source column x+4 and
    // only columns 0..5 have a source; the copy starts at destination row 2, so rows 2..7 are
    // filled.
    BitBlt(dst, -3, 2, 20, 20, src, 1, 0);  // far outside on three sides
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = y >= 2 && x + 4 < 10;
            EXPECT_EQ(SrcX(dst.Image(), x, y), inside ? x + 4 : -1) << x << "," << y;
            if (inside) {
                EXPECT_EQ(SrcY(dst.Image(), x, y), y - 2);
            }
        }

    MemoryDC clipped(Dib24(10, 8));
    const Region r = Region::FromRect(2, 2, 5, 4);
    clipped.SelectClip(&r);
    // The selected clip (2,2,5,4) is intersected with (3,0,10,10), leaving only columns 3..4 of
    // rows 2..3 writable.
    clipped.AndClip(Region::FromRect(3, 0, 10, 10));  // now (3, 2, 5, 4)
    BitBlt(clipped, 0, 0, 10, 8, src, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(SrcX(clipped.Image(), x, y) >= 0, x >= 3 && x < 5 && y >= 2 && y < 4) << x << "," << y;
    clipped.RemoveClip();
    BitBlt(clipped, 0, 0, 10, 8, src, 0, 0);
    // With the clip removed, a full copy must reproduce the source exactly.
    EXPECT_TRUE(clipped.Image() == src);
}

TEST(Raster, StretchBltMapsPixelCentresAndMirrorsTheWindowsWay)
{
    const Dib24 src = Numbered(10, 4);
    // Unscaled equals BitBlt.
    MemoryDC a(Dib24(10, 4));
    StretchBlt(a, 0, 0, 10, 4, src, 0, 0, 10, 4);
    EXPECT_TRUE(a.Image() == src);

    // Doubling: destination column i shows source column i / 2.
    MemoryDC b(Dib24(20, 4));
    StretchBlt(b, 0, 0, 20, 4, src, 0, 0, 10, 4);
    // Pixels are sampled at their centres: destination column i has its centre at i+0.5, which
    // maps to source (i+0.5)/2, whose floor is i/2.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(SrcX(b.Image(), x, 0), x / 2);

    // A negative width at origin x covers x + w + 1 .. x, the source's first
    // column landing at x.
    MemoryDC c(Dib24(12, 4));
    // Width -5 at x=8 covers columns 4..8; source columns 2..6 land with 2 at column 8 and 6 at
    // column 4.
    StretchBlt(c, 8, 0, -5, 4, src, 2, 0, 5, 4);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(SrcX(c.Image(), x, 0), (x >= 4 && x <= 8) ? 2 + (8 - x) : -1) << x;

    // Zero or negative source sizes draw nothing.
    MemoryDC d(Dib24(4, 4));
    StretchBlt(d, 0, 0, 4, 4, src, 0, 0, 0, 4);
    StretchBlt(d, 0, 0, 0, 4, src, 0, 0, 4, 4);
    EXPECT_TRUE(d.Image() == Dib24(4, 4));
}

TEST(Raster, FillRectAndGetPixel)
{
    MemoryDC dc(Dib24(4, 3));
    // The rectangle becomes (1,0,3,2), filling columns 1..2 of rows 0..1; right and bottom edges
    // are excluded, so (3,1) stays black.
    FillRect(dc, {3, 2, 1, 0}, 0x00123456);  // reversed sides are swapped
    EXPECT_EQ(GetPixel(dc, 1, 0), 0x00123456u);
    EXPECT_EQ(GetPixel(dc, 2, 1), 0x00123456u);
    EXPECT_EQ(GetPixel(dc, 3, 1), 0u);
    // A point outside the image reads as 0xFFFFFFFF and not as a colour.
    EXPECT_EQ(GetPixel(dc, 4, 0), 0xFFFFFFFFu);
}

bool SameRegion(const Region& a, const Region& b)
{
    return a == b;
}

TEST(Raster, RectRegionsAreNormalised)
{
    EXPECT_TRUE(SameRegion(Region::FromRect(5, 6, 1, 2), Region::FromRect(1, 2, 5, 6)));
    EXPECT_TRUE(Region::FromRect(3, 3, 3, 9).IsEmpty());
    const Region r = Region::FromRect(1, 2, 5, 6);
    EXPECT_TRUE(r.Contains(1, 2));
    // Right and bottom edges are exclusive, so (5,2) and (1,6) fall just outside.
    EXPECT_FALSE(r.Contains(5, 2));
    EXPECT_FALSE(r.Contains(1, 6));
    EXPECT_EQ(r.Bounds(), (RasterRect{1, 2, 5, 6}));
}

TEST(Raster, PolygonOnRectangleCornersEqualsTheRectangle)
{
    const RasterPoint pts[4] = {{-3, 2}, {17, 2}, {17, 11}, {-3, 11}};
    // Clockwise and counter-clockwise corner orders must both give the rectangle they outline.
    EXPECT_TRUE(SameRegion(Region::FromPolygon(pts, 4), Region::FromRect(-3, 2, 17, 11)));
    const RasterPoint ccw[4] = {{-3, 2}, {-3, 11}, {17, 11}, {17, 2}};
    EXPECT_TRUE(SameRegion(Region::FromPolygon(ccw, 4), Region::FromRect(-3, 2, 17, 11)));
}

TEST(Raster, ComplementaryTrianglesPartitionTheRectangle)
{
    // Odd and uneven sizes make the diagonal cross pixels at fractions, so each pixel on it must
    // go to exactly one of the two triangles.
    for (auto [W, H] : {std::pair{80, 60}, std::pair{61, 81}, std::pair{7, 3}}) {
        const RasterPoint ul[3] = {{0, 0}, {W, 0}, {0, H}};
        const RasterPoint lr[3] = {{W, 0}, {W, H}, {0, H}};
        const RasterPoint ur[3] = {{0, 0}, {W, 0}, {W, H}};
        const RasterPoint ll[3] = {{0, 0}, {W, H}, {0, H}};
        const Region all = Region::FromRect(0, 0, W, H);
        for (auto [a, b] : {std::pair{ul, lr}, std::pair{ur, ll}}) {
            const Region ra = Region::FromPolygon(a, 3);
            const Region rb = Region::FromPolygon(b, 3);
            EXPECT_TRUE(Region::Combine(ra, rb, RegionOp::And).IsEmpty()) << W << "x" << H;
            EXPECT_TRUE(SameRegion(Region::Combine(ra, rb, RegionOp::Or), all)) << W << "x" << H;
        }
    }
}

TEST(Raster, WindingRuleFillsOverlapsOfASelfIntersectingPolygon)
{
    // A pentagram: the centre has winding number 2, filled by the winding rule.
    const RasterPoint star[5] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const Region r = Region::FromPolygon(star, 5);
    // The centre is covered twice by the star, (50,10) lies in the top spike, and (5,80) lies
    // outside every edge.
    EXPECT_TRUE(r.Contains(50, 50));
    EXPECT_TRUE(r.Contains(50, 10));
    EXPECT_FALSE(r.Contains(5, 80));
}

TEST(Raster, RoundRectFollowsTheWindowsClamping)
{
    // The last column and row are left out; small corners give a rectangle.
    EXPECT_TRUE(SameRegion(Region::FromRoundRect(0, 0, 10, 8, 1, 30), Region::FromRect(0, 0, 9, 7)));
    // Corners clamped to the shrunk size: a 2W corner on a 9 x 7 box is an
    // ellipse filling the box.
    const Region big = Region::FromRoundRect(0, 0, 10, 8, 200, 200);
    const Region ellipse = Region::FromRoundRect(0, 0, 10, 8, 9, 7);
    EXPECT_TRUE(SameRegion(big, ellipse));
    // The middle (4,3) is inside the ellipse while the box corners (0,0) and (8,6) are not.
    EXPECT_TRUE(big.Contains(4, 3));
    EXPECT_FALSE(big.Contains(0, 0));
    EXPECT_FALSE(big.Contains(8, 6));
    // Symmetric left to right and top to bottom.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(big.Contains(x, y), big.Contains(8 - x, y));
            EXPECT_EQ(big.Contains(x, y), big.Contains(x, 6 - y));
        }
}

TEST(Raster, CombineOperationsAndOffset)
{
    const Region a = Region::FromRect(0, 0, 6, 4);
    const Region b = Region::FromRect(3, 2, 9, 6);
    EXPECT_TRUE(SameRegion(Region::Combine(a, b, RegionOp::And), Region::FromRect(3, 2, 6, 4)));
    const Region x = Region::Combine(a, b, RegionOp::Xor);
    EXPECT_TRUE(x.Contains(0, 0));
    // The overlap of a and b, such as (4,3), is left out of Xor, while points in only one
    // rectangle stay in.
    EXPECT_FALSE(x.Contains(4, 3));
    EXPECT_TRUE(x.Contains(7, 5));
    const Region d = Region::Combine(a, b, RegionOp::Diff);
    EXPECT_TRUE(d.Contains(2, 3));
    EXPECT_FALSE(d.Contains(3, 3));
    EXPECT_FALSE(d.Contains(7, 5));
    // The union of the pieces, then the difference of b, gives d back.
    EXPECT_TRUE(SameRegion(Region::Combine(Region::Combine(a, b, RegionOp::Or), b, RegionOp::Diff), d));
    Region o = a;
    o.Offset(10, -2);
    EXPECT_TRUE(SameRegion(o, Region::FromRect(10, -2, 16, 2)));
}

TEST(Raster, BatchUnionEqualsPairwiseUnion)
{
    RegionBuilder builder;
    Region pairwise;
    for (int i = 0; i < 40; ++i) {
        const int l = (i * 37) % 50;
        const int t = (i * 11) % 30;
        // Positions step by 37 and 11 modulo 50 and 30, so the rectangles and triangles overlap in
        // many different ways.
        const RasterRect r{l, t, l + 3 + i % 7, t + 2 + i % 5};
        builder.AddRect(r);
        pairwise = Region::Combine(pairwise, Region::FromRect(r), RegionOp::Or);
        const RasterPoint tri[3] = {{l, t}, {l + 9, t}, {l, t + 6}};
        builder.AddPolygon(tri, 3);
        pairwise = Region::Combine(pairwise, Region::FromPolygon(tri, 3), RegionOp::Or);
    }
    EXPECT_TRUE(SameRegion(builder.Build(), pairwise));
    // Build takes the collected pieces, leaving the builder empty.
    EXPECT_FALSE(builder.HasPieces());

    // A universe cuts every piece to it.
    RegionBuilder cut(RasterRect{0, 0, 10, 10});
    // The universe (0,0,10,10) cuts the rectangle (-5,-5,5,20) down to (0,0,5,10).
    cut.AddRect(-5, -5, 5, 20);
    EXPECT_TRUE(SameRegion(cut.Build(), Region::FromRect(0, 0, 5, 10)));
}

} // namespace
} // namespace kv
