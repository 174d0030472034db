// The codec kit's pixel operations on small known pictures.
#include <gtest/gtest.h>

#include "platform/image/BoxFit.h"
#include "platform/image/ImageKit.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

constexpr Rgb A{10, 0, 0}, B{20, 0, 0}, C{30, 0, 0}, D{40, 0, 0}, E{50, 0, 0}, F{60, 0, 0};

// 3 x 2:  A B C
//         D E F
ImageKit Known()
{
    ImageKit img;
    img.Create(3, 2, 24);
    const Rgb px[2][3] = {{A, B, C}, {D, E, F}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.SetPixelColor(x, y, px[y][x]);
    EXPECT_TRUE(img.AlphaCreate());
    img.AlphaRow(0)[0] = 1;  // follows A around
    return img;
}

void ExpectPixels(const ImageKit& img, std::vector<std::vector<Rgb>> rows, int alphaX, int alphaY)
{
    ASSERT_EQ(img.GetHeight(), static_cast<int>(rows.size()));
    ASSERT_EQ(img.GetWidth(), static_cast<int>(rows[0].size()));
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            EXPECT_EQ(img.GetPixelColor(x, y), rows[y][x]) << x << "," << y;
            EXPECT_EQ(img.AlphaRow(y)[x], (x == alphaX && y == alphaY) ? 1 : 255);
        }
}

TEST(ImageKit, FlipMirrorAndQuarterTurns)
{
    ImageKit img = Known();
    ASSERT_TRUE(img.Flip());
    ExpectPixels(img, {{D, E, F}, {A, B, C}}, 0, 1);

    img = Known();
    ASSERT_TRUE(img.Mirror());
    ExpectPixels(img, {{C, B, A}, {F, E, D}}, 2, 0);

    img = Known();
    ASSERT_TRUE(img.RotateLeft());  // counter-clockwise
    ExpectPixels(img, {{C, F}, {B, E}, {A, D}}, 0, 2);

    img = Known();
    ASSERT_TRUE(img.RotateRight());  // clockwise
    ExpectPixels(img, {{D, A}, {E, B}, {F, C}}, 1, 0);

    // Palette pictures turn their indices and keep the palette.
    ImageKit pal = kvtest::MakePalettePicture(3, 2, 6);
    const ImageKit before = pal;
    ASSERT_TRUE(pal.RotateRight());
    EXPECT_EQ(pal.GetBpp(), 8);
    EXPECT_EQ(pal.GetPixelIndex(0, 0), before.GetPixelIndex(0, 1));
    EXPECT_EQ(pal.GetPixelIndex(1, 2), before.GetPixelIndex(2, 0));
    EXPECT_EQ(pal.GetPaletteSize(), 6);
}

TEST(ImageKit, GrayScaleTest)
{
    EXPECT_TRUE(kvtest::MakeGrayPicture(2, 2).IsGrayScale());
    ImageKit small;
    small.Create(2, 2, 8);
    small.SetPaletteSize(16);  // entries 0..15 are (i, i, i): grey by the rule
    EXPECT_TRUE(small.IsGrayScale());
    small.SetPaletteColor(15, Rgb{15, 15, 16});
    EXPECT_FALSE(small.IsGrayScale());
    EXPECT_FALSE(kvtest::MakeColorPicture(2, 2).IsGrayScale());
    EXPECT_FALSE(ImageKit().IsGrayScale());
    // An inverted grey ramp is grey to the eye but not by the rule.
    ImageKit inverted;
    inverted.Create(1, 1, 8);
    for (int i = 0; i < 256; ++i)
        inverted.SetPaletteColor(i, Rgb{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)});
    EXPECT_FALSE(inverted.IsGrayScale());
}

TEST(ImageKit, IncreaseBppRaisesAndNeverLowers)
{
    ImageKit pal = kvtest::MakePalettePicture(5, 3, 8);
    const ImageKit before = pal;
    ASSERT_TRUE(pal.IncreaseBpp(24));
    EXPECT_EQ(pal.GetBpp(), 24);
    EXPECT_EQ(kvtest::MaxPixelDifference(pal, before), 0);
    ASSERT_TRUE(pal.IncreaseBpp(8));
    EXPECT_EQ(pal.GetBpp(), 24);
}

