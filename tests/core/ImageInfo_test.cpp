/*
 * Tests the parts of CImageInfo beyond header reading: typing by content signature and by name
 * extension, cutting a URL or path down to a file name, mapping type codes to media numbers and
 * back, and making the 22-character unique string. Analyze ties these together. It resets earlier
 * results and types the data. When the content has a recognised type other than executable, or is
 * unknown under a picture name, it stores a unique string made from the given file size and the
 * data, followed by an extension chosen from the detected type. FileUniqueString makes the same
 * string from a file on disk or an open descriptor.
 */
#include "core/ImageInfo.h"

#include "ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

using kvtest::Bytes;

namespace {

// Leaves m_nFileSize to the caller, so each test controls the size that goes into the unique
// string.
int AnalyzeBytes(CImageInfo& info, const std::string& name, const Bytes& data)
{
    return info.Analyze(name, data.data(), data.size());
}

// One table of content signatures: the name's extension decides only between
// "unknown" and "other" when no signature matches.
TEST(ImageInfoSignatures, TableOfSignaturesAndTypeCodes)
{
    struct Case {
        const char* what;
        std::string name;
        Bytes data;
        int result;
        int typeField;
        const char* uniqueExt; // nullptr: no unique name at all
    };
    const Bytes html = "<html><body>hello</body></html>";
    const Bytes jpeg = kvtest::JfifHeader(1, 72, 640, 480);
    // The result and m_nType differ only for executables: Analyze returns IMGTYPE_EXE but leaves
    // the type unknown and makes no unique name. The extension follows the content, so GIF bytes
    // under photo.jpg end in .gif. BA, bm and MNG match a signature but their reader refuses them.
    // An empty buffer with no name is IMGTYPE_OTHER with no unique name.
    const Case cases[] = {
        {"BMP", "a.bin", kvtest::BmpInfoHeader(4, 4, 24, 2835), IMGTYPE_BMP, IMGTYPE_BMP, ".bmp"},
        {"OS/2 array BA is read as BMP and refused", "a.bmp", "BA" + Bytes(60, 'x'), IMGTYPE_UNKNOWN,
         IMGTYPE_UNKNOWN, ""},
        {"lower-case bm matches but the reader wants BM", "a.bmp",
         "bm" + kvtest::BmpInfoHeader(4, 4, 24, 0).substr(2), IMGTYPE_UNKNOWN, IMGTYPE_UNKNOWN, ""},
        {"GIF", "photo.jpg", kvtest::Gif(10, 20, 7, true, 1), IMGTYPE_GIF, IMGTYPE_GIF, ".gif"},
        {"gif in lower case", "x", "gif" + kvtest::Gif(10, 20, 7, true, 1).substr(3), IMGTYPE_GIF,
         IMGTYPE_GIF, ".gif"},
        {"TIFF Intel", "a", kvtest::TiffBuilder(false).Shorts(256, {5}).Build(), IMGTYPE_TIFF,
         IMGTYPE_TIFF, ".tif"},
        {"TIFF Motorola", "a", kvtest::TiffBuilder(true).Shorts(256, {5}).Build(), IMGTYPE_TIFF,
         IMGTYPE_TIFF, ".tif"},
        {"JPEG", "a.gif", jpeg, IMGTYPE_JPEG, IMGTYPE_JPEG, ".jpg"},
        {"PNG", "a", kvtest::PngHeader(3, 4, 8, 2), IMGTYPE_PNG, IMGTYPE_PNG, ".png"},
        {"MNG is refused by the PNG reader", "a.png",
         Bytes("\x8AMNG\r\n\x1A\n", 8) + kvtest::PngHeader(3, 4, 8, 2).substr(8), IMGTYPE_UNKNOWN,
         IMGTYPE_UNKNOWN, ""},
        {"PCX 0A 05", "a", kvtest::PcxHeader(0, 0, 9, 9, 8, 1, 72), IMGTYPE_PCX, IMGTYPE_PCX, ".pcx"},
        {"PCX 0A 02", "a", Bytes("\x0A\x02", 2) + kvtest::PcxHeader(0, 0, 9, 9, 8, 1, 72).substr(2),
         IMGTYPE_PCX, IMGTYPE_PCX, ".pcx"},
        {"DCX", "a.dcx", Bytes("\xB1\x68\xDE\x3A", 4) + Bytes(124, '\0'), IMGTYPE_PCX, IMGTYPE_PCX,
         ".pcx"},
        {"MPEG", "a", Bytes("\0\0\0\x01\xBA", 5) + Bytes(20, 'm'), IMGTYPE_MPEG, IMGTYPE_MPEG, ".mpg"},
        {"AVI", "a", "RIFF" + Bytes(20, 'v'), IMGTYPE_AVI, IMGTYPE_AVI, ".avi"},
        {"RealMedia", "a", ".RMF" + Bytes(20, 'r'), IMGTYPE_RM, IMGTYPE_RM, ".rm"},
        {"RealMedia lower case", "a", ".rmf" + Bytes(20, 'r'), IMGTYPE_RM, IMGTYPE_RM, ".rm"},
        {"ASF", "a", Bytes("\x30\x26\xB2\x75", 4) + Bytes(20, 'a'), IMGTYPE_ASF, IMGTYPE_ASF, ".asf"},
        {"executable", "setup.jpg", "MZ" + Bytes(100, '\0'), IMGTYPE_EXE, IMGTYPE_UNKNOWN, nullptr},
        {"executable, lower case", "x.html", "mz" + Bytes(100, '\0'), IMGTYPE_EXE, IMGTYPE_UNKNOWN,
         nullptr},
        {"page under a page name", "page.php", html, IMGTYPE_OTHER, IMGTYPE_OTHER, nullptr},
        {"page under a picture name", "x.jpg", html, IMGTYPE_UNKNOWN, IMGTYPE_UNKNOWN, ""},
        {"QuickTime is never detected", "clip.mov", Bytes("\0\0\0\x14" "ftypqt  ", 12), IMGTYPE_UNKNOWN,
         IMGTYPE_UNKNOWN, ""},
        {"empty data, no name", "", "", IMGTYPE_OTHER, IMGTYPE_OTHER, nullptr},
        {"signature cut short", "a.gif", "GI", IMGTYPE_UNKNOWN, IMGTYPE_UNKNOWN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImageInfo info;
        info.m_nFileSize = static_cast<int32_t>(c.data.size());
        EXPECT_EQ(AnalyzeBytes(info, c.name, c.data), c.result);
        EXPECT_EQ(info.m_nType, c.typeField);
        if (!c.uniqueExt) {
            EXPECT_EQ(info.m_strUniqueName, "");
        } else {
            // The 22 digest characters come first, then the extension.
            EXPECT_EQ(info.m_strUniqueName.size(), 22 + std::string(c.uniqueExt).size());
            EXPECT_EQ(info.m_strUniqueName.substr(22), c.uniqueExt);
        }
    }
}

TEST(ImageInfoSignatures, CompareBytesIgnoresAsciiCaseOnly)
{
    // Bytes are compared for exactly the count given, folding only A-Z against a-z.
    EXPECT_EQ(CImageInfo::CompareBytes("GiF", "gIf", 3), 0);
    EXPECT_EQ(CImageInfo::CompareBytes("MM\0*", "mm\0*", 4), 0);
    EXPECT_NE(CImageInfo::CompareBytes("MM\0*", "MM\0+", 4), 0);
    // Not a string comparison: a zero byte does not end it.
    EXPECT_NE(CImageInfo::CompareBytes("\0\0\0\x01", "\0\0\0\x02", 4), 0);
    // 0xC9 and 0xE9 differ by the same 0x20 as an ASCII case pair, but they lie outside ASCII and
    // so stay different.
    EXPECT_NE(CImageInfo::CompareBytes("\xC9", "\xE9", 1), 0);
    // A zero count compares nothing and reports equal.
    EXPECT_EQ(CImageInfo::CompareBytes("abc", "xyz", 0), 0);
}

TEST(ImageInfoNames, ExtensionTableAndNameCutting)
{
    struct Case {
        std::string name;
        int type;
        std::string fileName;
    };
    // The name is cut at the first ?, # or ;, then reduced to the part after the last / or \. The
    // extension of what remains decides the type, ignoring case, so x.tar.gz is judged by .gz. A
    // bare .jpg, a trailing separator or a leading ? leaves an empty file name and IMGTYPE_OTHER.
    const Case cases[] = {
        {"a.jpg", IMGTYPE_JPEG, "a.jpg"},   {"a.JPEG", IMGTYPE_JPEG, "a.JPEG"},
        {"a.jpe", IMGTYPE_JPEG, "a.jpe"},   {"a.Jif", IMGTYPE_JPEG, "a.Jif"},
        {"a.jfif", IMGTYPE_JPEG, "a.jfif"}, {"a.bmp", IMGTYPE_BMP, "a.bmp"},
        {"a.dib", IMGTYPE_BMP, "a.dib"},    {"a.rle", IMGTYPE_BMP, "a.rle"},
        {"a.gif", IMGTYPE_GIF, "a.gif"},    {"a.tif", IMGTYPE_TIFF, "a.tif"},
        {"a.tiff", IMGTYPE_TIFF, "a.tiff"}, {"a.xif", IMGTYPE_TIFF, "a.xif"},
        {"a.pcx", IMGTYPE_PCX, "a.pcx"},    {"a.DCX", IMGTYPE_PCX, "a.DCX"},
        {"a.png", IMGTYPE_PNG, "a.png"},    {"a.mov", IMGTYPE_MOV, "a.mov"},
        {"a.avi", IMGTYPE_AVI, "a.avi"},    {"a.mpg", IMGTYPE_MPEG, "a.mpg"},
        {"a.mpe", IMGTYPE_MPEG, "a.mpe"},   {"a.mpeg", IMGTYPE_MPEG, "a.mpeg"},
        {"a.rm", IMGTYPE_RM, "a.rm"},       {"a.ram", IMGTYPE_RM, "a.ram"},
        {"a.asf", IMGTYPE_ASF, "a.asf"},    {"a.asx", IMGTYPE_ASF, "a.asx"},
        {"index.html", IMGTYPE_OTHER, "index.html"},
        {"a.JPG?x=1#top", IMGTYPE_JPEG, "a.JPG"},
        {"show.php?img=a.jpg", IMGTYPE_OTHER, "show.php"},
        {"pic.gif;jsessionid=1.jpg", IMGTYPE_GIF, "pic.gif"},
        {"x.png#frag?y.jpg", IMGTYPE_PNG, "x.png"},
        {"/pics/sub/x.tar.gz", IMGTYPE_OTHER, "x.tar.gz"},
        {"C:\\pics\\y.Tif", IMGTYPE_TIFF, "y.Tif"},
        {"dir.jpg/readme", IMGTYPE_OTHER, "readme"},
        {"noext", IMGTYPE_OTHER, "noext"},
        {"abc.", IMGTYPE_OTHER, "abc."},
        {".jpg", IMGTYPE_OTHER, ""},
        {"folder/", IMGTYPE_OTHER, ""},
        {"?a.jpg", IMGTYPE_OTHER, ""},
        {"", IMGTYPE_OTHER, ""},
    };
    for (const Case& c : cases) {
        CImageInfo info;
        // The stale value shows that every case overwrites m_strFileName, even with an empty name.
        info.m_strFileName = "stale";
        EXPECT_EQ(info.GetTypeFromName(c.name), c.type) << c.name;
        EXPECT_EQ(info.m_strFileName, c.fileName) << c.name;
    }
}

TEST(ImageInfoNames, FileNameKeepsAtMost63BytesWithoutSplittingUtf8)
{
    CImageInfo info;
    // 70 name bytes are cut to the first 63, while the type still comes from the extension.
    EXPECT_EQ(info.GetTypeFromName(std::string(70, 'n') + ".jpg"), IMGTYPE_JPEG);
    EXPECT_EQ(info.m_strFileName, std::string(63, 'n'));
    // 62 ASCII bytes then a two-byte letter that would straddle the limit.
    info.GetTypeFromName(std::string(62, 'n') + "\xC3\xA9.gif");
    // 62 + 2 = 64 bytes would exceed 63, so the whole letter is dropped rather than keeping its
    // first byte.
    EXPECT_EQ(info.m_strFileName, std::string(62, 'n'));
}

TEST(ImageInfoMediaType, MappingBothWays)
{
    // Media numbers 1 to 13 map one to one onto type codes, so each pair is checked in both
    // directions.
    const std::pair<int, int> table[] = {
        {IMGTYPE_ASF, 1}, {IMGTYPE_AVI, 2},  {IMGTYPE_BMP, 3},   {IMGTYPE_GIF, 4},  {IMGTYPE_JPEG, 5},
        {IMGTYPE_MOV, 6}, {IMGTYPE_MPEG, 7}, {IMGTYPE_PCX, 8},   {IMGTYPE_PNG, 9},  {IMGTYPE_RM, 10},
        {IMGTYPE_TIFF, 11}, {20010, 12},     {20009, 13},
    };
    for (const auto& [type, media] : table) {
        EXPECT_EQ(MediaType(type), media) << type;
        EXPECT_EQ(TypeFromMediaType(media), type) << media;
    }
    // Codes without a media number, including 0 and the failure codes, map to 0.
    for (int other : {0, int{IMGTYPE_UNKNOWN}, int{IMGTYPE_OTHER}, int{IMGTYPE_EXE}, int{IMGTYPE_MORE_DATA}, 20005})
        EXPECT_EQ(MediaType(other), 0) << other;
    // Numbers outside 1 to 13 map back to IMGTYPE_OTHER.
    for (int other : {0, 14, 255, -1})
        EXPECT_EQ(TypeFromMediaType(other), IMGTYPE_OTHER) << other;
}

// --- Unique string -------------------------------------------------------------

TEST(ImageInfoUniqueString, KnownValues)
{
    CImageInfo info;
    // MD5 of "3abc" in Base64 is "L0/gm7T2u5rY7m51eej14Q==": "/" becomes "-".
    EXPECT_EQ(info.MakeUniqueString(3, "abc", 3), "L0-gm7T2u5rY7m51eej14Q");
    // Base64 of the 16-byte MD5 digest is 24 characters ending in two padding characters; dropping
    // them leaves the 22 seen here.
    EXPECT_EQ(info.MakeUniqueString(0, "", 0), "z80ghJXVZe9m59-5+Ydk2g");
    EXPECT_EQ(info.MakeUniqueString(-1, "x", 1), "I2QgPirZI+0+byC1Fg8HfQ");

    // Unknown content under a picture name still gets a unique string, without extension.
    info.m_nFileSize = 3;
    // With no extension the stored unique name is the bare 22 characters, and UniqueString returns
    // that same stored value.
    EXPECT_EQ(info.Analyze("x.jpg", "abc", 3), IMGTYPE_UNKNOWN);
    EXPECT_EQ(info.m_strUniqueName, "L0-gm7T2u5rY7m51eej14Q");
    EXPECT_EQ(info.UniqueString(), "L0-gm7T2u5rY7m51eej14Q");
}

TEST(ImageInfoUniqueString, SizeAndFirst8KBDecide)
{
    // Padded to 20000 bytes, of which only the first 8192 are hashed along with the size.
    Bytes gif = kvtest::Gif(10, 10, 1, true, 1);
    gif.resize(20000, '\x11');
    Bytes other = gif;
    other[15000] = '\x22'; // differs only after the first 8192 bytes

    CImageInfo a, b;
    a.m_nFileSize = b.m_nFileSize = 20000;
    AnalyzeBytes(a, "a.gif", gif);
    // The different name, b.jpg against a.gif, does not change the string; both contents are typed
    // as GIF, so the extensions match too.
    AnalyzeBytes(b, "b.jpg", other);
    EXPECT_EQ(a.m_strUniqueName, b.m_strUniqueName);

    // Only the given size changes here, and the string changes with it.
    b.m_nFileSize = 20001;
    AnalyzeBytes(b, "b.jpg", other);
    EXPECT_NE(a.m_strUniqueName, b.m_strUniqueName);

    // The first 8192 bytes do count.
    other = gif;
    // Byte 8191 is the last one hashed.
    other[8191] = '\x22';
    b.m_nFileSize = 20000;
    AnalyzeBytes(b, "b.jpg", other);
    EXPECT_NE(a.m_strUniqueName, b.m_strUniqueName);
}

TEST(ImageInfoUniqueString, NeverContainsSlashAndHas22Characters)
{
    CImageInfo info;
    // Base64 uses / as a digit, so every result must have it replaced while keeping 22 characters.
    for (int i = 0; i < 500; ++i) {
        const Bytes data = "pic" + std::to_string(i);
        const std::string u = info.MakeUniqueString(static_cast<int32_t>(data.size()), data.data(), data.size());
        ASSERT_EQ(u.size(), 22u);
        EXPECT_EQ(u.find('/'), std::string::npos) << u;
    }
    // "pic4" has a "/" in its Base64 digest: it turns into "-".
    EXPECT_EQ(info.MakeUniqueString(4, "pic4", 4), "ia9u9csGtqeC9Zt1838-Yg");
}

TEST(ImageInfoUniqueString, AnalyzeResetsPreviousResults)
{
    CImageInfo info;
    info.m_nFileSize = 100;
    // m_nFileSize is set once and must survive the second Analyze untouched.
    AnalyzeBytes(info, "a.png", kvtest::PngHeader(300, 200, 8, 6));
    ASSERT_EQ(info.m_nWidth, 300);
    // A page name with page content gives IMGTYPE_OTHER. This clears every picture field and the
    // unique name, while m_strFileName takes the new name.
    EXPECT_EQ(AnalyzeBytes(info, "page.html", "<html>"), IMGTYPE_OTHER);
    EXPECT_EQ(info.m_nWidth, 0);
    EXPECT_EQ(info.m_nHeight, 0);
    EXPECT_EQ(info.m_nColorDepth, 0);
    EXPECT_EQ(info.m_nFrames, 0);
    EXPECT_EQ(info.m_strUniqueName, "");
    EXPECT_EQ(info.m_strFileName, "page.html");
    EXPECT_EQ(info.m_nFileSize, 100); // the caller's
}

// A file's unique string is read as a download made it: its first 8192 bytes
// and the size given; anything but a regular file gives none, without
// following a link or waiting on a pipe.
TEST(ImageInfoUniqueString, OfAFileOnDisk)
{
    kvtest::TempDir dir{"kv-unique-file"};
    std::string bytes(9000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("big.jpg"), bytes));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("small.jpg"), "tiny"));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("empty.jpg"), ""));
    // link.jpg points at big.jpg, and the link itself must be refused rather than followed.
    ASSERT_EQ(::symlink("big.jpg", dir.file("link.jpg").c_str()), 0);
    // Opening a FIFO for reading without O_NONBLOCK blocks until a writer appears, so returning
    // empty here also shows there is no wait.
    ASSERT_EQ(::mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.jpg").c_str(), 0700), 0);

    CImageInfo info;
    const struct {
        const char* name;
        std::string data;  // what the unique string is made of; none for no string
        bool made;
    } cases[] = {
        {"big.jpg", bytes.substr(0, CImageInfo::kUniqueDataBytes), true},
        {"small.jpg", "tiny", true},
        {"empty.jpg", "", true},
        {"link.jpg", "", false},
        {"pipe.jpg", "", false},
        {"folder.jpg", "", false},
        {"missing.jpg", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = "before";
        struct stat opened {};
        // 12345 is not the real size of any of these files, so a match proves that the given size,
        // not the file's own, goes into the string.
        const std::string made = info.FileUniqueString(dir.file(c.name), 12345, &data, &opened);
        if (!c.made) {
            EXPECT_EQ(made, "");
            continue;
        }
        // big.jpg is cut to its first kUniqueDataBytes, while smaller files, even an empty one,
        // are used whole.
        EXPECT_EQ(made, info.MakeUniqueString(12345, c.data.data(), c.data.size()));
        EXPECT_EQ(data, c.data);
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(c.name).c_str(), &st), 0);
        // The stat filled in describes the file actually opened, checked by inode against the
        // path.
        EXPECT_EQ(opened.st_ino, st.st_ino);
    }
}

