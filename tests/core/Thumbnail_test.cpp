// The thumbnail maker: box fitting of real files, colour depth, full-size
// records, failed loads and the media-type placeholders.
#include <gtest/gtest.h>

#include <set>

#include "core/ImageTypes.h"
#include "core/ThumbResources.h"
#include "core/Thumbnail.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

// Saves img under name in the temporary folder. A failed save is reported with the image library's
// last error, but the path is returned anyway.
std::string SavePicture(const kvtest::TempDir& dir, const std::string& name, const kv::ImageKit& img, int format)
{
    const std::string path = dir.file(name);
    EXPECT_TRUE(img.Save(path, format)) << img.GetLastError();
    return path;
}

// Thumbnails keep the picture's aspect and fit inside the box; a picture that already fits keeps
// its size (80 x 60 in 90 x 90). For 100 x 50 in 90 x 90 the scale is 0.9, giving 90 x 45. For
// 4000 x 3000 in 90 x 80, the height is 3000 * 90 / 4000 = 67.5, which becomes 67. For 1000 x 1
// the height stays 1 rather than dropping to 0.
TEST(Thumbnail, SizesForPicturesAndBoxes)
{
    kvtest::TempDir dir;
    struct Case {
        int w, h, boxW, boxH, format, media, outW, outH;
    } cases[] = {
        {100, 50, 90, 90, kv::ImageFormatPng, MEDIA_PNG, 90, 45},
        {50, 100, 90, 90, kv::ImageFormatBmp, MEDIA_BMP, 45, 90},
        {80, 60, 90, 90, kv::ImageFormatJpg, MEDIA_JPG, 80, 60},
        {1000, 1, 90, 90, kv::ImageFormatPng, MEDIA_PNG, 90, 1},
        {4000, 3000, 90, 80, kv::ImageFormatJpg, MEDIA_JPG, 90, 67},   // decoded at 1/8 first
        {1200, 1600, 165, 195, kv::ImageFormatJpg, MEDIA_JPG, 146, 195},
        {640, 480, 90, 80, kv::ImageFormatTif, MEDIA_TIF, 90, 67},
        {300, 200, 90, 80, kv::ImageFormatPcx, MEDIA_PCX, 90, 60},
        {120, 90, 90, 80, kv::ImageFormatPng, 0, 90, 67},              // no media type: detected
        {120, 90, 90, 80, kv::ImageFormatPng, MEDIA_MPG, 90, 67},      // 7 has no format: detected
        {120, 90, 90, 80, kv::ImageFormatPng, MEDIA_JPG, 90, 67},      // wrong type: detected
    };
    // One maker serves all cases; the box is set on it before each call.
    CThumbnail maker;
    for (const Case& c : cases) {
        const std::string path = SavePicture(dir, "p", kvtest::MakeColorPicture(c.w, c.h), c.format);
        maker.m_nBoxWidth = c.boxW;
        maker.m_nBoxHeight = c.boxH;
        CThumbBmp* t = maker.MakeFromFile(path.c_str(), "source.jpg", c.media);
        ASSERT_TRUE(t->m_image.IsValid()) << c.w << "x" << c.h << " " << t->m_image.GetLastError();
        // For 1200 x 1600 in 165 x 195 the height limits: 1200 * 195 / 1600 = 146.25, which gives
        // a width of 146.
        EXPECT_EQ(t->m_image.GetWidth(), c.outW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(t->m_image.GetHeight(), c.outH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(t->m_image.GetBpp(), 24);
        EXPECT_EQ(t->m_nWidth, c.w);  // the full picture's size
        EXPECT_EQ(t->m_nHeight, c.h);
        EXPECT_EQ(t->m_strFileName, path);
        // The second name is kept as passed, apart from the file path.
        EXPECT_EQ(t->m_strSecondName, "source.jpg");
    }
}

// Left half red, right half blue. The thumbnail comes out 90 x 60, so the samples at x = 10 and x
// = 80 lie well away from the seam at 45. JPEG loss is allowed up to 6 per channel.
TEST(Thumbnail, DctShrunkJpegKeepsItsColours)
{
    kvtest::TempDir dir;
    kv::ImageKit img;
    img.Create(2400, 1600, 24);
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 2400; ++x)
            img.SetPixelColor(x, y, x < 1200 ? kv::Rgb{200, 40, 40} : kv::Rgb{30, 60, 220});
    const std::string path = SavePicture(dir, "big.jpg", img, kv::ImageFormatJpg);
    CThumbnail maker;
    CThumbBmp* t = maker.MakeFromFile(path.c_str(), nullptr, MEDIA_JPG);
    ASSERT_EQ(t->m_image.GetWidth(), 90);
    ASSERT_EQ(t->m_image.GetHeight(), 60);
    const kv::Rgb left = t->m_image.GetPixelColor(10, 30), right = t->m_image.GetPixelColor(80, 30);
    EXPECT_NEAR(left.r, 200, 6);
    EXPECT_NEAR(left.b, 40, 6);
    EXPECT_NEAR(right.b, 220, 6);
    EXPECT_NEAR(right.r, 30, 6);
}

TEST(Thumbnail, GreyPalettesStayEightBitOthersBecome24)
{
    kvtest::TempDir dir;
    CThumbnail maker;
    // The 200-wide grey picture comes out 90 wide, the default box width the other results here
    // also show.
    const std::string gray = SavePicture(dir, "g.gif", kvtest::MakeGrayPicture(200, 100), kv::ImageFormatGif);
    CThumbBmp* t = maker.MakeFromFile(gray.c_str(), nullptr, MEDIA_GIF);
    EXPECT_EQ(t->m_image.GetBpp(), 8);
    EXPECT_TRUE(t->m_image.IsGrayScale());
    EXPECT_EQ(t->m_image.GetWidth(), 90);

    const std::string colors = SavePicture(dir, "c.gif", kvtest::MakePalettePicture(60, 40, 16), kv::ImageFormatGif);
    t = maker.MakeFromFile(colors.c_str(), nullptr, MEDIA_GIF);
    EXPECT_EQ(t->m_image.GetBpp(), 24);
    // A 16-colour palette is not grey, so the picture becomes 24-bit even though it needs no
    // shrinking.
    EXPECT_EQ(t->m_image.GetWidth(), 60);  // fits: only raised to 24 bits

    const std::string grayJpeg = SavePicture(dir, "g.jpg", kvtest::MakeGrayPicture(300, 300), kv::ImageFormatJpg);
    t = maker.MakeFromFile(grayJpeg.c_str(), nullptr, MEDIA_JPG);
    EXPECT_EQ(t->m_image.GetBpp(), 8);
    EXPECT_EQ(t->m_image.GetWidth(), 90);
}

// A reused maker must not hand out the previous picture when a load fails.
TEST(Thumbnail, FailedLoadLeavesNoPreviousPicture)
{
    kvtest::TempDir dir;
    CThumbnail maker;
    const std::string good = SavePicture(dir, "good.png", kvtest::MakeColorPicture(200, 150), kv::ImageFormatPng);
    ASSERT_TRUE(maker.MakeFromFile(good.c_str(), "a", MEDIA_PNG)->m_image.IsValid());

    std::string truncated = kvtest::ReadFileBytes(good);
    truncated.resize(truncated.size() / 2);
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("cut.png"), truncated));
    // A file that starts like a video container but is no picture.
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("movie.avi"), std::string("RIFF\0\0\0\0AVI LIST", 16)));
    for (const std::string& bad : {dir.file("cut.png"), dir.file("movie.avi"), dir.file("missing.jpg")}) {
        // A good thumbnail is made right before each bad file, so leftover pixels or sizes from it
        // would show.
        ASSERT_TRUE(maker.MakeFromFile(good.c_str(), "a", MEDIA_PNG)->m_image.IsValid());
        CThumbBmp* t = maker.MakeFromFile(bad.c_str(), "b", MEDIA_AVI);
        EXPECT_FALSE(t->m_image.IsValid()) << bad;
        // On a failed load the full size is 0 x 0, but both names are still recorded.
        EXPECT_EQ(t->m_nWidth, 0);
        EXPECT_EQ(t->m_nHeight, 0);
        EXPECT_EQ(t->m_strFileName, bad);
        EXPECT_EQ(t->m_strSecondName, "b");
    }
    // Null names become empty strings.
    CThumbBmp* t = maker.MakeFromFile(nullptr, nullptr, MEDIA_JPG);
    EXPECT_FALSE(t->m_image.IsValid());
    EXPECT_EQ(t->m_strFileName, "");
    EXPECT_EQ(t->m_strSecondName, "");
}

