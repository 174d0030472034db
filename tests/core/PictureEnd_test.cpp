// How a picture ends, told by its structure: every whole picture is told
// from every cut of it; bytes after its end keep it whole; an end marker
// inside it (an embedded thumbnail's, one in a comment or a chunk) is no end.
#include "core/PictureEnd.h"

#include "ImageFixtures.h"
#include "core/ImageTypes.h"
#include "platform/file/UniqueFd.h"
#include "platform/image/ImageFormat.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using kvtest::Bytes;

namespace {

constexpr std::string_view kPngEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

Bytes Avi(size_t body)
{
    Bytes b("RIFF");
    kvtest::PutLe32(b, static_cast<uint32_t>(body));
    b += "AVI ";
    b.append(body - 4, '\x11');
    if (body % 2 == 1)
        b += '\0';  // the pad byte
    return b;
}

// A JPEG segment: marker, length, data.
Bytes Segment(unsigned char marker, const Bytes& data)
{
    Bytes s{'\xFF', static_cast<char>(marker)};
    kvtest::PutBe16(s, static_cast<unsigned>(data.size() + 2));
    return s + data;
}

// `jpeg` with an EXIF segment after its start that carries `thumbnail` (a
// whole JPEG, ending with its own end marker), as cameras write it.
Bytes WithExifThumbnail(const Bytes& jpeg, const Bytes& thumbnail)
{
    return jpeg.substr(0, 2) + Segment(0xE1, Bytes("Exif\0\0II*\0\x08\0\0\0", 14) + thumbnail) + jpeg.substr(2);
}

// A PNG with a private chunk after IHDR that holds the bytes IEND ends with.
Bytes PngWithEndInAChunk(const Bytes& png)
{
    Bytes chunk;
    kvtest::PutBe32(chunk, static_cast<uint32_t>(kPngEnd.size()));
    chunk += "prVt";
    chunk += kPngEnd;
    chunk += Bytes(4, '\x11');  // its CRC
    return png.substr(0, 33) + chunk + png.substr(33);
}

// A GIF whose comment holds the block terminator and trailer bytes.
Bytes GifWithEndInAComment(const Bytes& gif)
{
    const size_t start = 13 + ((static_cast<unsigned char>(gif[10]) & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0u);
    return gif.substr(0, start) + Bytes("!\xFE\x05zz\0;z\0", 9) + gif.substr(start);
}

Bytes NoisyJpeg()
{
    return kvtest::EncodePicture(kvtest::MakeNoisyPicture(640, 480, 5), kv::ImageFormatJpg);
}

struct Fixture {
    const char* name;
    int type;
    Bytes bytes;
};

std::vector<Fixture> WholePictures()
{
    const Bytes jpeg = kvtest::EncodeJpeg(40, 30, 3, 1, 72);
    const Bytes png = kvtest::EncodePng(40, 30, true);
    const Bytes gif = kvtest::Gif(1, 1, 1, true, 3);
    return {
        {"jpeg", IMGTYPE_JPEG, jpeg},
        {"jpeg with an exif thumbnail", IMGTYPE_JPEG, WithExifThumbnail(jpeg, kvtest::EncodeJpeg(8, 8, 3, 1, 72))},
        {"jpeg with an end marker in a comment", IMGTYPE_JPEG,
         jpeg.substr(0, 2) + Segment(0xFE, "note \xFF\xD9 end") + jpeg.substr(2)},
        {"png", IMGTYPE_PNG, png},
        {"png with its end's bytes in a chunk", IMGTYPE_PNG, PngWithEndInAChunk(png)},
        {"gif", IMGTYPE_GIF, gif},
        {"gif with its end's bytes in a comment", IMGTYPE_GIF, GifWithEndInAComment(gif)},
        {"bmp", IMGTYPE_BMP, kvtest::BmpInfoHeader(2, 2, 32, 2835)},
        {"avi, even length", IMGTYPE_AVI, Avi(40)},
        {"avi, odd length and its pad", IMGTYPE_AVI, Avi(41)},
        {"tiff", IMGTYPE_TIFF, kvtest::EncodeTiffRgb(8, 8, 72)},
        // Directory, then the bits-per-sample values (at 74), then its strip.
        {"tiff, big-endian, its strip last", IMGTYPE_TIFF,
         kvtest::TiffBuilder(true).Shorts(256, {1}).Shorts(257, {1}).Shorts(258, {8, 8, 8}).Long(273, 80).Long(279, 3)
                 .Build() +
             Bytes(3, '\x7F')},
    };
}

TEST(PictureEnd, AWholePictureIsToldFromEveryCutOfIt)
{
    for (const Fixture& f : WholePictures()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(JudgePictureEnd(f.type, f.bytes), PictureEnd::Whole);
        // Bytes after the end, as cameras and editors write some.
        EXPECT_EQ(JudgePictureEnd(f.type, f.bytes + Bytes(64, '\xD9')), PictureEnd::Whole);
        for (size_t size = 0; size < f.bytes.size(); ++size)
            ASSERT_EQ(JudgePictureEnd(f.type, std::string_view(f.bytes).substr(0, size)), PictureEnd::Cut)
                << "cut at " << size;
    }
}

// The cuts that end exactly where an end marker stands inside the picture.
TEST(PictureEnd, AnEndMarkerInsideThePictureIsNoEnd)
{
    const Bytes jpeg = kvtest::EncodeJpeg(40, 30, 3, 1, 72);
    const Bytes thumbnail = kvtest::EncodeJpeg(8, 8, 3, 1, 72);
    const Bytes withThumbnail = WithExifThumbnail(jpeg, thumbnail);
    const Bytes png = PngWithEndInAChunk(kvtest::EncodePng(40, 30, false));
    const Bytes gif = GifWithEndInAComment(kvtest::Gif(1, 1, 1, true, 3));
    const struct {
        const char* name;
        int type;
        Bytes cut;
    } cases[] = {
        {"jpeg at its thumbnail's end", IMGTYPE_JPEG, withThumbnail.substr(0, 2 + 4 + 14 + thumbnail.size())},
        {"png at the end's bytes in a chunk", IMGTYPE_PNG, png.substr(0, 33 + 8 + kPngEnd.size())},
        {"gif at the end's bytes in a comment", IMGTYPE_GIF, gif.substr(0, gif.find(Bytes("\0;", 2)) + 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.cut.ends_with(c.type == IMGTYPE_JPEG ? Bytes("\xFF\xD9")
                                    : c.type == IMGTYPE_PNG ? Bytes(kPngEnd)
                                                            : Bytes("\0;", 2)));
        EXPECT_EQ(JudgePictureEnd(c.type, c.cut), PictureEnd::Cut);
    }
}

TEST(PictureEnd, BrokenStructuresAndTypesWithoutAnEnd)
{
    const Bytes jpeg = kvtest::EncodeJpeg(8, 8, 3, 1, 72);
    Bytes badChunk = kvtest::EncodePng(8, 8, false);
    badChunk.replace(37, 4, "1DAT");
    Bytes bmpNoLength = kvtest::BmpInfoHeader(2, 2, 32, 2835);
    bmpNoLength.replace(2, 4, 4, '\0');
    const struct {
        const char* name;
        int type;
        Bytes bytes;
        PictureEnd end;
    } cases[] = {
        {"jpeg segment length below 2", IMGTYPE_JPEG, jpeg.substr(0, 2) + Bytes("\xFF\xE1\x00\x01", 4) + jpeg.substr(2),
         PictureEnd::Broken},
        {"not a jpeg", IMGTYPE_JPEG, kvtest::EncodePng(8, 8, false), PictureEnd::Broken},
        {"png chunk name that is no name", IMGTYPE_PNG, badChunk, PictureEnd::Broken},
        {"gif with a stray block", IMGTYPE_GIF, kvtest::Gif(1, 1, 1, true, 1).substr(0, 13 + 12) + "?", PictureEnd::Broken},
        {"tiff of another magic", IMGTYPE_TIFF, Bytes("II\x29\0\x08\0\0\0", 8) + Bytes(20, '\0'), PictureEnd::Broken},
        {"tiff pointing into its header", IMGTYPE_TIFF, Bytes("II*\0\x04\0\0\0", 8) + Bytes(20, '\0'), PictureEnd::Broken},
        {"bmp whose header gives no length", IMGTYPE_BMP, bmpNoLength, PictureEnd::Unknown},
        {"pcx", IMGTYPE_PCX, kvtest::PcxHeader(0, 0, 7, 7, 8, 1, 72) + Bytes(64, '\x0C'), PictureEnd::Unknown},
        {"mpeg", IMGTYPE_MPEG, Bytes("\0\0\x01\xBA", 4) + Bytes(60, '\0') + Bytes("\0\0\x01\xB9", 4),
         PictureEnd::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgePictureEnd(c.type, c.bytes), c.end) << c.name;
}

// A file is read in windows: a picture larger than one, cut anywhere, is
// judged as its bytes in memory are; what is no regular file is unknown.
TEST(PictureEnd, OfAFileReadInWindows)
{
    kvtest::TempDir dir{"kv-picture-end"};
    const Bytes big = NoisyJpeg();
    ASSERT_GT(big.size(), 2u * 65536);
    std::vector<Fixture> files = WholePictures();
    files.push_back({"large jpeg", IMGTYPE_JPEG, big});
    int n = 0;
    for (const Fixture& f : files) {
        for (const size_t size : {f.bytes.size(), f.bytes.size() - 1, f.bytes.size() / 2, size_t{65537}}) {
            if (size > f.bytes.size())
                continue;
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(size));
            const std::string path = dir.file(std::to_string(n++));
            const std::string_view bytes = std::string_view(f.bytes).substr(0, size);
            ASSERT_TRUE(kvtest::WriteFileBytes(path, std::string(bytes)));
            kv::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd.IsOpen());
            EXPECT_EQ(JudgeFileEnd(fd.Get(), f.type), JudgePictureEnd(f.type, bytes));
            EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 0);
        }
    }
    kv::UniqueFd folder(::open(dir.path().string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(JudgeFileEnd(folder.Get(), IMGTYPE_JPEG), PictureEnd::Unknown);
    EXPECT_EQ(JudgeFileEnd(-1, IMGTYPE_JPEG), PictureEnd::Unknown);
}

} // namespace
