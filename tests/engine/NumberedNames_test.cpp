// Numbered names: the remembered walk gives the plain walk's answer. Two
// folders start alike and take the same generated pictures, files that
// appear and go, one walked plainly and one through CNumberedNames; every
// answer and the folders' contents must agree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/ImageInfo.h"
#include "engine/NumberedNames.h"
#include "engine/PartialFiles.h"
#include "platform/file/CoreFile.h"
#include "tests/support/TempDir.h"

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

// Files already under the picture's name that share its first 8 KB: the
// picture takes the file only when it is this picture or can be a part of
// it; any other gets a numbered name. Both walks answer alike.
TEST(NumberedNames, AFileSharingThePicturesFirstBytesIsTakenOnlyWhenItCanBeAPartOfIt)
{
    constexpr std::string_view kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    std::mt19937 rng(11);
    std::string start(9000, '\0');
    for (char& c : start)
        c = static_cast<char>(rng());
    // This picture holds something that ends as a PNG ends in its middle, at
    // `looksWhole`; another picture has the same first 9000 bytes.
    const std::string picture = start + std::string(kEnd) + std::string(3000, 'p') + std::string(kEnd);
    const size_t looksWhole = start.size() + kEnd.size();
    const std::string other = start + std::string(500, 'o') + std::string(kEnd);
    const std::string longer = picture + "more" + std::string(kEnd);
    CImageInfo info;
    const auto uniqueOf = [&](const std::string& bytes) {
        return info.MakeUniqueString(static_cast<int32_t>(bytes.size()), bytes.data(), CImageInfo::kUniqueDataBytes);
    };
    NumberedPicture p;
    p.uniqueString = uniqueOf(picture);
    p.compareSize = static_cast<int32_t>(picture.size());
    p.firstBytes = std::string_view(picture).substr(0, CImageInfo::kUniqueDataBytes);
    p.type = IMGTYPE_PNG;
    NumberedPicture noLength = p;
    noLength.compareSize = 0;
    noLength.uniqueString = info.MakeUniqueString(0, picture.data(), CImageInfo::kUniqueDataBytes);

    struct Listed {
        std::string unique;
        int32_t size;
    };
    const Listed asThis{p.uniqueString, p.compareSize};
    const Listed asOther{uniqueOf(other), static_cast<int32_t>(other.size())};
    const struct {
        const char* name;
        std::string onDisk;
        std::optional<Listed> listed;
        const NumberedPicture& picture;
        NumberedFile::Kind kind;
    } cases[] = {
        {"this picture whole", picture, std::nullopt, p, NumberedFile::OnDisk},
        {"this picture cut by a killed run", picture.substr(0, 12000), std::nullopt, p, NumberedFile::OnDisk},
        {"this picture cut by a pause", picture.substr(0, 12000), asThis, p, NumberedFile::OnDisk},
        {"this picture cut where it looks whole, listed", picture.substr(0, looksWhole), asThis, p,
         NumberedFile::OnDisk},
        {"a whole picture that shares the first bytes, shorter", other, std::nullopt, p, NumberedFile::Created},
        {"a whole picture that shares the first bytes, longer", longer, std::nullopt, p, NumberedFile::Created},
        {"a part of another picture, listed as its", other.substr(0, 9300), asOther, p, NumberedFile::Created},
        {"this picture cut where it looks whole, not listed", picture.substr(0, looksWhole), std::nullopt, p,
         NumberedFile::Created},
        {"no length known: the first bytes decide", other, std::nullopt, noLength, NumberedFile::OnDisk},
    };
    kvtest::TempDir dir{"kv-numbered-same"};
    const std::atomic<int> stop{0};
    int folder = 0;
    enum Walk { Plain, Remembered, Known };
    for (const auto& c : cases) {
        for (const Walk walk : {Plain, Remembered, Known}) {
            SCOPED_TRACE(std::string(c.name) + ", walk " + std::to_string(walk));
            const std::string path = dir.file(std::to_string(folder++)) + "/pic.png";
            ASSERT_TRUE(kv::CreateDirs(kv::FolderOf(path)));
            ASSERT_TRUE(kvtest::WriteFileBytes(path, c.onDisk));
            thePartialFiles.Clear();
            if (c.listed)
                thePartialFiles.Kept(path, c.listed->unique, c.listed->size);
            CNumberedNames names;
            // Known: the remembered walk has read the file already, as
            // another picture with the same first bytes came (and took
            // number 1).
            if (walk == Known)
                CreateNumbered(path, NumberedPicture{"unlike any file here..", 1, p.firstBytes, IMGTYPE_PNG},
                               stop, &names);
            const NumberedFile made = CreateNumbered(path, c.picture, stop, walk == Plain ? nullptr : &names);
            EXPECT_EQ(made.kind, c.kind);
            EXPECT_EQ(made.number, c.kind == NumberedFile::OnDisk ? 0 : walk == Known ? 2 : 1);
            EXPECT_EQ(kvtest::ReadFileBytes(path), c.onDisk);
        }
    }
    thePartialFiles.Clear();
}

} // namespace
