/*
 * Checks how CImageInfo reads picture headers (width, height, colour depth, resolution and frame
 * count) for JPEG, BMP, GIF, PNG, PCX and TIFF, using both pictures encoded by the codec libraries
 * and hand-built byte layouts. Most tests go through the Analyze helper, which runs
 * CImageInfo::Analyze over a whole buffer and gathers the result fields into one Facts value
 * compared field by field. Other tests call a single Read*Header reader on growing prefixes to pin
 * the exact byte count at which it stops asking for more data. The last group puts every prefix
 * against a guard page, so any read beyond the given length would touch it.
 */
#include "core/ImageInfo.h"

#include "ImageFixtures.h"
#include "tests/support/GuardedBytes.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

using kvtest::Bytes;

namespace {

// One result of Analyze: the return code plus five fields read back from CImageInfo, in the order
// that ExpectFacts compares them and that the tests' brace lists give them.
struct Facts {
    int result;
    int width;
    int height;
    int depth;
    int resolution;
    int frames;
};

// Uses a fresh CImageInfo each time. m_nFileSize is set before the call because the unique name
// made during Analyze is built from the given size together with the data.
Facts Analyze(const std::string& name, const Bytes& data)
{
    CImageInfo info;
    info.m_nFileSize = static_cast<int32_t>(data.size());
    const int rc = info.Analyze(name, data.data(), data.size());
    return {rc, info.m_nWidth, info.m_nHeight, info.m_nColorDepth, info.m_nResolution, info.m_nFrames};
}

// Compares each field separately, so a failure names the one field that differs instead of the
// whole struct.
void ExpectFacts(const Facts& got, const Facts& want)
{
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.resolution, want.resolution);
    EXPECT_EQ(got.frames, want.frames);
}

// --- Real pictures from the codec libraries ----------------------------------

TEST(ImageInfoRealPictures, JpegFromLibjpeg)
{
    // Depth is 8 bits per component, so 3 components give 24 and one gives 8. Density unit 0
    // reports 96 whatever the stored density.
    ExpectFacts(Analyze("a.jpg", kvtest::EncodeJpeg(37, 21, 3, 1, 72)), {IMGTYPE_JPEG, 37, 21, 24, 72, 1});
    ExpectFacts(Analyze("a.jpg", kvtest::EncodeJpeg(8, 300, 1, 1, 300)), {IMGTYPE_JPEG, 8, 300, 8, 300, 1});
    ExpectFacts(Analyze("a.jpg", kvtest::EncodeJpeg(16, 16, 3, 0, 1)), {IMGTYPE_JPEG, 16, 16, 24, 96, 1});
}

TEST(ImageInfoRealPictures, PngFromLibpng)
{
    // libpng RGB gives 24 and RGBA gives 32. No resolution is read from PNG, so it stays 0.
    ExpectFacts(Analyze("a.png", kvtest::EncodePng(33, 17, false)), {IMGTYPE_PNG, 33, 17, 24, 0, 1});
    ExpectFacts(Analyze("a.png", kvtest::EncodePng(5, 1000, true)), {IMGTYPE_PNG, 5, 1000, 32, 0, 1});
}

TEST(ImageInfoRealPictures, TiffFromLibtiff)
{
    // libtiff writes the directory after the pixels; a small picture still
    // fits in the bytes analysed.
    ExpectFacts(Analyze("a.tif", kvtest::EncodeTiffRgb(12, 7, 300)), {IMGTYPE_TIFF, 12, 7, 24, 300, 1});
}

// --- Header quirks from byte tables --------------------------------------------

TEST(ImageInfoJpeg, DensityUnits)
{
    struct Case {
        unsigned unit, density;
        int resolution;
    };
    // Worked numbers: 100 / 0.3936 = 254.06, reported as 254; 1181 / 0.3936 = 3000.5, reported as
    // 3000, so the conversion truncates.
    const Case cases[] = {
        {0, 1, 96},     // no unit: taken as 96 DPI
        {1, 300, 300},  // dots per inch
        {2, 100, 254},  // dots per cm / 0.3936
        {2, 1181, 3000}, // 0.3937 would give 2999
        {3, 300, 0},    // unknown unit
    };
    for (const Case& c : cases) {
        // The trace value packs unit and density together, so unit 2 with density 1181 shows as
        // 21181.
        SCOPED_TRACE(c.unit * 10000 + c.density);
        ExpectFacts(Analyze("a.jpg", kvtest::JfifHeader(c.unit, c.density, 640, 480)),
                    {IMGTYPE_JPEG, 640, 480, 24, c.resolution, 1});
    }
    // Depth is sample precision times components.
    ExpectFacts(Analyze("a.jpg", kvtest::JfifHeader(1, 72, 2, 3, 12, 4)), {IMGTYPE_JPEG, 2, 3, 48, 72, 1});
}