TEST(Thumbnail, PlaceholdersPerMediaType)
{
    CThumbnail maker;
    maker.m_nBoxWidth = 90;
    maker.m_nBoxHeight = 80;
    std::set<std::string> seen;
    // Each listed id must give its own placeholder file; 344 is not one of them.
    for (int id : {338, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355}) {
        const std::string* file = ThumbResource(id);
        ASSERT_NE(file, nullptr) << id;
        EXPECT_TRUE(seen.insert(*file).second) << id << " looks like another placeholder";
        // A 32 x 32 sixteen-colour bitmap file.
        ASSERT_GE(file->size(), 118u);
        // Byte 28 of a BMP file is its bits per pixel. The 118 bytes are the 14-byte file header,
        // the 40-byte info header and 16 four-byte palette entries.
        EXPECT_EQ((*file)[28], 4);

        CThumbBmp* t = maker.MakeFromResource(id);
        ASSERT_TRUE(t->m_image.IsValid()) << id;
        EXPECT_EQ(t->m_image.GetWidth(), 90);
        EXPECT_EQ(t->m_image.GetHeight(), 80);
        // The full size is the placeholder's own 32 x 32, while the thumbnail fills the 90 x 80
        // box.
        EXPECT_EQ(t->m_nWidth, 32);
        EXPECT_EQ(t->m_nHeight, 32);
        EXPECT_EQ(t->m_strFileName, "");
        // The red surround, and the bitmap from (29, 24) to (60, 55).
        EXPECT_EQ(t->m_image.GetPixelColor(0, 0), (kv::Rgb{255, 0, 0}));
        EXPECT_EQ(t->m_image.GetPixelColor(28, 40), (kv::Rgb{255, 0, 0}));
        EXPECT_EQ(t->m_image.GetPixelColor(61, 40), (kv::Rgb{255, 0, 0}));
        EXPECT_NE(t->m_image.GetPixelColor(29, 40), (kv::Rgb{255, 0, 0}));
        EXPECT_NE(t->m_image.GetPixelColor(60, 40), (kv::Rgb{255, 0, 0}));
    }
    // An unknown id gives no file and an empty thumbnail with zero size.
    EXPECT_EQ(ThumbResource(344), nullptr);
    CThumbBmp* t = maker.MakeFromResource(344);
    EXPECT_FALSE(t->m_image.IsValid());
    EXPECT_EQ(t->m_nWidth, 0);
}

TEST(Thumbnail, CopyTakesImageAndSizeOnly)
{
    CThumbBmp a;
    a.m_image = kvtest::MakeColorPicture(5, 4);
    a.m_nWidth = 500;
    a.m_nHeight = 400;
    a.m_strFileName = "a.jpg";
    CThumbBmp b;
    b.m_strFileName = "b.jpg";
    // Copy takes a's image and full size, but b keeps its own file name.
    b.Copy(a);
    EXPECT_EQ(b.m_nWidth, 500);
    EXPECT_EQ(b.m_image.GetWidth(), 5);
    EXPECT_EQ(b.m_strFileName, "b.jpg");
    EXPECT_EQ(CThumbnail::FormatOfMediaType(MEDIA_TIF), kv::ImageFormatTif);
    EXPECT_EQ(CThumbnail::FormatOfMediaType(MEDIA_PCX), kv::ImageFormatPcx);
    // A media type with no picture format maps to the unknown format.
    EXPECT_EQ(CThumbnail::FormatOfMediaType(MEDIA_MOV), kv::ImageFormatUnknown);
}

} // namespace
