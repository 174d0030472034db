// Numbered names: the remembered walk gives the plain walk's answer. Two
// folders start alike and take the same generated pictures, files that
// appear and go, one walked plainly and one through CNumberedNames; every
// answer and the folders' contents must agree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/ImageInfo.h"
#include "engine/NumberedNames.h"
#include "engine/PartialFiles.h"
#include "platform/file/CoreFile.h"
#include "platform/file/UniqueFd.h"
#include "platform/image/ImageFormat.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

struct Picture {
    std::string bytes;
    std::string unique;
};

Picture MakePicture(std::mt19937& rng, int kind, const std::string& shareStartWith)
{
    Picture p;
    switch (kind) {
    case 0: p.bytes.resize(100 + rng() % 3000); break;   // small: read whole
    case 1: p.bytes.resize(9000 + rng() % 20000); break; // beyond the first 8192 bytes
    default:
        // The same first 8192 bytes as another, another size.
        p.bytes = shareStartWith.substr(0, 8192) + std::string(1 + rng() % 500, 'x');
        break;
    }
    if (kind != 2)
        for (char& c : p.bytes)
            c = static_cast<char>(rng());
    CImageInfo info;
    p.unique = info.MakeUniqueString(static_cast<int32_t>(p.bytes.size()), p.bytes.data(),
                                     std::min<size_t>(p.bytes.size(), CImageInfo::kUniqueDataBytes));
    return p;
}

std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out[entry.path().filename().string()] =
            entry.is_regular_file() ? kvtest::ReadFileBytes(entry.path().string()) : std::string("<other>");
    return out;
}

// Moves a folder's time of change, as a change by someone else does (the
// clock's granularity could hide one made within the same tick).
void Touch(const std::string& folder, int64_t second)
{
    const struct timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

TEST(NumberedNames, RememberedWalkGivesThePlainWalksAnswers)
{
    kvtest::TempDir dir{"kv-numbered"};
    const std::string plain = dir.file("plain") + "/";
    const std::string cached = dir.file("cached") + "/";
    const std::atomic<int> stop{0};

    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::filesystem::remove_all(plain);
        std::filesystem::remove_all(cached);
        ASSERT_TRUE(kv::CreateDirs(plain));
        ASSERT_TRUE(kv::CreateDirs(cached));
        std::mt19937 rng(seed);
        std::vector<Picture> pool;
        for (int i = 0; i < 40; ++i)
            pool.push_back(MakePicture(rng, i < 3 ? 1 : static_cast<int>(rng() % 3),
                                       pool.empty() ? std::string(9000, 'a') : pool[rng() % pool.size()].bytes));
        const std::vector<std::string> names = {"i0.jpg", "i1.jpg", "noext", "a.b.png"};
        // What already stands in the folders: some numbers taken by other
        // pictures, a folder, a link.
        for (const std::string& folder : {plain, cached}) {
            ASSERT_TRUE(kvtest::WriteFileBytes(folder + "i0.jpg", pool[0].bytes));
            ASSERT_TRUE(kvtest::WriteFileBytes(folder + "i0_1.jpg", pool[1].bytes));
            ASSERT_TRUE(kvtest::WriteFileBytes(folder + "i0_4.jpg", pool[2].bytes));
            ASSERT_TRUE(kv::CreateDirs(folder + "i0_2.jpg"));
            ASSERT_EQ(::symlink("i0.jpg", (folder + "i1_1.jpg").c_str()), 0);
        }

        CNumberedNames remembered;
        std::vector<NumberedFile> createdPlain, createdCached;
        int64_t clock = 1000000;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const uint32_t op = rng() % 20;
            if (op == 0 && !createdCached.empty()) {
                // A file of the run goes again (a rejected or aborted picture).
                const size_t k = rng() % createdCached.size();
                kv::DeleteFile(createdPlain[k].path);
                remembered.RemoveCreated(createdCached[k]);
                createdPlain.erase(createdPlain.begin() + static_cast<long>(k));
                createdCached.erase(createdCached.begin() + static_cast<long>(k));
                continue;
            }
            if (op == 1) {
                // Someone else removes or adds a file.
                const std::string name = "i0_" + std::to_string(rng() % 12) + ".jpg";
                const bool add = rng() % 2 == 0;
                const std::string bytes = pool[rng() % pool.size()].bytes;
                for (const std::string& folder : {plain, cached}) {
                    if (add && !std::filesystem::exists(folder + name)) {
                        ASSERT_TRUE(kvtest::WriteFileBytes(folder + name, bytes));
                    } else if (!add && std::filesystem::is_regular_file(folder + name))
                        ::unlink((folder + name).c_str());
                    Touch(folder, ++clock);
                }
                continue;
            }
            const Picture& pic = pool[rng() % pool.size()];
            const std::string& name = names[rng() % names.size()];
            NumberedPicture p;
            p.uniqueString = pic.unique;
            p.compareSize = static_cast<int32_t>(pic.bytes.size());
            p.firstBytes = std::string_view(pic.bytes).substr(0, CImageInfo::kUniqueDataBytes);
            p.contents = p.firstBytes;  // made with them, as a download makes it
            NumberedFile a = CreateNumbered(plain + name, p, stop, nullptr);
            NumberedFile b = CreateNumbered(cached + name, p, stop, &remembered);
            ASSERT_EQ(a.kind, b.kind);
            ASSERT_EQ(a.number, b.number);
            if (a.kind == NumberedFile::Created) {
                // Written as a download writes it, now or never (a paused one).
                const bool whole = rng() % 8 != 0;
                for (NumberedFile* f : {&a, &b}) {
                    if (whole) {
                        ASSERT_TRUE(kvtest::WriteFileBytes(f->path, pic.bytes));
                    }
                }
                createdPlain.push_back(std::move(a));
                createdCached.push_back(std::move(b));
            }
        }
        EXPECT_EQ(Contents(plain), Contents(cached));
    }
}