TEST(ImageInfoJpeg, BrokenAndTruncated)
{
    CImageInfo info;
    const auto* fd = reinterpret_cast<const unsigned char*>("\xFF\xD8");
    // One or two bytes of the start marker still ask for more data rather than deciding.
    EXPECT_EQ(info.ReadJpegHeader(fd, 1), IMGTYPE_MORE_DATA);
    EXPECT_EQ(info.ReadJpegHeader(fd, 2), IMGTYPE_MORE_DATA);
    // Three bytes that do not open with the start marker are refused at once.
    EXPECT_EQ(info.ReadJpegHeader(reinterpret_cast<const unsigned char*>("\xFF\xD9\xFF"), 3), IMGTYPE_UNKNOWN);

    // A segment length below 2 is a broken structure; Analyze reports unknown.
    Bytes bad("\xFF\xD8\xFF\xE1\x00\x01", 6);
    bad += Bytes(100, 'x');
    // The reader itself reports the broken length as -1, a code distinct from IMGTYPE_UNKNOWN.
    EXPECT_EQ(info.ReadJpegHeader(reinterpret_cast<const unsigned char*>(bad.data()), bad.size()), -1);
    EXPECT_EQ(Analyze("a.jpg", bad).result, IMGTYPE_UNKNOWN);

    // A frame header not yet received: more data needed, which still types the file.
    const Bytes full = kvtest::JfifHeader(1, 72, 640, 480);
    // Dropping the last 12 bytes cuts into the start-of-frame that JfifHeader puts last, while the
    // APP0 with its density stays whole.
    const Bytes head = full.substr(0, full.size() - 12);
    EXPECT_EQ(info.ReadJpegHeader(reinterpret_cast<const unsigned char*>(head.data()), head.size()),
              IMGTYPE_MORE_DATA);
    // Width, height and depth stay 0 because the frame never arrived, yet the file is typed as
    // JPEG and the density already read gives 72.
    ExpectFacts(Analyze("a.jpg", head), {IMGTYPE_JPEG, 0, 0, 0, 72, 1});

    // A segment length that points past the data.
    Bytes jump("\xFF\xD8\xFF\xE2\xFF\xFF", 6);
    jump += Bytes(50, '\xFF');
    // The length 0xFFFF reaches far past the 56 bytes given, so the reader waits for more instead
    // of reading on.
    EXPECT_EQ(info.ReadJpegHeader(reinterpret_cast<const unsigned char*>(jump.data()), jump.size()),
              IMGTYPE_MORE_DATA);
}

TEST(ImageInfoBmp, InfoAndCoreHeaders)
{
    // 2835 / 39.36 = 72.03, reported as 72.
    ExpectFacts(Analyze("a.bmp", kvtest::BmpInfoHeader(640, 480, 24, 2835)), {IMGTYPE_BMP, 640, 480, 24, 72, 1});
    // Pixels per metre / 39.36: 3936 gives 100 (39.37 would give 99).
    ExpectFacts(Analyze("a.bmp", kvtest::BmpInfoHeader(1, 1, 8, 3936)), {IMGTYPE_BMP, 1, 1, 8, 100, 1});
    // A top-down bitmap keeps its negative height.
    ExpectFacts(Analyze("a.bmp", kvtest::BmpInfoHeader(20, -50, 32, 0)), {IMGTYPE_BMP, 20, -50, 32, 0, 1});
    // The short 12-byte header: 16-bit sizes, planes x bits, no resolution.
    ExpectFacts(Analyze("a.bmp", kvtest::BmpCoreHeader(300, 200, 1, 24)), {IMGTYPE_BMP, 300, 200, 24, 0, 1});
    // Hostile planes x bits (found by fuzzing: the product overflowed an int);
    // the 16-bit depth keeps its low bits.
    ExpectFacts(Analyze("a.bmp", kvtest::BmpCoreHeader(1, 1, 0xFFFF, 0xFFFF)), {IMGTYPE_BMP, 1, 1, 1, 0, 1});

    CImageInfo info;
    const Bytes core = kvtest::BmpCoreHeader(3, 3, 1, 8);
    const Bytes full = kvtest::BmpInfoHeader(3, 3, 8, 0);
    auto read = [&](const Bytes& b, size_t n) {
        return info.ReadBmpHeader(reinterpret_cast<const unsigned char*>(b.data()), n);
    };
    // The core layout needs 14 + 12 = 26 bytes and the info layout 14 + 40 = 54; one byte fewer
    // asks for more data.
    EXPECT_EQ(read(core, 25), IMGTYPE_MORE_DATA);
    EXPECT_EQ(read(core, 26), 0);
    EXPECT_EQ(read(full, 53), IMGTYPE_MORE_DATA);
    EXPECT_EQ(read(full, 54), 0);
}

