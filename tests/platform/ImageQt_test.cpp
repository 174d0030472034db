// Conversion of codec-kit pictures to and from QImage.
#include <gtest/gtest.h>

#include "platform/image/qt/ImageQt.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

// Each kind of picture makes the round trip to QImage and back. 24-bit becomes Format_BGR888, an
// 8-bit palette picture becomes Format_Indexed8, and any picture with an alpha plane becomes
// Format_ARGB32. A MaxPixelDifference of 0 means that FromQImage restored every pixel exactly.
TEST(ImageQt, RoundTripsKeepPixelsPaletteAndAlpha)
{
    const ImageKit color = kvtest::MakeColorPicture(7, 5);
    const QImage q = ToQImage(color);
    ASSERT_EQ(q.format(), QImage::Format_BGR888);
    EXPECT_EQ(q.pixel(3, 2), qRgb(21, 22, 6));
    ImageKit back;
    ASSERT_TRUE(FromQImage(q, back));
    EXPECT_EQ(kvtest::MaxPixelDifference(color, back), 0);

    const ImageKit pal = kvtest::MakePalettePicture(7, 5, 6);
    const QImage qp = ToQImage(pal);
    ASSERT_EQ(qp.format(), QImage::Format_Indexed8);
    ASSERT_TRUE(FromQImage(qp, back));
    EXPECT_EQ(back.GetBpp(), 8);
    EXPECT_EQ(kvtest::MaxPixelDifference(pal, back), 0);

    ImageKit alpha = kvtest::MakeColorPicture(3, 3);
    ASSERT_TRUE(alpha.AlphaCreate());
    alpha.AlphaRow(1)[2] = 40;
    const QImage qa = ToQImage(alpha);
    ASSERT_EQ(qa.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(qa.pixel(2, 1)), 40);
    ASSERT_TRUE(FromQImage(qa, back));
    ASSERT_TRUE(back.HasAlpha());
    EXPECT_EQ(back.AlphaRow(1)[2], 40);

    // An empty ImageKit gives a null QImage, and FromQImage refuses a null QImage by returning
    // false.
    EXPECT_TRUE(ToQImage(ImageKit()).isNull());
    EXPECT_FALSE(FromQImage(QImage(), back));
}

} // namespace
} // namespace kv