// A stop and the bounds: each takes the plain walk's road.
TEST(NumberedNames, BoundsAndStopFallBackToThePlainWalk)
{
    kvtest::TempDir dir{"kv-numbered-bounds"};
    const std::string folder = dir.file("f") + "/";
    ASSERT_TRUE(kv::CreateDirs(folder));
    std::mt19937 rng(7);
    CNumberedNames::Limits limits;
    limits.numbers = 5;
    CNumberedNames remembered(limits);
    const std::atomic<int> stop{0};
    std::vector<Picture> made;
    for (int i = 0; i < 12; ++i) {
        const Picture pic = MakePicture(rng, 0, {});
        NumberedPicture p;
        p.uniqueString = pic.unique;
        p.compareSize = static_cast<int32_t>(pic.bytes.size());
        p.firstBytes = pic.bytes;
        NumberedFile f = CreateNumbered(folder + "same.jpg", p, stop, &remembered);
        ASSERT_EQ(f.kind, NumberedFile::Created) << i;
        EXPECT_EQ(f.number, i);
        ASSERT_TRUE(kvtest::WriteFileBytes(f.path, pic.bytes));
        made.push_back(pic);
    }
    // Each is found again where it stands.
    for (int i = 0; i < 12; ++i) {
        NumberedPicture p;
        p.uniqueString = made[static_cast<size_t>(i)].unique;
        p.compareSize = static_cast<int32_t>(made[static_cast<size_t>(i)].bytes.size());
        p.firstBytes = made[static_cast<size_t>(i)].bytes;
        const NumberedFile f = CreateNumbered(folder + "same.jpg", p, stop, &remembered);
        EXPECT_EQ(f.kind, NumberedFile::OnDisk) << i;
        EXPECT_EQ(f.number, i);
    }
    // A stop ends a long walk; a short one saves the picture as always.
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(kvtest::WriteFileBytes(folder + (i == 0 ? std::string("many.jpg") : "many_" + std::to_string(i) + ".jpg"),
                                           "other " + std::to_string(i)));
    const std::atomic<int> stopped{1};
    NumberedPicture p;
    p.uniqueString = made[0].unique;
    p.compareSize = static_cast<int32_t>(made[0].bytes.size());
    p.firstBytes = made[0].bytes;
    CNumberedNames fresh;
    EXPECT_EQ(CreateNumbered(folder + "many.jpg", p, stopped, &fresh).kind, NumberedFile::Stopped);
    EXPECT_EQ(CreateNumbered(folder + "many.jpg", p, stopped, nullptr).kind, NumberedFile::Stopped);
    EXPECT_EQ(CreateNumbered(folder + "few.jpg", p, stopped, &fresh).kind, NumberedFile::Created);
}

// A JPEG segment placed right after the start marker of `jpeg`.
std::string WithSegment(const std::string& jpeg, unsigned char marker, const std::string& data)
{
    const size_t length = data.size() + 2;
    return jpeg.substr(0, 2) + std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                                           static_cast<char>(length & 0xFF)} +
           data + jpeg.substr(2);
}

std::string UniqueOf(const std::string& bytes, size_t size)
{
    CImageInfo info;
    return info.MakeUniqueString(static_cast<int32_t>(size), bytes.data(),
                                 std::min(bytes.size(), CImageInfo::kUniqueDataBytes));
}