TEST(ImageInfoGif, FramesDepthAndBlocks)
{
    // Depth is sizeBits + 1: 7 gives 8, 2 gives 3, and 0 gives 1 even without a global table.
    ExpectFacts(Analyze("a.gif", kvtest::Gif(320, 200, 7, true, 1)), {IMGTYPE_GIF, 320, 200, 8, 0, 1});
    ExpectFacts(Analyze("a.gif", kvtest::Gif(4, 5, 2, true, 2)), {IMGTYPE_GIF, 4, 5, 3, 0, 2});
    // Three images are counted as two.
    ExpectFacts(Analyze("a.gif", kvtest::Gif(4, 5, 0, false, 3)), {IMGTYPE_GIF, 4, 5, 1, 0, 2});

    // No image at all: the trailer gives success with no frame; another byte gives unknown.
    Bytes noImage = kvtest::Gif(4, 5, 0, false, 0);
    ExpectFacts(Analyze("a.gif", noImage), {IMGTYPE_GIF, 4, 5, 1, 0, 0});
    noImage.back() = 'x';
    EXPECT_EQ(Analyze("a.gif", noImage).result, IMGTYPE_UNKNOWN);

    CImageInfo info;
    const Bytes one = kvtest::Gif(4, 5, 7, true, 1);
    auto read = [&](size_t n) { return info.ReadGifHeader(reinterpret_cast<const unsigned char*>(one.data()), n); };
    // 12 bytes is one short of the 6-byte signature plus the 7-byte screen descriptor.
    EXPECT_EQ(read(12), IMGTYPE_MORE_DATA);
    EXPECT_EQ(read(13), IMGTYPE_MORE_DATA);       // the colour table is still missing
    // For sizeBits 7 the table has 2^8 entries of 3 bytes, 768 in all, so 13 + 768 ends exactly at
    // the end of the table.
    EXPECT_EQ(read(13 + 768), IMGTYPE_MORE_DATA); // ends before the first block
    EXPECT_EQ(read(one.size() - 1), IMGTYPE_MORE_DATA); // the image's blocks are all there
    // Only once the final byte is included does the reader return 0.
    EXPECT_EQ(read(one.size()), 0);
}

TEST(ImageInfoPng, ColourTypes)
{
    struct Case {
        unsigned bitDepth, colourType;
        int result, depth;
    };
    // Depth is bit depth times samples (grey 1, RGB 3, grey with alpha 2, RGBA 4), so 16-bit RGB
    // gives 48. Palette pictures report 8 whatever their bit depth, and colour type 5 is refused.
    const Case cases[] = {
        {8, 0, IMGTYPE_PNG, 8},   {16, 0, IMGTYPE_PNG, 16}, {8, 2, IMGTYPE_PNG, 24},
        {16, 2, IMGTYPE_PNG, 48}, {4, 3, IMGTYPE_PNG, 8},   {1, 3, IMGTYPE_PNG, 8},
        {8, 4, IMGTYPE_PNG, 16},  {8, 6, IMGTYPE_PNG, 32},  {8, 5, IMGTYPE_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth * 100 + c.colourType);
        const Facts f = Analyze("a.png", kvtest::PngHeader(640, 480, c.bitDepth, c.colourType));
        EXPECT_EQ(f.result, c.result);
        // A refused case has no other fields worth checking.
        if (c.result == IMGTYPE_PNG)
            ExpectFacts(f, {IMGTYPE_PNG, 640, 480, c.depth, 0, 1});
    }

    CImageInfo info;
    Bytes png = kvtest::PngHeader(1, 1, 8, 2);
    auto read = [&](size_t n) { return info.ReadPngHeader(reinterpret_cast<const unsigned char*>(png.data()), n); };
    // 8 signature + 4 length + 4 chunk type + 13 IHDR data = 29 bytes; the CRC after them is not
    // needed.
    EXPECT_EQ(read(28), IMGTYPE_MORE_DATA);
    EXPECT_EQ(read(29), 0);
    // The chunk type occupies bytes 12 to 15, so this changes its last letter.
    png[15] = 'X'; // not IHDR
    EXPECT_EQ(read(png.size()), IMGTYPE_UNKNOWN);
    png = kvtest::PngHeader(1, 1, 8, 2);
    // Byte 11 is the low byte of the big-endian chunk length, which makes the length 4.
    png[11] = 4; // first chunk not longer than 4 bytes
    EXPECT_EQ(read(png.size()), IMGTYPE_UNKNOWN);
}

