// Loading and saving through the codec kit: round trips per format, format
// detection, damaged files and decompression bombs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <tuple>
#include <vector>
#include <zlib.h>

#include "platform/image/ImageKit.h"
#include "platform/image/ImageLimits.h"
#include "tests/support/AllocationMeter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

using kvtest::EncodePicture;
using kvtest::MakeColorPicture;
using kvtest::MakeGrayPicture;
using kvtest::MakePalettePicture;
using kvtest::MaxPixelDifference;

struct RoundTrip {
    int format;
    const char* picture;  // "color", "palette", "gray"
    int tolerance;        // largest channel difference after the trip
    int expectBpp;
};

class FormatRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

ImageKit PictureFor(const std::string& kind)
{
    if (kind == "palette")
        return MakePalettePicture(37, 23, 16);
    if (kind == "gray")
        return MakeGrayPicture(37, 23);
    if (kind == "smooth") {  // what a lossy codec keeps within a few levels
        ImageKit img;
        img.Create(37, 23, 24);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                img.SetPixelColor(x, y, Rgb{uint8_t(x * 4), uint8_t(y * 8), 128});
        return img;
    }
    return MakeColorPicture(37, 23);
}

TEST_P(FormatRoundTrip, FileAndMemoryGiveThePicture)
{
    const RoundTrip& c = GetParam();
    const ImageKit original = PictureFor(c.picture);
    kvtest::TempDir dir;
    const std::string path = dir.file("picture");
    ASSERT_TRUE(original.Save(path, c.format)) << original.GetLastError();

    ImageKit fromFile;
    ASSERT_TRUE(fromFile.Load(path, c.format)) << fromFile.GetLastError();
    EXPECT_EQ(fromFile.GetType(), c.format);
    EXPECT_EQ(fromFile.GetBpp(), c.expectBpp);
    EXPECT_LE(MaxPixelDifference(original, fromFile), c.tolerance);
    EXPECT_GE(MaxPixelDifference(original, fromFile), 0);

    // From memory, with the format found from the content (id 0) and with a
    // wrong id, which falls back on the content.
    const std::string bytes = kvtest::ReadFileBytes(path);
    for (int id : {int(ImageFormatUnknown), c.format == ImageFormatBmp ? int(ImageFormatPng) : int(ImageFormatBmp)}) {
        ImageKit fromMemory;
        ASSERT_TRUE(fromMemory.LoadMemory(bytes.data(), bytes.size(), id)) << fromMemory.GetLastError();
        EXPECT_EQ(fromMemory.GetType(), c.format);
        EXPECT_LE(MaxPixelDifference(original, fromMemory), c.tolerance);
        EXPECT_GE(MaxPixelDifference(original, fromMemory), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, FormatRoundTrip,
    ::testing::Values(RoundTrip{ImageFormatBmp, "color", 0, 24}, RoundTrip{ImageFormatBmp, "palette", 0, 8},
                      RoundTrip{ImageFormatPng, "color", 0, 24}, RoundTrip{ImageFormatPng, "palette", 0, 8},
                      RoundTrip{ImageFormatPng, "gray", 0, 8}, RoundTrip{ImageFormatJpg, "smooth", 12, 24},
                      RoundTrip{ImageFormatJpg, "gray", 60, 8}, RoundTrip{ImageFormatTif, "color", 0, 24},
                      RoundTrip{ImageFormatTif, "gray", 0, 8}, RoundTrip{ImageFormatTif, "palette", 0, 24},
                      RoundTrip{ImageFormatGif, "palette", 0, 8}, RoundTrip{ImageFormatGif, "gray", 0, 8},
                      RoundTrip{ImageFormatPcx, "color", 0, 24}, RoundTrip{ImageFormatPcx, "palette", 0, 8},
                      RoundTrip{ImageFormatJp2, "color", 0, 24}, RoundTrip{ImageFormatJ2k, "gray", 0, 8}));

TEST(ImageCodecs, GrayPicturesStayGray)
{
    for (int format : {ImageFormatJpg, ImageFormatPng, ImageFormatGif, ImageFormatTif, ImageFormatBmp}) {
        const std::string bytes = EncodePicture(MakeGrayPicture(16, 16), format);
        ImageKit img;
        ASSERT_TRUE(img.LoadMemory(bytes.data(), bytes.size(), format)) << ImageFormatName(format);
        EXPECT_TRUE(img.IsGrayScale()) << ImageFormatName(format);
    }
    // A grey picture is written as a one-component JPEG (SOF0 component count).
    const std::string jpeg = EncodePicture(MakeGrayPicture(16, 16), ImageFormatJpg);
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    EXPECT_EQ(jpeg[sof + 9], 1);
}

// The first luminance quantisation value of libjpeg's standard table at a
// quality: 16 scaled by (q < 50 ? 5000 / q : 200 - 2q) percent.
int FirstQuantValue(const std::string& jpeg)
{
    const size_t dqt = jpeg.find("\xFF\xDB");
    return dqt == std::string::npos ? -1 : static_cast<uint8_t>(jpeg[dqt + 5]);
}

TEST(ImageCodecs, JpegQualityIsHonoured)
{
    ImageKit img = MakeColorPicture(64, 64);
    EXPECT_EQ(img.GetJpegQuality(), 75);
    EXPECT_EQ(FirstQuantValue(EncodePicture(img, ImageFormatJpg)), 8);
    img.SetJpegQuality(100);
    EXPECT_EQ(FirstQuantValue(EncodePicture(img, ImageFormatJpg)), 1);
    img.SetJpegQuality(25);
    EXPECT_EQ(FirstQuantValue(EncodePicture(img, ImageFormatJpg)), 32);
}

TEST(ImageCodecs, JpegShrinksInTheDctForABox)
{
    const std::string bytes = EncodePicture(MakeColorPicture(800, 600), ImageFormatJpg);
    struct Case {
        int boxW, boxH, width, height;
    } cases[] = {
        {90, 90, 100, 75},    // 1/8 still covers 90 x 67
        {200, 200, 200, 150}, // 1/4 covers 200 x 150 exactly
        {300, 300, 400, 300}, // 1/2
        {900, 900, 800, 600}, // fits: no shrinking
    };
    for (const Case& c : cases) {
        ImageKit img;
        ShrinkHint hint{c.boxW, c.boxH};
        ASSERT_TRUE(img.LoadMemory(bytes.data(), bytes.size(), ImageFormatJpg, &hint));
        EXPECT_EQ(img.GetWidth(), c.width) << c.boxW;
        EXPECT_EQ(img.GetHeight(), c.height) << c.boxW;
        EXPECT_EQ(img.SourceWidth(), 800);
        EXPECT_EQ(img.SourceHeight(), 600);
    }
}

// A PNG decoded for a box is averaged in blocks of 2, 4 or 8 pixels while it
// is read, never below the fitted size: each pixel is the mean of its block
// of the full picture (the last, partial blocks over the pixels they have).
TEST(ImageCodecs, PngShrinksWhileDecodingForABox)
{
    struct Case {
        const char* name;
        ImageKit picture;
        int boxW, boxH, width, height;
    } cases[] = {
        {"colour, 1/8", MakeColorPicture(803, 601), 90, 90, 101, 76},
        {"palette, 1/8", MakePalettePicture(800, 600, 16), 90, 90, 100, 75},
        {"grey, 1/4", MakeGrayPicture(810, 100), 200, 200, 203, 25},
        {"colour, 1/2", MakeColorPicture(400, 300), 200, 200, 200, 150},
        {"fits: whole", MakeColorPicture(80, 60), 90, 90, 80, 60},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = EncodePicture(c.picture, ImageFormatPng);
        ImageKit full;
        ASSERT_TRUE(full.LoadMemory(png.data(), png.size(), ImageFormatPng));
        ImageKit shrunk;
        const ShrinkHint hint{c.boxW, c.boxH};
        ASSERT_TRUE(shrunk.LoadMemory(png.data(), png.size(), ImageFormatPng, &hint)) << shrunk.GetLastError();
        ASSERT_EQ(shrunk.GetWidth(), c.width);
        ASSERT_EQ(shrunk.GetHeight(), c.height);
        EXPECT_EQ(shrunk.SourceWidth(), full.GetWidth());
        EXPECT_EQ(shrunk.SourceHeight(), full.GetHeight());
        EXPECT_EQ(shrunk.IsGrayScale(), full.IsGrayScale());
        const int n = (full.GetWidth() + c.width - 1) / c.width;
        for (int y = 0; y < c.height; y += 7) {
            for (int x = 0; x < c.width; x += 5) {
                int sum[3] = {};
                int count = 0;
                for (int by = y * n; by < std::min((y + 1) * n, full.GetHeight()); ++by)
                    for (int bx = x * n; bx < std::min((x + 1) * n, full.GetWidth()); ++bx, ++count) {
                        const Rgb p = full.GetPixelColor(bx, by);
                        sum[0] += p.r;
                        sum[1] += p.g;
                        sum[2] += p.b;
                    }
                const Rgb got = shrunk.GetPixelColor(x, y);
                EXPECT_EQ(got.r, (sum[0] + count / 2) / count) << x << "," << y;
                EXPECT_EQ(got.g, (sum[1] + count / 2) / count) << x << "," << y;
                EXPECT_EQ(got.b, (sum[2] + count / 2) / count) << x << "," << y;
            }
        }
    }
}

TEST(ImageCodecs, AlphaIsKeptAndFlattenedOverWhite)
{
    ImageKit img = MakeColorPicture(4, 4);
    ASSERT_TRUE(img.AlphaCreate());
    img.AlphaRow(0)[0] = 0;  // a transparent black-ish pixel
    img.SetPixelColor(0, 0, Rgb{0, 0, 0});
    const std::string png = EncodePicture(img, ImageFormatPng);
    ImageKit back;
    ASSERT_TRUE(back.LoadMemory(png.data(), png.size()));
    ASSERT_TRUE(back.HasAlpha());
    EXPECT_EQ(back.AlphaRow(0)[0], 0);
    EXPECT_EQ(back.AlphaRow(1)[1], 255);

    const std::string bmp = EncodePicture(img, ImageFormatBmp);
    ASSERT_TRUE(back.LoadMemory(bmp.data(), bmp.size()));
    EXPECT_FALSE(back.HasAlpha());
    EXPECT_EQ(back.GetPixelColor(0, 0), (Rgb{255, 255, 255}));
}

// A GIF of `frames` copies of one frame, with a transparent colour.
std::string AnimatedGif(int frames)
{
    const std::string one = EncodePicture(MakePalettePicture(5, 4, 4), ImageFormatGif);
    // Header 6, screen 7, global table of 2^(n+1) entries, then the frame.
    const size_t table = 3u << ((static_cast<uint8_t>(one[10]) & 7) + 1);
    const size_t frameAt = 13 + table;
    const std::string frame = one.substr(frameAt, one.size() - 1 - frameAt);
    const std::string control("\x21\xF9\x04\x01\x00\x00\x02\x00", 8);  // transparent index 2
    std::string gif = one.substr(0, frameAt);
    for (int i = 0; i < frames; ++i)
        gif += control + frame;
    return gif + ";";
}

TEST(ImageCodecs, GifFirstFrameFrameCountAndTransparency)
{
    const std::string gif = AnimatedGif(3);
    ImageKit img;
    ASSERT_TRUE(img.LoadMemory(gif.data(), gif.size())) << img.GetLastError();
    EXPECT_EQ(img.GetNumFrames(), 3);
    EXPECT_EQ(img.GetWidth(), 5);
    ASSERT_TRUE(img.HasAlpha());
    EXPECT_EQ(img.GetPixelIndex(2, 0), 2);
    EXPECT_EQ(img.AlphaRow(0)[2], 0);
    EXPECT_EQ(img.AlphaRow(0)[1], 255);

    // Damage in a later frame only ends the count.
    const std::string cut = gif.substr(0, gif.size() - 6);
    ASSERT_TRUE(img.LoadMemory(cut.data(), cut.size())) << img.GetLastError();
    EXPECT_EQ(img.GetNumFrames(), 2);
}

TEST(ImageCodecs, OwnBmpReaderLayouts)
{
    // 4-bit, 2 x 2, bottom-up rows: bottom row indices 1 2, top row 3 0.
    const unsigned char bmp4[] = {
        'B', 'M', 0x4E, 0, 0, 0, 0, 0, 0, 0, 0x46, 0, 0, 0,            // file header, pixels at 70
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0,  // info header
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,         // palette: black red green blue
        0x12, 0, 0, 0, 0x30, 0, 0, 0,                                 // rows
    };
    ImageKit img;
    ASSERT_TRUE(img.LoadMemory(bmp4, sizeof bmp4, ImageFormatBmp)) << img.GetLastError();
    EXPECT_EQ(img.GetPaletteSize(), 4);
    EXPECT_EQ(img.GetPixelColor(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(img.GetPixelColor(1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(img.GetPixelColor(0, 1), (Rgb{255, 0, 0}));
    EXPECT_EQ(img.GetPixelColor(1, 1), (Rgb{0, 255, 0}));

    // The same as RLE8: a run of two 1s, end of line, runs of one 3 and one 0,
    // end of bitmap.
    unsigned char rle[sizeof bmp4 + 8];
    std::memcpy(rle, bmp4, 70);
    rle[14 + 14] = 8;   // 8 bits
    rle[14 + 16] = 1;   // RLE8
    const unsigned char data[] = {2, 1, 0, 0, 1, 3, 1, 0, 0, 1};
    std::memcpy(rle + 70, data, sizeof data);
    ASSERT_TRUE(img.LoadMemory(rle, 70 + sizeof data, ImageFormatBmp)) << img.GetLastError();
    EXPECT_EQ(img.GetPixelIndex(0, 1), 1);
    EXPECT_EQ(img.GetPixelIndex(1, 1), 1);
    EXPECT_EQ(img.GetPixelIndex(0, 0), 3);
    EXPECT_EQ(img.GetPixelIndex(1, 0), 0);
    // Without its end-of-bitmap code the stream is truncated.
    EXPECT_FALSE(img.LoadMemory(rle, 70 + sizeof data - 2, ImageFormatBmp));
}

// Every format, cut short or damaged, fails with a message and no picture.
TEST(ImageCodecs, TruncatedAndCorruptFilesFailCleanly)
{
    const ImageKit color = MakeColorPicture(64, 48);
    const ImageKit palette = MakePalettePicture(64, 48, 16);
    for (int format : {ImageFormatBmp, ImageFormatPng, ImageFormatJpg, ImageFormatTif, ImageFormatGif,
                       ImageFormatPcx, ImageFormatJp2, ImageFormatJ2k}) {
        const std::string bytes = EncodePicture(format == ImageFormatGif ? palette : color, format);
        ASSERT_FALSE(bytes.empty()) << ImageFormatName(format);
        for (size_t keep : {bytes.size() / 2, bytes.size() * 3 / 4, size_t{20}, size_t{3}}) {
            ImageKit img = MakeColorPicture(8, 8);  // a previous picture must not survive
            EXPECT_FALSE(img.LoadMemory(bytes.data(), keep, format)) << ImageFormatName(format) << " " << keep;
            EXPECT_FALSE(img.IsValid());
            EXPECT_FALSE(img.GetLastError().empty());
        }
        // Garbage after the signature: no crash; a failure leaves no picture.
        std::string broken = bytes;
        for (size_t i = 8; i < broken.size(); i += 7)
            broken[i] = static_cast<char>(broken[i] ^ 0x5A);
        ImageKit img;
        if (!img.LoadMemory(broken.data(), broken.size(), format)) {
            EXPECT_FALSE(img.IsValid());
        }
    }
    ImageKit img;
    EXPECT_FALSE(img.LoadMemory("not a picture at all", 20));
    EXPECT_EQ(img.GetLastError(), "unknown picture format");
    kvtest::TempDir dir;
    EXPECT_FALSE(img.Load(dir.file("missing.jpg"), ImageFormatJpg));
    EXPECT_EQ(img.GetLastError(), "file not found");
}

void Put32Be(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

void Put16(std::string& s, size_t at, uint32_t v, bool bigEndian)
{
    s[at + (bigEndian ? 1 : 0)] = static_cast<char>(v);
    s[at + (bigEndian ? 0 : 1)] = static_cast<char>(v >> 8);
}

// Sets a tag's value in the first directory of a little-endian TIFF.
void PatchTiffTag(std::string& s, uint16_t tag, uint32_t value)
{
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); };
    const size_t ifd = uint8_t(s[4]) | uint8_t(s[5]) << 8 | uint8_t(s[6]) << 16 | uint32_t(uint8_t(s[7])) << 24;
    for (size_t i = 0, n = u16(ifd); i < n; ++i) {
        const size_t e = ifd + 2 + i * 12;
        if (u16(e) != tag)
            continue;
        for (int k = 0; k < (u16(e + 2) == 3 ? 2 : 4); ++k)
            s[e + 8 + k] = static_cast<char>(value >> (8 * k));
    }
}

// Each format with a header declaring 40000 x 40000 (or, where the format
// cannot declare that, 29000 x 29000, past the byte limit) is refused from its
// header: the test files are tiny, so nothing of that size could be decoded.
TEST(ImageCodecs, DecompressionBombsAreRefusedFromTheHeader)
{
    const ImageKit small = MakeColorPicture(8, 8);
    std::vector<std::pair<const char*, std::string>> bombs;

    std::string png = EncodePicture(small, ImageFormatPng);
    Put32Be(png, 16, 40000);
    Put32Be(png, 20, 40000);
    Put32Be(png, 29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    bombs.emplace_back("png", png);

    std::string jpg = EncodePicture(small, ImageFormatJpg);
    const size_t sof = jpg.find("\xFF\xC0");
    Put16(jpg, sof + 5, 40000, true);
    Put16(jpg, sof + 7, 40000, true);
    bombs.emplace_back("jpeg", jpg);

    std::string jpgBytes = jpg;
    Put16(jpgBytes, sof + 5, 29000, true);  // within the sides, past 512 MiB
    Put16(jpgBytes, sof + 7, 29000, true);
    bombs.emplace_back("jpeg bytes", jpgBytes);

    std::string bmp = EncodePicture(small, ImageFormatBmp);
    for (size_t at : {18u, 22u})
        for (int k = 0; k < 4; ++k)
            bmp[at + k] = static_cast<char>(40000 >> (8 * k));
    bombs.emplace_back("bmp", bmp);

    std::string gif = EncodePicture(MakePalettePicture(8, 8, 4), ImageFormatGif);
    Put16(gif, 6, 40000, false);
    Put16(gif, 8, 40000, false);
    bombs.emplace_back("gif", gif);

    std::string pcx = EncodePicture(small, ImageFormatPcx);
    Put16(pcx, 8, 39999, false);
    Put16(pcx, 10, 39999, false);
    Put16(pcx, 66, 40000, false);
    bombs.emplace_back("pcx", pcx);

    std::string tif = EncodePicture(small, ImageFormatTif);
    PatchTiffTag(tif, 256, 40000);
    PatchTiffTag(tif, 257, 40000);
    bombs.emplace_back("tiff", tif);

    std::string j2k = EncodePicture(small, ImageFormatJ2k);
    for (size_t at : {8u, 12u, 24u, 28u})  // image and tile size in SIZ
        Put32Be(j2k, at, 40000);
    bombs.emplace_back("j2k", j2k);

    for (const auto& [name, bytes] : bombs) {
        ImageKit img;
        EXPECT_FALSE(img.LoadMemory(bytes.data(), bytes.size())) << name;
        EXPECT_EQ(img.GetLastError(), "picture too large") << name;
    }
    EXPECT_TRUE(ImageSizeAllowed(30000, 1, 3));
    EXPECT_FALSE(ImageSizeAllowed(30001, 1, 3));
    EXPECT_FALSE(ImageSizeAllowed(20000, 20000, 3));  // 1.2 GB
    ImageKit img;
    EXPECT_FALSE(img.Create(30001, 1, 24));
    EXPECT_FALSE(img.Create(20000, 20000, 24));
}

// A PNG chunk: length, type, data and CRC.
std::string PngChunk(const char* type, const std::string& data, uint32_t claimedLength)
{
    std::string chunk(8, '\0');
    Put32Be(chunk, 0, claimedLength);
    chunk.replace(4, 4, type, 4);
    chunk += data;
    std::string crc(4, '\0');
    Put32Be(crc, 0, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 4 + data.size())));
    return chunk + crc;
}

// Sets the count of a tag in the first directory of a little-endian TIFF.
void PatchTiffCount(std::string& s, uint16_t tag, uint32_t count)
{
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); };
    const size_t ifd = uint8_t(s[4]) | uint8_t(s[5]) << 8 | uint8_t(s[6]) << 16 | uint32_t(uint8_t(s[7])) << 24;
    for (size_t i = 0, n = u16(ifd); i < n; ++i) {
        const size_t e = ifd + 2 + i * 12;
        if (u16(e) == tag)
            for (int k = 0; k < 4; ++k)
                s[e + 4 + k] = static_cast<char>(count >> (8 * k));
    }
}

// Files whose headers claim far more than they hold: decoding one never holds
// more than its pixels need plus a fixed margin, whether it loads or not.
TEST(ImageCodecs, DecodingAllocatesNoMoreThanThePixelsWhateverTheHeadersClaim)
{
    const ImageKit small = MakeColorPicture(8, 8);
    struct Case {
        std::string name;
        std::string bytes;
        bool loads;
    };
    std::vector<Case> cases;

    // PNG: ancillary chunks claiming 1.8 GB before and after the pixels, and
    // a real zTXt of 256 KB that inflates to 256 MB.
    const std::string png = EncodePicture(small, ImageFormatPng);
    const size_t afterHeader = 8 + 25, beforeEnd = png.size() - 12;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf"}) {
        const std::string claim = PngChunk(type, "Comment\0 13 bytes", 0x6F000000).substr(0, 8 + 13);
        cases.push_back({std::string("png header ") + type, png.substr(0, afterHeader) + claim, false});
        cases.push_back({std::string("png trailer ") + type, png.substr(0, beforeEnd) + claim, false});
    }
    cases.push_back({"png 54 bytes", png.substr(0, afterHeader) + PngChunk("tEXt", std::string(13, 'x'), 0x6F000000).substr(0, 21), false});
    const std::string text = std::string("Comment\0\0", 9) + kvtest::CompressedZeros(256u << 20, 15);
    const std::string pngText =
        png.substr(0, afterHeader) + PngChunk("zTXt", text, static_cast<uint32_t>(text.size())) + png.substr(afterHeader);
    cases.push_back({"png inflating zTXt", pngText, true});

    // TIFF: strips and tags whose counts and byte counts point past the file.
    const std::string tif = EncodePicture(small, ImageFormatTif);
    for (auto [tag, value, count] : {std::tuple{279, 0x7FFFFFF0u, 0u}, std::tuple{273, 0u, 0x0FFFFFFFu},
                                     std::tuple{279, 0u, 0x0FFFFFFFu}, std::tuple{320, 0u, 0x3FFFFFFFu},
                                     std::tuple{258, 0u, 0x3FFFFFFFu}}) {
        std::string bomb = tif;
        if (value)
            PatchTiffTag(bomb, static_cast<uint16_t>(tag), value);
        if (count)
            PatchTiffCount(bomb, static_cast<uint16_t>(tag), count);
        // An 8 x 8 RGB picture has no use for a colour map: it loads.
        cases.push_back({"tiff tag " + std::to_string(tag), bomb, tag == 320});
    }

    // JPEG: comment and APP markers of the largest length a marker can state,
    // cut short.
    const std::string jpg = EncodePicture(small, ImageFormatJpg);
    for (const char* marker : {"\xFF\xFE", "\xFF\xE1", "\xFF\xE2", "\xFF\xED"})
        cases.push_back({"jpeg marker", jpg.substr(0, 2) + marker + "\xFF\xFF" + "Exif" + jpg.substr(2), false});

    // JPEG 2000: a box claiming 4 GB.
    const std::string jp2 = EncodePicture(small, ImageFormatJp2);
    std::string jp2Box = jp2.substr(0, 32) + std::string("\xFF\xFF\xFF\xF0xml ", 8) + jp2.substr(32);
    cases.push_back({"jp2 box", jp2Box, false});
    std::string jp2Header = jp2;
    Put32Be(jp2Header, 32, 0xFFFFFFF0);
    cases.push_back({"jp2 header box", jp2Header, false});

    // GIF: a comment extension of many sub-blocks is held in proportion to
    // the file only.
    std::string gif = EncodePicture(MakePalettePicture(8, 8, 4), ImageFormatGif);
    const size_t firstBlock = gif.find('\x2C');
    std::string comment = "\x21\xFE";
    for (int i = 0; i < 4000; ++i)
        comment += "\xFF" + std::string(255, 'c');
    comment += '\0';
    cases.push_back({"gif comment", gif.substr(0, firstBlock) + comment + gif.substr(firstBlock), true});

    // BMP and PCX: palettes and headers larger than the file.
    std::string bmp = EncodePicture(MakePalettePicture(8, 8, 16), ImageFormatBmp);
    for (int k = 0; k < 4; ++k)
        bmp[46 + k] = static_cast<char>(0x7FFFFFFF >> (8 * k));  // colours used
    cases.push_back({"bmp palette", bmp, true});  // a palette is never longer than 256
    std::string bmpHeader = EncodePicture(small, ImageFormatBmp);
    for (int k = 0; k < 4; ++k)
        bmpHeader[14 + k] = static_cast<char>(0x7FFFFFF0 >> (8 * k));  // info header size
    cases.push_back({"bmp header", bmpHeader, false});
    std::string pcx = EncodePicture(small, ImageFormatPcx);
    Put16(pcx, 66, 0xFFFF, false);  // bytes per line
    cases.push_back({"pcx line", pcx, false});

    constexpr size_t kMargin = 8u << 20;
    for (const Case& c : cases) {
        ImageKit img;
        size_t peak = 0;
        bool loaded = false;
        {
            kvtest::AllocationMeter meter;
            loaded = img.LoadMemory(c.bytes.data(), c.bytes.size());
            peak = meter.Peak();
        }
        EXPECT_EQ(loaded, c.loads) << c.name << ": " << img.GetLastError();
        const size_t pixels = loaded ? static_cast<size_t>(img.GetWidth()) * img.GetHeight() * 8 : 0;
        EXPECT_LE(peak, pixels + kMargin) << c.name;
    }
}

// A small progressive JPEG, written with libjpeg itself.
std::string ProgressiveJpeg()
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char row[16 * 3];
    for (int i = 0; i < 48; ++i)
        row[i] = static_cast<unsigned char>(i * 5);
    JSAMPROW r = row;
    while (cinfo.next_scanline < 16)
        jpeg_write_scanlines(&cinfo, &r, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buf), size);
    std::free(buf);
    return out;
}

// A progressive JPEG keeps coefficients of the whole picture whatever the
// output scale: 20000 x 20000 would take 2.4 GB, which the decoder's memory
// cap refuses before allocating, even when decoding for a small thumbnail.
TEST(ImageCodecs, ProgressiveJpegCoefficientsAreCapped)
{
    std::string jpg = ProgressiveJpeg();
    ImageKit img;
    ASSERT_TRUE(img.LoadMemory(jpg.data(), jpg.size())) << img.GetLastError();
    const size_t sof = jpg.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    Put16(jpg, sof + 5, 20000, true);
    Put16(jpg, sof + 7, 20000, true);
    const ShrinkHint hint{90, 90};
    EXPECT_FALSE(img.LoadMemory(jpg.data(), jpg.size(), ImageFormatJpg, &hint));
    EXPECT_NE(img.GetLastError().find("JPEG: "), std::string::npos) << img.GetLastError();
}

} // namespace
} // namespace kv