TEST(ImageKit, ResampleAveragesAreasAndInterpolates)
{
    // 4 x 2 grey -> 2 x 1: each output is the mean of a 2 x 2 block.
    ImageKit g;
    g.Create(4, 2, 8);
    const uint8_t v[2][4] = {{0, 10, 100, 200}, {20, 30, 50, 51}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            g.SetPixelIndex(x, y, v[y][x]);
    ImageKit half;
    ASSERT_TRUE(g.Resample(2, 1, &half));
    EXPECT_TRUE(half.IsGrayScale());
    EXPECT_EQ(half.GetPixelIndex(0, 0), 15);
    EXPECT_EQ(half.GetPixelIndex(1, 0), 100);  // 401 / 4 rounded
    EXPECT_EQ(g.GetWidth(), 4);                // the source is untouched

    // 2 x 1 -> 4 x 1 enlarges bilinearly with centred samples.
    ImageKit two;
    two.Create(2, 1, 24);
    two.SetPixelColor(0, 0, Rgb{0, 0, 0});
    two.SetPixelColor(1, 0, Rgb{200, 100, 40});
    ASSERT_TRUE(two.Resample(4, 1));
    const uint8_t expected[4] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(two.GetPixelColor(x, 0).r, expected[x]) << x;

    // A colour palette picture is resampled in 24 bits.
    ImageKit pal = kvtest::MakePalettePicture(8, 8, 4);
    ASSERT_TRUE(pal.Resample(3, 3));
    EXPECT_EQ(pal.GetBpp(), 24);
    EXPECT_EQ(pal.GetWidth(), 3);

    // Transparent pixels lend no colour: white next to transparent black
    // stays white, half covered.
    ImageKit edge;
    edge.Create(2, 1, 24);
    edge.SetPixelColor(0, 0, Rgb{255, 255, 255});
    edge.SetPixelColor(1, 0, Rgb{0, 0, 0});
    ASSERT_TRUE(edge.AlphaCreate());
    edge.AlphaRow(0)[1] = 0;
    ASSERT_TRUE(edge.Resample(1, 1));
    EXPECT_EQ(edge.GetPixelColor(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(edge.AlphaRow(0)[0], 128);

    // Same size is a copy; a flat picture stays flat at any size.
    ImageKit flat;
    flat.Create(97, 61, 24);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x)
            flat.SetPixelColor(x, y, Rgb{77, 150, 3});
    for (auto [w, h] : {std::pair{97, 61}, {13, 7}, {1, 1}, {200, 3}}) {
        ImageKit out;
        ASSERT_TRUE(flat.Resample(w, h, &out));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out.GetPixelColor(x, y), (Rgb{77, 150, 3})) << w << "x" << h;
    }
}

TEST(ImageKit, ThumbnailCentresOnACanvasOfTheBox)
{
    // A 32 x 32 sixteen-colour bitmap in a 90 x 80 box: not shrunk, centred,
    // the border filled with the palette entry nearest to red.
    ImageKit icon;
    icon.Create(32, 32, 8);
    icon.SetPaletteSize(16);
    icon.SetPaletteColor(9, Rgb{250, 10, 0});
    icon.SetPaletteColor(3, Rgb{0, 0, 200});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            icon.SetPixelIndex(x, y, 3);
    ImageKit out;
    ASSERT_TRUE(icon.Thumbnail(90, 80, Rgb{255, 0, 0}, &out));
    EXPECT_EQ(out.GetWidth(), 90);
    EXPECT_EQ(out.GetHeight(), 80);
    EXPECT_EQ(out.GetBpp(), 8);
    EXPECT_EQ(out.GetPixelIndex(0, 0), 9);
    EXPECT_EQ(out.GetPixelIndex(28, 23), 9);
    EXPECT_EQ(out.GetPixelIndex(29, 24), 3);   // (90-32)/2, (80-32)/2
    EXPECT_EQ(out.GetPixelIndex(60, 55), 3);
    EXPECT_EQ(out.GetPixelIndex(61, 56), 9);

    // Larger than the box: shrunk first (24-bit, canvas colour as given).
    ImageKit big = kvtest::MakeColorPicture(200, 100);
    ASSERT_TRUE(big.Thumbnail(50, 50, Rgb{1, 2, 3}));
    EXPECT_EQ(big.GetWidth(), 50);
    EXPECT_EQ(big.GetPixelColor(0, 0), (Rgb{1, 2, 3}));  // 50 x 25 centred at row 12
    EXPECT_NE(big.GetPixelColor(0, 12), (Rgb{1, 2, 3}));
}

TEST(BoxFit, SizesOfThumbnails)
{
    struct Case {
        int w, h, boxW, boxH, outW, outH;
        bool shrink;
    } cases[] = {
        {100, 50, 90, 90, 90, 45, true},   // float product; double would give 89
        {50, 100, 90, 90, 45, 90, true},
        {80, 60, 90, 90, 80, 60, false},
        {90, 90, 90, 90, 90, 90, false},
        {1000, 1, 90, 90, 90, 1, true},    // height truncated to 0, raised to 1
        {1, 1000, 90, 90, 1, 90, true},
        {4000, 3000, 90, 80, 90, 67, true},
        {3000, 4000, 90, 80, 60, 80, true},
        {640, 480, 155, 185, 155, 116, true},
        {91, 90, 90, 90, 90, 89, true},
        {200, 50, 90, 0, 1, 1, true},      // a zero box side gives 1 x 1
        {50, 5, -1, 10, 50, 5, false},     // compared unsigned: -1 is huge
    };
    for (const Case& c : cases) {
        const BoxFit f = FitIntoBox(c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ(f.shrink, c.shrink) << c.w << "x" << c.h;
        EXPECT_EQ(f.width, c.outW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(f.height, c.outH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    }
}

TEST(ImageKit, CopiesAreDeepAndMovesEmpty)
{
    ImageKit a = kvtest::MakeColorPicture(4, 4);
    ImageKit b;
    ASSERT_TRUE(b.Copy(a));
    b.SetPixelColor(0, 0, Rgb{1, 1, 1});
    EXPECT_NE(a.GetPixelColor(0, 0), b.GetPixelColor(0, 0));
    ImageKit c = std::move(a);
    EXPECT_TRUE(c.IsValid());
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(a.GetWidth(), 0);
}

} // namespace
} // namespace kv