TEST(ImageInfoPcx, SizeDepthAndResolution)
{
    // Width is xMax - xMin + 1 = 109 - 10 + 1 = 100 and height is 69 - 20 + 1 = 50. Depth is 8
    // bits times 3 planes = 24, and the resolution is the horizontal DPI as stored.
    ExpectFacts(Analyze("a.pcx", kvtest::PcxHeader(10, 20, 109, 69, 8, 3, 150)), {IMGTYPE_PCX, 100, 50, 24, 150, 1});
    // Planes 0 counts as one.
    ExpectFacts(Analyze("a.pcx", kvtest::PcxHeader(0, 0, 0, 0, 4, 0, 72)), {IMGTYPE_PCX, 1, 1, 4, 72, 1});

    CImageInfo info;
    const Bytes pcx = kvtest::PcxHeader(0, 0, 9, 9, 8, 1, 72);
    // The reader needs 74 bytes of the 128-byte header before it returns 0.
    EXPECT_EQ(info.ReadPcxHeader(reinterpret_cast<const unsigned char*>(pcx.data()), 73), IMGTYPE_MORE_DATA);
    EXPECT_EQ(info.ReadPcxHeader(reinterpret_cast<const unsigned char*>(pcx.data()), 74), 0);
}

TEST(ImageInfoTiff, DepthAndResolutionRules)
{
    using T = kvtest::TiffBuilder;
    struct Case {
        const char* what;
        Bytes data;
        Facts facts;
    };
    // Tags: 256 width, 257 height, 258 bits per sample, 277 samples per pixel, 282 and 283 X and Y
    // resolution, 296 unit. Worked numbers: 720 / 10 = 72 with the inch default; a missing
    // resolution is -1 / -1 = 1; with unit 3 the Y value 1181 / 0.3936 truncates to 3000 and the X
    // value 50 is ignored. Depth sums at most three samples, repeats a single value over the
    // samples, and falls back to 8 for a sum of 0 or a LONG-typed entry.
    const Case cases[] = {
        {"RGB, inch", T(false).Shorts(256, {640}).Long(257, 480).Shorts(258, {8, 8, 8}).Shorts(277, {3})
                          .Rational(282, 300, 1).Rational(283, 150, 1).Shorts(296, {2}).Build(),
         {IMGTYPE_TIFF, 640, 480, 24, 300, 1}},
        {"big-endian, default unit is inch", T(true).Long(256, 70000).Shorts(257, {3}).Shorts(258, {8, 8, 8})
                                                 .Shorts(277, {3}).Rational(282, 720, 10).Build(),
         {IMGTYPE_TIFF, 70000, 3, 24, 72, 1}},
        {"centimetre unit takes the Y resolution / 0.3936", T(false).Shorts(256, {1}).Shorts(257, {1})
                                                                .Rational(282, 50, 1).Rational(283, 1181, 1)
                                                                .Shorts(296, {3}).Build(),
         {IMGTYPE_TIFF, 1, 1, 8, 3000, 1}},
        {"no unit gives 0", T(false).Shorts(256, {1}).Shorts(257, {1}).Rational(282, 300, 1).Shorts(296, {1}).Build(),
         {IMGTYPE_TIFF, 1, 1, 8, 0, 1}},
        {"missing resolution counts as -1/-1", T(false).Shorts(256, {1}).Shorts(257, {1}).Build(),
         {IMGTYPE_TIFF, 1, 1, 8, 1, 1}},
        {"zero denominator", T(false).Shorts(256, {1}).Shorts(257, {1}).Rational(282, 300, 0).Build(),
         {IMGTYPE_TIFF, 1, 1, 8, 0, 1}},
        {"RGBA: the alpha sample is not counted", T(false).Shorts(256, {1}).Shorts(257, {1})
                                                      .Shorts(258, {8, 8, 8, 8}).Shorts(277, {4}).Build(),
         {IMGTYPE_TIFF, 1, 1, 24, 1, 1}},
        {"one bit value for three samples", T(false).Shorts(256, {1}).Shorts(257, {1}).Shorts(258, {8})
                                                .Shorts(277, {3}).Build(),
         {IMGTYPE_TIFF, 1, 1, 24, 1, 1}},
        {"grey and alpha", T(false).Shorts(256, {1}).Shorts(257, {1}).Shorts(258, {16, 16}).Shorts(277, {2}).Build(),
         {IMGTYPE_TIFF, 1, 1, 16, 1, 1}},
        {"bit sum 0 becomes 8", T(false).Shorts(256, {1}).Shorts(257, {1}).Shorts(258, {0}).Build(),
         {IMGTYPE_TIFF, 1, 1, 8, 1, 1}},
        {"bits of another type are skipped", T(false).Shorts(256, {1}).Shorts(257, {1}).Long(258, 16).Build(),
         {IMGTYPE_TIFF, 1, 1, 8, 1, 1}},
        {"the walk stops after seven known tags", T(false).Shorts(256, {10}).Shorts(257, {20}).Shorts(258, {8})
                                                      .Shorts(277, {1}).Rational(282, 100, 1).Rational(283, 100, 1)
                                                      .Shorts(296, {2}).Shorts(256, {99}).Build(),
         {IMGTYPE_TIFF, 10, 20, 8, 100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFacts(Analyze("a.tif", c.data), c.facts);
    }
}

TEST(ImageInfoTiff, HostileOffsetsAndCounts)
{
    using T = kvtest::TiffBuilder;
    CImageInfo info;
    auto read = [&](const Bytes& b) {
        return info.ReadTiffHeader(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    };
    // Seven bytes are one short of the 8-byte header needed before anything is decided.
    EXPECT_EQ(read(Bytes("II*\0\x08\0\0", 7)), IMGTYPE_MORE_DATA);
    // A wrong byte-order mark, or the right one in lower case, is refused, so this reader checks
    // case exactly, unlike CompareBytes.
    EXPECT_EQ(read(Bytes("XX*\0\x08\0\0\0", 8)), IMGTYPE_UNKNOWN);
    EXPECT_EQ(read(Bytes("mm\0*\0\0\0\x08\0\0", 10)), IMGTYPE_UNKNOWN);

    // Directory offsets at and near the 32-bit limit.
    for (uint32_t dir : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 9u}) {
        // The 10-byte buffer holds the header and two zero bytes. Every offset, 9 included, puts
        // the two count bytes at or past the end, and the large offsets must not wrap back into
        // the buffer when added to.
        Bytes b("II*\0", 4);
        kvtest::PutLe32(b, dir);
        b += Bytes(2, '\0');
        EXPECT_EQ(read(b), IMGTYPE_MORE_DATA) << dir;
    }
    // An entry count far beyond the data.
    Bytes many("II*\0\x08\0\0\0\xFF\xFF", 10);
    many += Bytes(30, '\0');
    EXPECT_EQ(read(many), IMGTYPE_MORE_DATA);

    // Value offsets and counts that would wrap in 32 bits.
    EXPECT_EQ(read(T(false).Raw(258, T::SHORT, 3, 0xFFFFFFFE).Build()), IMGTYPE_MORE_DATA);
    EXPECT_EQ(read(T(false).Raw(282, T::RATIONAL, 1, 0xFFFFFFF8).Build()), IMGTYPE_MORE_DATA);
    // A huge count uses 63 bytes of the value: fine when they are there.
    const Bytes pad(80, '\0');
    // Offset 8 + 63 = 71 lies within the 80 padding bytes, while offset 60 + 63 = 123 runs past
    // the end.
    EXPECT_EQ(read(T(false).Raw(258, T::SHORT, 0x80000001u, 8).Build() + pad), 0);
    EXPECT_EQ(read(T(false).Raw(258, T::SHORT, 0x80000001u, 60).Build() + pad), IMGTYPE_MORE_DATA);

    // INT32_MIN / -1 must not trap.
    Bytes minOverMinusOne = T(false).Rational(282, 0x80000000u, 0xFFFFFFFFu).Build();
    EXPECT_EQ(read(minOverMinusOne), 0);
    // With the centimetre unit the Y value is used, and the resolution is expected to come out as
    // INT32_MAX.
    minOverMinusOne = T(false).Rational(283, 0x80000000u, 0xFFFFFFFFu).Shorts(296, {3}).Build();
    EXPECT_EQ(read(minOverMinusOne), 0);
    EXPECT_EQ(info.m_nResolution, INT32_MAX);
}

// --- Truncation everywhere -----------------------------------------------------

using kvtest::GuardedBytes;

TEST(ImageInfoTruncated, EveryPrefixOfEveryFormatIsSafe)
{
    using T = kvtest::TiffBuilder;
    const std::pair<const char*, Bytes> pictures[] = {
        {"a.jpg", kvtest::EncodeJpeg(20, 10, 3, 1, 72)},
        {"a.png", kvtest::EncodePng(9, 9, true)},
        {"a.gif", kvtest::Gif(4, 5, 7, true, 3)},
        {"a.bmp", kvtest::BmpInfoHeader(4, 4, 24, 2835)},
        {"a.bmp", kvtest::BmpCoreHeader(4, 4, 1, 24)},
        {"a.pcx", kvtest::PcxHeader(0, 0, 9, 9, 8, 1, 72)},
        {"a.tif", kvtest::EncodeTiffRgb(3, 3, 72)},
        {"a.tif", T(true).Shorts(256, {1}).Shorts(258, {8, 8, 8, 8}).Rational(282, 1, 1).Build()},
    };
    for (const auto& [name, bytes] : pictures) {
        // Besides IMGTYPE_UNKNOWN, the full buffer's result is the only code a prefix may return.
        const int fullType = Analyze(name, bytes).result;
        for (size_t n = 0; n <= bytes.size(); ++n) {
            GuardedBytes guarded(bytes.substr(0, n));
            CImageInfo info;
            // The given file size is the prefix length, matching what a partial download would
            // report.
            info.m_nFileSize = static_cast<int32_t>(n);
            const int rc = info.Analyze(name, guarded.data(), guarded.size());
            // A prefix is either still this format (complete or waiting for
            // more), or too short for the signature and so unknown.
            EXPECT_TRUE(rc == fullType || rc == IMGTYPE_UNKNOWN) << name << " at " << n << ": " << rc;
            // 22 digest characters, plus a 4-character extension such as .jpg whenever the content
            // was typed. Unknown content under these picture names still gets the bare 22.
            EXPECT_EQ(info.m_strUniqueName.size(), rc == IMGTYPE_UNKNOWN ? 22u : 26u) << name << " at " << n;
        }
    }
}

TEST(ImageInfoTruncated, ReadersNeverReadPastTheData)
{
    // Every reader on every prefix of a few hostile headers, each ending at a guard page.
    const Bytes inputs[] = {
        Bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\0", 11),
        Bytes("\xFF\xD8\xFF\xC0\x00\x11\x08", 7),
        Bytes("GIF89a\x01\x00\x01\x00\x87\0\0", 13) + Bytes(768, 0) + Bytes(",\0\0\0\0\x01\0\x01\0\x87", 10),
        Bytes("II*\0\x08\0\0\0\x01\0\x02\x01\x03\0\x04\0\0\0\x1A\0\0\0", 22),
        Bytes("MM\0*\0\0\0\x08\0\x01\x01\x1A\0\x05\0\0\0\x01\0\0\0\x1A", 22),
    };
    using Reader = int (CImageInfo::*)(const unsigned char*, size_t);
    // All six readers run on every input, foreign formats included, because a reader handed bytes
    // it does not expect must still stay inside them.
    const Reader readers[] = {&CImageInfo::ReadJpegHeader, &CImageInfo::ReadBmpHeader,
                              &CImageInfo::ReadGifHeader,  &CImageInfo::ReadTiffHeader,
                              &CImageInfo::ReadPngHeader,  &CImageInfo::ReadPcxHeader};
    for (const Bytes& input : inputs) {
        for (size_t n = 0; n <= input.size(); ++n) {
            GuardedBytes guarded(input.substr(0, n));
            for (Reader r : readers) {
                CImageInfo info;
                const int rc = (info.*r)(guarded.data(), guarded.size());
                // A reader may give only 0 for success, -1 for a broken structure, or one of the
                // two IMGTYPE codes.
                EXPECT_TRUE(rc == 0 || rc == -1 || rc == IMGTYPE_UNKNOWN || rc == IMGTYPE_MORE_DATA) << rc;
            }
        }
    }
}

} // namespace