// From an open descriptor the same string is made from the same bytes,
// whatever the descriptor's position, which is left where it was; a
// descriptor of anything but a regular file gives none.
TEST(ImageInfoUniqueString, OfAnOpenDescriptor)
{
    kvtest::TempDir dir{"kv-unique-fd"};
    std::string bytes(9000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 5);
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("big.jpg"), bytes));
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);

    CImageInfo info;
    const int fd = ::open(dir.file("big.jpg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Moving to offset 100 first shows that the bytes are read from offset 0 whatever the
    // position.
    ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
    std::string data;
    struct stat opened {};
    EXPECT_EQ(info.FileUniqueString(fd, 9000, &data, &opened),
              info.MakeUniqueString(9000, bytes.data(), CImageInfo::kUniqueDataBytes));
    EXPECT_EQ(data, bytes.substr(0, CImageInfo::kUniqueDataBytes));
    EXPECT_EQ(opened.st_size, 9000);
    // The descriptor's position must still be 100 afterwards.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100);
    ::close(fd);

    const int folder = ::open(dir.file("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The two-argument form, without data or stat outputs, gives an empty string for a directory
    // and for an invalid descriptor.
    EXPECT_EQ(info.FileUniqueString(folder, 0), "");
    ::close(folder);
    EXPECT_EQ(info.FileUniqueString(-1, 0), "");
}

} // namespace