NumberedPicture PictureOf(const std::string& bytes, int type)
{
    NumberedPicture p;
    p.uniqueString = UniqueOf(bytes, bytes.size());
    p.compareSize = static_cast<int32_t>(bytes.size());
    p.firstBytes = std::string_view(bytes).substr(0, CImageInfo::kUniqueDataBytes);
    p.contents = std::string_view(bytes).substr(0, 9000);
    p.type = type;
    return p;
}

// Files already under the picture's name that share its first 8 KB: the
// picture takes the file only when it is this picture or can be a part of
// it, judged by the file's own structure, the list of partial pictures and
// the project's records; an empty file nothing names is what a killed run
// left, and is taken. Any other gets a numbered name. Both walks answer alike.
TEST(NumberedNames, AFileSharingThePicturesFirstBytesIsTakenOnlyWhenItCanBeAPartOfIt)
{
    // A camera's JPEG: its EXIF segment (past the first 8 KB) carries a
    // thumbnail, which ends with an end marker; a comment holds one too;
    // 64 bytes follow its own end.
    const std::string thumbnail = kvtest::EncodePicture(kvtest::MakeNoisyPicture(16, 16, 1), kv::ImageFormatJpg);
    const std::string exif = std::string("Exif\0\0II*\0\x08\0\0\0", 14) + std::string(9000, 'm') + thumbnail;
    const auto camera = [&](const kv::ImageKit& image) {
        const std::string jpeg = kvtest::EncodePicture(image, kv::ImageFormatJpg);
        return WithSegment(WithSegment(jpeg, 0xFE, "made \xFF\xD9 here"), 0xE1, exif);
    };
    const std::string main = camera(kvtest::MakeNoisyPicture(120, 90, 2));
    const std::string picture = main + std::string(64, 't');
    const size_t atThumbnailEnd = 2 + 4 + exif.size();
    const size_t atCommentMarker = atThumbnailEnd + 4 + std::string("made \xFF\xD9").size();
    ASSERT_EQ(picture.substr(atThumbnailEnd - 2, 2), "\xFF\xD9");
    ASSERT_EQ(picture.substr(atCommentMarker - 2, 2), "\xFF\xD9");
    // Another photo of that camera: the same first bytes, shorter.
    const std::string other = camera(kvtest::MakeNoisyPicture(40, 30, 3));
    ASSERT_LT(other.size(), picture.size());
    const NumberedPicture p = PictureOf(picture, IMGTYPE_JPEG);
    NumberedPicture noLength = p;
    noLength.compareSize = 0;
    noLength.uniqueString = UniqueOf(picture, 0);

    // A whole TIFF and a whole PNG, and pictures that are those bytes and
    // more: their structures complete inside.
    const std::string tiff = kvtest::EncodePicture(kvtest::MakeNoisyPicture(60, 60, 4), kv::ImageFormatTif);
    const std::string png = kvtest::EncodePicture(kvtest::MakeNoisyPicture(60, 60, 5), kv::ImageFormatPng) +
                            std::string(64, 't');
    ASSERT_GT(tiff.size(), 9000u);
    ASSERT_GT(png.size(), 9000u);
    const std::string tiffMore = tiff + std::string(200, 'x');
    const std::string pngMore = png + std::string(200, 'x');
    const NumberedPicture pTiff = PictureOf(tiffMore, IMGTYPE_TIFF);
    const NumberedPicture pPng = PictureOf(pngMore, IMGTYPE_PNG);

    struct Listed {
        std::string unique;
        int32_t size;
    };
    const Listed asThis{p.uniqueString, p.compareSize};
    const Listed asOther{UniqueOf(other, other.size()), static_cast<int32_t>(other.size())};
    enum Named { Nothing, Record, Transfer };  // what else names or holds the file
    const struct {
        const char* name;
        std::string onDisk;
        std::optional<Listed> listed;
        Named named;
        const NumberedPicture& picture;
        NumberedFile::Kind kind;
        int number;  // in the plain walk
    } cases[] = {
        {"this picture whole", picture, std::nullopt, Nothing, p, NumberedFile::OnDisk, 0},
        {"this picture cut by a killed run", picture.substr(0, 12000), std::nullopt, Nothing, p,
         NumberedFile::OnDisk, 0},
        {"this picture cut at its thumbnail's end marker", picture.substr(0, atThumbnailEnd), std::nullopt, Nothing,
         p, NumberedFile::OnDisk, 0},
        {"this picture cut at the end marker in its comment", picture.substr(0, atCommentMarker), std::nullopt,
         Nothing, p, NumberedFile::OnDisk, 0},
        {"this picture cut by a pause", picture.substr(0, 12000), asThis, Nothing, p, NumberedFile::OnDisk, 0},
        {"this picture cut at its own end, listed", main, asThis, Nothing, p, NumberedFile::OnDisk, 0},
        // Nothing tells this cut from a whole picture that shares the
        // first bytes: a picture it stays.
        {"this picture cut at its own end, not listed", main, std::nullopt, Nothing, p, NumberedFile::Created, 1},
        {"a whole picture that shares the first bytes, shorter", other, std::nullopt, Nothing, p,
         NumberedFile::Created, 1},
        {"a whole picture that shares the first bytes, longer", picture + "more", std::nullopt, Nothing, p,
         NumberedFile::Created, 1},
        {"a part of another picture, listed as its", other.substr(0, 9300), asOther, Nothing, p,
         NumberedFile::Created, 1},
        {"a file a record names", picture.substr(0, 12000), std::nullopt, Record, p, NumberedFile::Created, 1},
        {"a whole TIFF", tiff, std::nullopt, Nothing, pTiff, NumberedFile::Created, 1},
        {"a whole PNG with bytes after its end", png, std::nullopt, Nothing, pPng, NumberedFile::Created, 1},
        {"a TIFF cut", tiffMore.substr(0, tiff.size() - 100), std::nullopt, Nothing, pTiff, NumberedFile::OnDisk, 0},
        {"no length known: the first bytes decide", other, std::nullopt, Nothing, noLength, NumberedFile::OnDisk, 0},
        // A killed run made the name but wrote nothing yet.
        {"an empty file", "", std::nullopt, Nothing, p, NumberedFile::Created, 0},
        {"an empty file a record names", "", std::nullopt, Record, p, NumberedFile::Created, 1},
        {"an empty file listed", "", asThis, Nothing, p, NumberedFile::Created, 1},
        {"an empty file a transfer writes", "", std::nullopt, Transfer, p, NumberedFile::Created, 1},
    };
    kvtest::TempDir dir{"kv-numbered-same"};
    const std::atomic<int> stop{0};
    int folder = 0;
    enum Walk { Plain, Remembered, Known };
    for (const auto& c : cases) {
        for (const Walk walk : {Plain, Remembered, Known}) {
            SCOPED_TRACE(std::string(c.name) + ", walk " + std::to_string(walk));
            if (walk == Known && c.onDisk.empty())
                continue;  // the first picture would take the empty file
            const std::string path = dir.file(std::to_string(folder++)) + "/pic.jpg";
            ASSERT_TRUE(kv::CreateDirs(kv::FolderOf(path)));
            ASSERT_TRUE(kvtest::WriteFileBytes(path, c.onDisk));
            thePartialFiles.Clear();
            if (c.listed)
                thePartialFiles.Kept(path, c.listed->unique, c.listed->size);
            kv::UniqueFd held;
            if (c.named == Transfer) {
                held.Reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
            }
            // Records name the file by another path: its folder through a link.
            const std::string linked = dir.file("link" + std::to_string(folder));
            ASSERT_EQ(::symlink(kv::FolderOf(path).c_str(), linked.c_str()), 0);
            NumberedPicture asked = c.picture;
            asked.recorded = [&](const std::string&, const struct stat& st) {
                struct stat rs {};
                return c.named == Record && ::stat((linked + "/pic.jpg").c_str(), &rs) == 0 &&
                       rs.st_ino == st.st_ino && rs.st_dev == st.st_dev;
            };
            CNumberedNames names;
            // Known: the remembered walk has read the file already, as
            // another picture with the same first bytes came (and took
            // number 1).
            if (walk == Known) {
                NumberedPicture unlike;
                unlike.uniqueString = "unlike any file here..";
                unlike.compareSize = 1;
                unlike.firstBytes = c.picture.firstBytes;
                unlike.type = c.picture.type;
                unlike.contents = "another picture";
                CreateNumbered(path, unlike, stop, &names);
            }
            const NumberedFile made = CreateNumbered(path, asked, stop, walk == Plain ? nullptr : &names);
            EXPECT_EQ(made.kind, c.kind);
            EXPECT_EQ(made.number, c.number == 1 && walk == Known ? 2 : c.number);
            const bool taken = c.kind == NumberedFile::Created && c.number == 0;
            EXPECT_TRUE(kvtest::ReadFileBytes(path) == (taken ? std::string(c.picture.contents) : c.onDisk));
            if (made.kind == NumberedFile::Created) {
                EXPECT_TRUE(kvtest::ReadFileBytes(made.path) == std::string(c.picture.contents));
                // A shorter whole picture nothing names is noted: the
                // picture may take its name once it is whole itself.
                const std::set<std::string> whole = {
                    "this picture cut at its own end, not listed", "a whole picture that shares the first bytes, shorter",
                    "a whole TIFF", "a whole PNG with bytes after its end"};
                EXPECT_EQ(made.whole.path, whole.count(c.name) ? path : std::string());
            }
        }
    }
    thePartialFiles.Clear();
}

} // namespace
