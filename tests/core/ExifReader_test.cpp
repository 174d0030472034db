/*
 * Tests CExifReader, which walks the sections of a JPEG read from a FILE and fills an ExifInfo
 * record. It reads the frame header, comment sections and the EXIF block, and keeps the last error
 * text. The input is built in memory: ExifBlock lays out a TIFF structure of directories and
 * entries in either byte order, and Section and FrameAndScan wrap bytes as JPEG sections. Read
 * opens the bytes with fmemopen and runs ReadSections. The tests cover tag decoding and derived
 * values, text limits, unit factors, limits on the section walk, damaged blocks, and directory
 * links that loop or leave the block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ExifReader.h"

namespace {

using Bytes = std::string;

// --- Building JPEG files with an EXIF block ---------------------------------

enum : uint16_t { BYTE = 1, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEF, SSHORT, SLONG, SRATIONAL };

// One directory entry before layout; Build decides whether its value sits inside the entry or
// after the directories.
struct Entry {
    uint16_t tag;
    uint16_t format;
    uint32_t count;
    Bytes value;     // already in the block's byte order
    int link = -1;   // index of a directory whose offset is the value
};

// A next of -1 means no next directory, written as offset 0.
struct Directory {
    std::vector<Entry> entries;
    int next = -1;   // index of the next directory
};

// Lays out a TIFF structure: the header, the directories one after the other
// from offset 8, then the values that do not fit in their entry.
class ExifBlock {
public:
    // The block starts with directory 0, the main directory, so entries can be added to index 0 at
    // once.
    explicit ExifBlock(bool motorola) : m_motorola(motorola) { dirs.emplace_back(); }

    // Intel order writes the low byte first and Motorola order the high byte first, so 0x1234
    // becomes 34 12 or 12 34.
    Bytes U16(unsigned v) const
    {
        Bytes b(2, 0);
        b[m_motorola ? 0 : 1] = char(v >> 8);
        b[m_motorola ? 1 : 0] = char(v);
        return b;
    }
    Bytes U32(uint32_t v) const
    {
        // A 32-bit value is two 16-bit halves, with the high half first only in Motorola order.
        return m_motorola ? U16(v >> 16) + U16(v & 0xFFFF) : U16(v & 0xFFFF) + U16(v >> 16);
    }

    ExifBlock& Short(int dir, uint16_t tag, unsigned v) { return Add(dir, {tag, SHORT, 1, U16(v)}); }
    ExifBlock& Long(int dir, uint16_t tag, uint32_t v) { return Add(dir, {tag, LONG, 1, U32(v)}); }
    ExifBlock& Rational(int dir, uint16_t tag, int32_t num, int32_t den, uint16_t format = RATIONAL)
    {
        // The numerator comes first, then the denominator, each as 32 bits. Negative numbers go in
        // as their two's-complement bits, so the same helper also serves SRATIONAL.
        return Add(dir, {tag, format, 1, U32(uint32_t(num)) + U32(uint32_t(den))});
    }
    ExifBlock& Text(int dir, uint16_t tag, const Bytes& text, uint16_t format = ASCII)
    {
        // The count is the text's byte count, including any terminator the caller put in it.
        return Add(dir, {tag, format, uint32_t(text.size()), text});
    }
    // An entry as it stands: count and the value bytes (inline when up to 4).
    ExifBlock& Raw(int dir, uint16_t tag, uint16_t format, uint32_t count, const Bytes& value)
    {
        return Add(dir, {tag, format, count, value});
    }
    // The value stays 0 here; Build replaces it with the offset of the target directory.
    ExifBlock& Link(int dir, uint16_t tag, int target) { return Add(dir, {tag, LONG, 1, U32(0), target}); }
    int NewDirectory()
    {
        dirs.emplace_back();
        return int(dirs.size()) - 1;
    }

    // The APP1 data: "Exif\0\0" and the TIFF structure.
    Bytes Build() const
    {
        // First pass: directory i starts at at[i], taking 2 bytes for its count, 12 per entry and
        // 4 for the next link. pos ends just past the last directory, where the values kept out of
        // line begin. For one directory with 2 entries: at = {8}, pos = 8 + 2 + 24 + 4 = 38.
        std::vector<uint32_t> at;
        uint32_t pos = 8;
        for (const Directory& d : dirs) {
            at.push_back(pos);
            pos += uint32_t(2 + 12 * d.entries.size() + 4);
        }
        // The TIFF header is the byte-order mark, 42, and offset 8 for the first directory.
        Bytes tiff = (m_motorola ? "MM" : "II") + U16(42) + U32(8);
        Bytes extra;
        for (const Directory& d : dirs) {
            tiff += U16(unsigned(d.entries.size()));
            for (const Entry& e : d.entries) {
                tiff += U16(e.tag) + U16(e.format) + U32(e.count);
                if (e.link >= 0) {
                    tiff += U32(at[e.link]);
                } else if (e.value.size() <= 4) {
                    // Values of four bytes or fewer sit in the entry, padded with zeros to four.
                    tiff += e.value + Bytes(4 - e.value.size(), '\0');
                } else {
                    // Longer values are appended after all directories in entry order, and the
                    // entry holds their offset.
                    tiff += U32(pos + uint32_t(extra.size()));
                    extra += e.value;
                }
            }
            tiff += U32(d.next >= 0 ? at[d.next] : 0);
        }
        // The offsets count from the TIFF header, which comes after the six-byte Exif prefix.
        return Bytes("Exif\0\0", 6) + tiff + extra;
    }

    std::vector<Directory> dirs;

private:
    ExifBlock& Add(int dir, Entry e)
    {
        dirs[dir].entries.push_back(e);
        return *this;
    }
    bool m_motorola;
};

// The length field counts its own two bytes, so it is the data size plus 2, written big-endian.
Bytes Section(int marker, const Bytes& data)
{
    const size_t len = data.size() + 2;
    return Bytes{char(0xFF), char(marker), char(len >> 8), char(len & 0xFF)} + data;
}

const Bytes kSoi("\xFF\xD8", 2);

// SOF0 of 640 x 480 with three components, then the start of scan.
Bytes FrameAndScan(int marker = 0xC0, int components = 3)
{
    // The frame data are a precision of 8, height 480, width 640, then the component count.
    Bytes sof{8, char(480 >> 8), char(480 & 0xFF), char(640 >> 8), char(640 & 0xFF), char(components)};
    // A start of scan follows, and reaching it ends the walk with success.
    return Section(marker, sof) + Section(0xDA, Bytes("\x01\x01\x00\x00\x3F\x00", 6));
}

Bytes Jpeg(const Bytes& app1) { return kSoi + Section(0xE1, app1) + FrameAndScan(); }

// The frame header first, so the EXIF block's sizes meet the frame's.
Bytes JpegFrameFirst(const Bytes& app1)
{
    const Bytes frame = FrameAndScan();
    // The frame section is 2 marker bytes, 2 length bytes and 6 data bytes, so its first 10 bytes
    // can be split off before the scan.
    const size_t sofLength = 10;
    return kSoi + frame.substr(0, sofLength) + Section(0xE1, app1) + frame.substr(sofLength);
}

struct Result {
    bool ok;
    ExifInfo info;
    std::string error;
};

// start seeds the record, so a test can see which fields the reader leaves as they were.
Result Read(const Bytes& file, const ExifInfo& start = {})
{
    Result r{false, start, {}};
    // fmemopen reads straight from file's bytes, which outlive f until the fclose below.
    FILE* f = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return r;
    // The reader writes its results into r.info through this pointer.
    CExifReader reader(&r.info);
    r.ok = reader.ReadSections(f);
    r.error = reader.GetLastError();
    fclose(f);
    return r;
}

// A camera's EXIF block: main directory, EXIF sub-directory, a second
// (thumbnail) directory linked as the next one.
ExifBlock Camera(bool motorola)
{
    ExifBlock b(motorola);
    // Both directories are created before any entry is added, so the links from directory 0 can
    // name them by index.
    const int exif = b.NewDirectory();
    const int thumb = b.NewDirectory();
    b.Text(0, 0x010F, Bytes("Canon\0", 6))
        .Text(0, 0x0110, Bytes("Canon PowerShot S40\0", 20))
        .Short(0, 0x0112, 6)
        .Rational(0, 0x011A, 180, 1)
        .Rational(0, 0x011B, 180, 1)
        .Short(0, 0x0128, 2)
        .Link(0, 0x8769, exif);
    // Directory 2 follows directory 0 as its next directory, not as a sub-directory.
    b.dirs[0].next = thumb;
    // Exposure time 1/250 and f-number 2.8 are given directly, next to the shutter speed and
    // aperture values, so the test shows that the direct values win.
    b.Rational(exif, 0x829A, 1, 250)
        .Rational(exif, 0x829D, 28, 10)
        .Short(exif, 0x8822, 2)
        .Short(exif, 0x8827, 100)
        .Text(exif, 0x9000, "0220", UNDEF)
        .Text(exif, 0x9003, Bytes("2003:05:17 14:22:01\0", 20))
        .Rational(exif, 0x9102, 5, 1)
        .Rational(exif, 0x9201, 8, 1)
        .Rational(exif, 0x9202, 3, 1)
        .Rational(exif, 0x9204, -2, 3, SRATIONAL)
        .Rational(exif, 0x9206, 150, 100)
        .Short(exif, 0x9207, 5)
        .Short(exif, 0x9208, 1)
        .Short(exif, 0x9209, 0x19)
        .Rational(exif, 0x920A, 216, 10)
        .Short(exif, 0xA002, 2272)
        .Short(exif, 0xA003, 1704)
        .Rational(exif, 0xA20E, 2272000, 280)
        .Rational(exif, 0xA20F, 1704000, 210)
        .Short(exif, 0xA210, 2);
    // The thumbnail directory holds only an X resolution and a unit, so the Y resolution keeps the
    // main directory's 180.
    b.Rational(thumb, 0x011A, 72, 1).Short(thumb, 0x0128, 3);
    return b;
}

TEST(ExifReader, CameraBlockInBothByteOrders)
{
    for (bool motorola : {false, true}) {
        SCOPED_TRACE(motorola ? "Motorola" : "Intel");
        const Result r = Read(Jpeg(Camera(motorola).Build()));
        ASSERT_TRUE(r.ok);
        const ExifInfo& i = r.info;
        EXPECT_TRUE(i.isExif);
        EXPECT_EQ(r.error, "");
        EXPECT_STREQ(i.cameraMake, "Canon");
        EXPECT_STREQ(i.cameraModel, "Canon PowerShot S40");
        EXPECT_STREQ(i.version, "0220");
        EXPECT_STREQ(i.dateTime, "2003:05:17 14:22:01");
        EXPECT_EQ(i.orientation, 6);
        // The frame header comes after the EXIF block and sets the size.
        EXPECT_EQ(i.width, 640);
        EXPECT_EQ(i.height, 480);
        EXPECT_EQ(i.isColor, 1);
        EXPECT_EQ(i.process, 0xC0);
        EXPECT_FLOAT_EQ(i.exposureTime, 0.004f); // its own, not from the shutter speed
        EXPECT_FLOAT_EQ(i.aperture, 2.8f);
        EXPECT_EQ(i.exposureProgram, 2);
        EXPECT_EQ(i.isoEquivalent, 100);
        EXPECT_EQ(i.compressionLevel, 5);
        EXPECT_FLOAT_EQ(i.exposureBias, -2.0f / 3); // signed rational
        EXPECT_FLOAT_EQ(i.distance, 1.5f);
        EXPECT_EQ(i.meteringMode, 5);
        EXPECT_EQ(i.whiteBalance, 1);
        EXPECT_EQ(i.flashUsed, 1);
        EXPECT_FLOAT_EQ(i.focalLength, 21.6f);
        // The focal plane X resolution is 2272000 / 280 = 8114.2857.
        EXPECT_FLOAT_EQ(i.focalPlaneXRes, 8114.2857f);
        EXPECT_FLOAT_EQ(i.focalPlaneUnits, 1.0f);
        // CCD width = largest dimension x unit / focal plane X resolution.
        EXPECT_FLOAT_EQ(i.ccdWidth, 2272 * 1.0f / 8114.2857f);
        // The thumbnail directory's values overwrite the main directory's.
        EXPECT_FLOAT_EQ(i.xResolution, 72.0f);
        EXPECT_FLOAT_EQ(i.yResolution, 180.0f);
        // Unit 3 gives a factor of 1 / 2.54 = 0.3937.
        EXPECT_FLOAT_EQ(i.resolutionUnit, 0.3937007874f);
    }
    const Result intel = Read(Jpeg(Camera(false).Build()));
    const Result motorola = Read(Jpeg(Camera(true).Build()));
    // The fields from cameraMake up to isExif must match byte for byte between the two byte
    // orders, bytes after each terminator included.
    EXPECT_EQ(std::memcmp(&intel.info.cameraMake, &motorola.info.cameraMake,
                          offsetof(ExifInfo, isExif) - offsetof(ExifInfo, cameraMake)),
              0);
}

TEST(ExifReader, TagRules)
{
    // Each case adds entries to the main directory only and checks the decoded record. The frame
    // header is read first, so the EXIF sizes are compared against 640 x 480.
    struct Case {
        const char* name;
        void (*build)(ExifBlock&);
        bool (*check)(const ExifInfo&);
    } cases[] = {
        {"ISO below 50 is multiplied by 200", [](ExifBlock& b) { b.Short(0, 0x8827, 2); },
         [](const ExifInfo& i) { return i.isoEquivalent == 400; }},
        {"ISO 50 stays", [](ExifBlock& b) { b.Short(0, 0x8827, 50); },
         [](const ExifInfo& i) { return i.isoEquivalent == 50; }},
        {"shutter speed gives the exposure time when there is none",
         [](ExifBlock& b) { b.Rational(0, 0x9201, 8, 1, SRATIONAL); },
         [](const ExifInfo& i) { return i.exposureTime == 1.0f / 256; }},
        {"aperture value gives the f-number when there is none",
         [](ExifBlock& b) { b.Rational(0, 0x9202, 4, 1).Rational(0, 0x9205, 6, 1); },
         [](const ExifInfo& i) { return i.aperture == 4.0f; }},
        {"largest aperture alone", [](ExifBlock& b) { b.Rational(0, 0x9205, 1, 1); },
         [](const ExifInfo& i) { return std::fabs(i.aperture - 1.41421f) < 1e-4f; }},
        {"flash keeps only the low three bits", [](ExifBlock& b) { b.Short(0, 0x9209, 0x18); },
         [](const ExifInfo& i) { return i.flashUsed == 0; }},
        {"EXIF width and height take the larger value",
         [](ExifBlock& b) { b.Long(0, 0xA002, 100).Long(0, 0xA003, 9000); },
         [](const ExifInfo& i) { return i.width == 640 && i.height == 9000; }},
        {"rational with zero denominator is 0 and signed numerator counts",
         [](ExifBlock& b) { b.Rational(0, 0x011A, 5, 0).Rational(0, 0x011B, -300, 2); },
         [](const ExifInfo& i) { return i.xResolution == 0 && i.yResolution == -150; }},
        {"signed byte, short and long", [](ExifBlock& b) {
             // 0xFE as a signed byte is -2, 0xFFFD as a signed short is -3, and 0xFFFFFFF0 as a
             // signed long is -16.
             b.Raw(0, 0x9207, SBYTE, 1, Bytes(1, char(0xFE)));
             b.Raw(0, 0x9208, SSHORT, 1, b.U16(0xFFFD));
             b.Raw(0, 0x8822, SLONG, 1, b.U32(0xFFFFFFF0));
         },
         [](const ExifInfo& i) {
             return i.meteringMode == -2 && i.whiteBalance == -3 && i.exposureProgram == -16;
         }},
        {"unsigned long stays unsigned and is capped",
         [](ExifBlock& b) { b.Long(0, 0x9102, 0xFFFFFFF0); },
         [](const ExifInfo& i) { return i.compressionLevel == 2147483647; }},
        {"texts are cut to their fields and to their byte count",
         [](ExifBlock& b) {
             // Fifty 'M's fill the 31-character make field, and the date keeps only its first 19
             // characters.
             b.Text(0, 0x010F, Bytes(50, 'M')).Text(0, 0x9003, "2001:02:03 04:05:06 and more");
             // 3 bytes in a 4-byte slot without a terminator: the 4th is not read.
             b.Raw(0, 0x0110, ASCII, 3, "ModX");
         },
         [](const ExifInfo& i) {
             return std::string(i.cameraMake) == Bytes(31, 'M') &&
                    std::string(i.dateTime) == "2001:02:03 04:05:06" &&
                    std::string(i.cameraModel) == "Mod";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool motorola : {false, true}) {
            ExifBlock b(motorola);
            c.build(b);
            // JpegFrameFirst puts the frame header before the block, so the size rules compare
            // against 640 x 480. For example, ISO 2 gives 2 x 200 = 400, and shutter speed 8 gives
            // 1 / 2^8 = 1/256.
            const Result r = Read(JpegFrameFirst(b.Build()));
            EXPECT_TRUE(r.ok && r.info.isExif);
            EXPECT_TRUE(c.check(r.info));
        }
    }
}

TEST(ExifReader, OrientationOutOfRangeIsNoFailure)
{
    // 0, 9 and 65535 are outside 1 to 8. The orientation stays 0 and the error is set, yet isExif
    // stays true and the later entries are still read.
    for (unsigned v : {0u, 9u, 65535u}) {
        ExifBlock b(false);
        b.Short(0, 0x0112, v).Text(0, 0x010F, "Make");
        const Result r = Read(Jpeg(b.Build()));
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.info.isExif);
        EXPECT_EQ(r.info.orientation, 0);
        EXPECT_EQ(r.error, "Undefined rotation value");
        EXPECT_STREQ(r.info.cameraMake, "Make"); // reading went on
    }
}

TEST(ExifReader, UnitFactors)
{
    struct Case {
        unsigned unit;
        float factor;
    } cases[] = {{1, 1.0f}, {2, 1.0f}, {3, 0.3937007874f}, {4, 0.03937007874f}, {5, 0.00003937007874f},
                 {0, 7.0f}, {6, 7.0f}};
    // 1 and 2 give 1 and 3 gives 1 / 2.54; 4 is ten times smaller than 3 and 5 a thousand times
    // smaller than 4. 0 and 6 leave the starting 7.
    for (const Case& c : cases) {
        ExifBlock b(true);
        b.Short(0, 0x0128, c.unit).Short(0, 0xA210, c.unit);
        ExifInfo start;
        start.resolutionUnit = 7.0f; // an unknown unit leaves the field as it was
        start.focalPlaneUnits = 7.0f;
        const Result r = Read(Jpeg(b.Build()), start);
        EXPECT_FLOAT_EQ(r.info.resolutionUnit, c.factor) << c.unit;
        EXPECT_FLOAT_EQ(r.info.focalPlaneUnits, c.factor) << c.unit;
    }
    // 100 dots per centimetre are 254 dots per inch.
    ExifBlock b(false);
    b.Rational(0, 0x011A, 100, 1).Short(0, 0x0128, 3);
    const Result r = Read(Jpeg(b.Build()));
    // An X resolution of 100 divided by 0.3937 gives 254.
    EXPECT_NEAR(r.info.xResolution / r.info.resolutionUnit, 254.0, 1e-3);
}

TEST(ExifReader, UserComment)
{
    struct Case {
        Bytes value;
        const char* comment;
    } cases[] = {
        {Bytes("ASCII\0\0\0Hello there", 19), "Hello there"},
        {Bytes("ASCII  \0\0Hi   ", 14), "Hi"},
        {Bytes("ASCII\0\0\0\0\0late", 14), ""}, // nothing among bytes 5..9
        {Bytes("ASCII     ", 10), ""},
        {"Plain words   ", "Plain words"},
        {Bytes("UNICODE\0x", 9), "UNICODE"},
        {Bytes(300, 'c'), nullptr}, // cut to 199
    };
    // With an "ASCII" prefix, the comment starts at the first byte among 5 to 9 that is neither
    // zero nor a space, and is empty if there is none. Text without the prefix is taken whole,
    // ending at the first zero byte. In both cases trailing spaces are cut.
    for (const Case& c : cases) {
        ExifBlock b(false);
        b.Text(0, 0x9286, c.value, UNDEF);
        const Result r = Read(Jpeg(b.Build()));
        EXPECT_TRUE(r.info.isExif);
        // A 300-byte value keeps 199 characters.
        EXPECT_EQ(std::string(r.info.comment), c.comment ? c.comment : Bytes(199, 'c'));
    }
}

TEST(ExifReader, CommentSection)
{
    // Carriage return + line feed loses the CR; a lone CR and control bytes
    // become '?'; tab, line feed and bytes above 0x7F stay.
    const Bytes text("a\r\nb\rc\td\x01\x00" "e\xE9\n", 13);
    // A comment section with no EXIF block leaves isExif false.
    Result r = Read(kSoi + Section(0xFE, text) + FrameAndScan());
    EXPECT_TRUE(r.ok);
    // "\r\n" becomes "\n", the lone '\r' becomes '?', and 0x01 and 0x00 each become '?'.
    EXPECT_EQ(std::string(r.info.comment), "a\nb?c\td??e\xE9\n");
    EXPECT_FALSE(r.info.isExif);

    // A long comment keeps at most 997 characters.
    for (size_t len : {996u, 997u, 998u, 5000u}) {
        r = Read(kSoi + Section(0xFE, Bytes(len, 'x')) + FrameAndScan());
        // 996 and 997 are kept whole, while 998 and 5000 are cut to 997.
        EXPECT_EQ(std::strlen(r.info.comment), std::min<size_t>(len, 997)) << len;
    }
    // A CR as the last character read, with its LF just past the limit, is dropped.
    r = Read(kSoi + Section(0xFE, Bytes(996, 'x') + "\r\nyy") + FrameAndScan());
    EXPECT_EQ(std::string(r.info.comment), Bytes(996, 'x'));

    // Only the first comment counts; the EXIF block clears one read before it.
    ExifBlock b(false);
    b.Text(0, 0x010F, "M");
    r = Read(kSoi + Section(0xFE, "first") + Section(0xFE, "second") + FrameAndScan());
    EXPECT_STREQ(r.info.comment, "first");
    r = Read(kSoi + Section(0xFE, "before") + Section(0xE1, b.Build()) + FrameAndScan());
    EXPECT_STREQ(r.info.comment, "");
    r = Read(kSoi + Section(0xE1, b.Build()) + Section(0xFE, "after") + FrameAndScan());
    EXPECT_STREQ(r.info.comment, "after");
}

TEST(ExifReader, FrameHeaders)
{
    struct Case {
        int marker;
        int components;
        bool frame;
    } cases[] = {{0xC2, 3, true}, {0xCF, 1, true}, {0xC4, 3, false}, {0xC8, 3, false}, {0xCC, 3, false}};
    // 0xC2 and 0xCF are read as frame headers, but 0xC4, 0xC8 and 0xCC are not, though all lie in
    // the C0 to CF range; isColor is set only for three components.
    for (const Case& c : cases) {
        const Result r = Read(kSoi + FrameAndScan(c.marker, c.components));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.info.width, c.frame ? 640 : 0) << c.marker;
        EXPECT_EQ(r.info.process, c.frame ? c.marker : 0) << c.marker;
        EXPECT_EQ(r.info.isColor, c.frame && c.components == 3) << c.marker;
    }
    // A frame header too short for its fields is not read.
    const Result r = Read(kSoi + Section(0xC0, "\x08\x01") + FrameAndScan(0xC4));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info.width, 0);
}

TEST(ExifReader, SectionWalk)
{
    // A start-of-scan section with one data byte, which ends a successful walk.
    const Bytes scan = Section(0xDA, "x");
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        const char* error;
    } cases[] = {
        {"not a JPEG", Bytes("\xFF\xD9\xFF\xDA\x00\x02", 6), false, ""},
        {"empty file", "", false, ""},
        {"six fill bytes", kSoi + Bytes(5, char(0xFF)) + scan, true, ""},
        {"seven fill bytes", kSoi + Bytes(6, char(0xFF)) + scan, false, ""},
        {"end of file after the start", kSoi, false, "Premature end of file?"},
        {"end of file in the fill bytes", kSoi + Bytes(3, char(0xFF)), false, "Premature end of file?"},
        {"end of file in the length", kSoi + Bytes("\xFF\xE2\x00", 3), false, "Premature end of file?"},
        {"length below 2", kSoi + Bytes("\xFF\xE2\x00\x01", 4) + scan, false, "invalid marker"},
        {"short section", kSoi + Bytes("\xFF\xE2\x00\x10xyz", 7), false, "Premature end of file?"},
        {"end of image first", kSoi + Section(0xD9, "") + scan, false, ""},
        {"marker without fill byte", kSoi + Bytes("\xFF\xE2\x00\x02", 4) + Bytes("\xDA\x00\x02", 3), true, ""},
    };
    // The file must begin with the start-of-image marker, and up to six 0xFF bytes may come before
    // a marker. End of file gives "Premature end of file?" and a length below 2 gives "invalid
    // marker". An end-of-image marker before the scan fails with no text.
    for (const Case& c : cases) {
        ExifInfo start;
        start.width = 77;
        const Result r = Read(c.file, start);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.info.width, 77) << c.name; // no frame header: the record is untouched
    }

    // Twenty kept sections are the most: whatever follows the twentieth fails,
    // even the start of scan. APP0, non-EXIF APP1 and later comments are dropped.
    const auto kept = [](int n) {
        // The first comment is one kept section, and each round adds one kept APPn section from
        // 0xE2 to 0xEB. The APP0, the APP1 that is not EXIF and the later comment are dropped, so
        // kept(n) holds exactly n kept sections.
        Bytes file = kSoi + Section(0xFE, "c");
        for (int i = 1; i < n; ++i)
            file += Section(0xE2 + i % 10, "data") + Section(0xE0, "JFIF") + Section(0xE1, "XMP") +
                    Section(0xFE, "c");
        return file;
    };
    EXPECT_TRUE(Read(kept(18) + FrameAndScan()).ok); // the frame header is the 19th
    // With 19 kept sections, the frame header is the 20th and is read, and the scan is refused as
    // the 21st. With 20, the frame header is already the 21st.
    for (int n : {19, 20}) {
        const Result over = Read(kept(n) + FrameAndScan());
        EXPECT_FALSE(over.ok);
        EXPECT_EQ(over.error, "Too many sections in jpg file");
        EXPECT_EQ(over.info.width, n == 19 ? 640 : 0); // as the 21st, the frame header is not read
    }
}

TEST(ExifReader, DamagedBlocks)
{
    // patched overwrites bytes at an offset counted from the start of the Exif prefix.
    const auto patched = [](Bytes block, size_t at, const Bytes& bytes) {
        block.replace(at, bytes.size(), bytes);
        return block;
    };
    // The block holds a 10-byte text stored out of line and a short stored inline, so both kinds
    // of value can be damaged.
    ExifBlock one(false);
    one.Text(0, 0x010F, "LongerMake").Short(0, 0x0112, 1);
    const Bytes good = one.Build(); // directory at block offset 14, 2 entries, value at 6 + 38
    // Block offsets: 14 count, 16 first entry (tag, format, count, value/offset at 24), 28 second.
    struct Case {
        const char* name;
        Bytes block;
        const char* error;
    } cases[] = {
        {"header", patched(good, 4, Bytes("\0\1", 2)), "Incorrect Exif header"},
        {"header cut", Bytes("Exif\0", 5), "Incorrect Exif header"},
        {"alignment", patched(good, 6, "IM"), "Invalid Exif alignment marker."},
        {"alignment cut", Bytes("Exif\0\0I", 7), "Invalid Exif alignment marker."},
        {"start", patched(good, 8, Bytes("\x2B\0", 2)), "Invalid Exif start (1)"},
        {"start cut", Bytes("Exif\0\0II*", 9), "Invalid Exif start (1)"},
        {"first offset 7", patched(good, 10, Bytes("\x07\0\0\0", 4)), "Suspicious offset of first IFD value"},
        {"first offset 17", patched(good, 10, Bytes("\x11\0\0\0", 4)), "Suspicious offset of first IFD value"},
        {"first offset cut", Bytes("Exif\0\0II*\0\x08\0\0", 13), "Suspicious offset of first IFD value"},
        {"count missing", Bytes("Exif\0\0II*\0\x08\0\0\0", 14), "Illegally sized directory"},
        {"count half there", Bytes("Exif\0\0II*\0\x08\0\0\0\x01", 15), "Illegally sized directory"},
        {"count too large", patched(good, 14, Bytes("\xFF\xFF", 2)), "Illegally sized directory"},
        {"format 0", patched(good, 18, Bytes("\0\0", 2)), "Illegal format code in EXIF dir"},
        {"format 13", patched(good, 30, Bytes("\x0D\0", 2)), "Illegal format code in EXIF dir"},
        {"value past the block", patched(good, 24, Bytes("\xF0\0\0\0", 4)), "Illegal pointer offset value in EXIF."},
        // 0xFFFFFFF8 + 10 bytes wraps to 2 in 32 bits.
        {"value offset wraps", patched(good, 24, Bytes("\xF8\xFF\xFF\xFF", 4)), "Illegal pointer offset value in EXIF."},
        // 0x20000001 rationals are 0x100000008 bytes: 8 in 32 bits.
        {"byte count wraps", patched(patched(good, 18, Bytes("\x05\0\x01\0\0\x20", 6)), 24, Bytes("\x08\0\0\0", 4)),
         "Illegal pointer offset value in EXIF."},
        {"block cut inside the value", good.substr(0, good.size() - 3), "Illegal pointer offset value in EXIF."},
    };
    // Each damage leaves isExif false with its own error text, while the JPEG walk goes on to the
    // scan.
    for (const Case& c : cases) {
        const Result r = Read(Jpeg(c.block));
        EXPECT_TRUE(r.ok) << c.name; // the walk reaches the image data all the same
        EXPECT_FALSE(r.info.isExif) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // The undamaged block is read whole, which shows each failure above comes from its patch
    // alone.
    const Result r = Read(Jpeg(good));
    EXPECT_TRUE(r.info.isExif);
    EXPECT_STREQ(r.info.cameraMake, "LongerMake");
}

TEST(ExifReader, DirectoryLinks)
{
    // A loop through the next-directory link: the first directory fails.
    {
        ExifBlock b(false);
        b.Text(0, 0x010F, "Make");
        // Directory 0 names itself as its next directory, so following the link would revisit it.
        b.dirs[0].next = 0;
        const Result r = Read(Jpeg(b.Build()));
        EXPECT_FALSE(r.info.isExif);
        EXPECT_EQ(r.error, "Illegal subdirectory link");
        EXPECT_STREQ(r.info.cameraMake, "Make"); // what was read before stays
    }
    // A sub-directory linking to its parent: the sub-directory fails, the
    // main directory goes on.
    {
        ExifBlock b(true);
        const int sub = b.NewDirectory();
        // The sub-directory links back to directory 0 under tag 0xA005; the orientation entry
        // comes after the link and is still read.
        b.Link(0, 0x8769, sub).Short(0, 0x0112, 3);
        b.Short(sub, 0x8827, 200).Link(sub, 0xA005, 0);
        const Result r = Read(Jpeg(b.Build()));
        EXPECT_TRUE(r.info.isExif);
        EXPECT_EQ(r.info.isoEquivalent, 200);
        EXPECT_EQ(r.info.orientation, 3);
        EXPECT_EQ(r.error, "Illegal subdirectory link");
    }
    // A chain of following directories looping back to its second member:
    // the chain ends there and the first directory still succeeds.
    {
        ExifBlock b(false);
        const int d1 = b.NewDirectory();
        const int d2 = b.NewDirectory();
        b.dirs[0].next = d1;
        b.dirs[d1].next = d2;
        // d2 points back to d1, closing a loop after the ISO entry in d2 has been read.
        b.dirs[d2].next = d1;
        b.Short(d2, 0x8827, 400);
        const Result r = Read(Jpeg(b.Build()));
        EXPECT_TRUE(r.info.isExif);
        EXPECT_EQ(r.info.isoEquivalent, 400);
        EXPECT_EQ(r.error, "Illegal subdirectory link");
    }
    // Links outside the block.
    {
        ExifBlock b(false);
        // The offset 5000 under the sub-directory tag points past the end of the block.
        b.Long(0, 0x8769, 5000);
        EXPECT_EQ(Read(Jpeg(b.Build())).error, "Illegal subdirectory link");
        ExifBlock n(false);
        const Bytes block = n.Build();
        Bytes bad = block;
        // With no entries, the directory is just a 2-byte count at block offset 14, so its next
        // link sits at offsets 16 to 19.
        bad.replace(16, 4, Bytes("\xFF\xFF\xFF\xFF", 4)); // next-directory link
        const Result r = Read(Jpeg(bad));
        EXPECT_FALSE(r.info.isExif);
        EXPECT_EQ(r.error, "Illegal subdirectory link");
    }
    // Sub-directories nested deeper than any camera writes are not followed.
    {
        ExifBlock b(false);
        int parent = 0;
        // Twenty sub-directories, each linked from its parent under the same tag, with the ISO
        // value only in the deepest.
        for (int i = 0; i < 20; ++i) {
            const int child = b.NewDirectory();
            b.Link(parent, 0x8769, child);
            parent = child;
        }
        b.Short(parent, 0x8827, 800);
        const Result r = Read(Jpeg(b.Build()));
        EXPECT_TRUE(r.info.isExif);
        // ISO stays 0 because the reader stops before the deepest level, while isExif stays true
        // and the error records where it stopped.
        EXPECT_EQ(r.info.isoEquivalent, 0);
        EXPECT_EQ(r.error, "Illegal subdirectory link");
    }
}

} // namespace
