// The three maintenance passes on a small database: their results, their
// progress, a cancel, and a failing swap that must leave everything as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/AppOptions.h"
#include "core/ImageInfo.h"
#include "core/ImageTypes.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/image/ImageFormat.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

namespace fs = std::filesystem;
using kvtest::FakeProgress;
using kvtest::ProgressLog;
using kvtest::ReadFileBytes;
using kvtest::WriteFileBytes;
using Pass = CPictureDatabase::PassResult;

std::vector<PictureRecord> Records(const CPictureDatabase& db)
{
    std::vector<PictureRecord> out;
    db.GetPictureList().ForEach([&](const PictureRecord& r) { out.push_back(r); });
    return out;
}

// The unique string a download gives these bytes.
std::string UniqueOf(const std::string& bytes)
{
    CImageInfo info;
    return info.MakeUniqueString(static_cast<int32_t>(bytes.size()), bytes.data(),
                                 std::min<size_t>(bytes.size(), CImageInfo::kUniqueDataBytes));
}

class MaintenanceTest : public ::testing::Test {
protected:
    // Four pictures in the picture folder, each with a thumbnail; the second
    // is deleted and the third's thumbnail was replaced once (dead space).
    void SetUp() override
    {
        theProjectReadOnly = false;
        theOptions.saveThumb = 1;
        theOptions.thumbWidth = 100;
        theOptions.thumbHeight = 90;
        theSearchPictureList.Clear();
        data = dir.file("Cats.files") + "/";
        pics = dir.file("pics") + "/";
        ASSERT_TRUE(kv::CreateDirs(data));
        ASSERT_TRUE(kv::CreateDirs(pics));
        list = data + "KestInfo.dat";
        thumbs = data + "Thumbnail.dat";
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 4; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            const std::string bytes =
                kvtest::EncodePicture(kvtest::MakeColorPicture(200 + 10 * i, 150), kv::ImageFormatJpg);
            ASSERT_TRUE(WriteFileBytes(pics + name, bytes));
            NewPicture p;
            p.taskId = 1;
            p.localName = name;
            p.localFolder = pics;
            p.mediaType = 5;
            p.fileSize = static_cast<int32_t>(bytes.size());
            p.SetUniqueString(UniqueOf(bytes));
            CThumbBmp t;
            t.m_image = kvtest::MakeColorPicture(30 + i, 20);
            ASSERT_TRUE(db.AddPicture(p, &t).has_value());
        }
        ASSERT_EQ(db.SetState(1, 2, PICSTATE_DELETED), 1);
        CThumbBmp again;
        again.m_image = kvtest::MakeColorPicture(50, 40);
        ASSERT_EQ(db.UpdateThumbnail(1, 3, again), 1);
        theSearchPictureList.Add(Records(db)[0]);
        theSearchPictureList.Add(Records(db)[2]);
    }
    void TearDown() override
    {
        theProjectReadOnly = false;
        theSearchPictureList.Clear();
    }

    // Runs a pass the way the main frame does.
    int Run(int which, FakeProgress& progress)
    {
        switch (which) {
        case 0: return db.OptimizeThumbnails(progress);
        case 1: return db.OptimizeData(progress, kv::KnownFolder(pics));
        default: return db.RebuildThumbnails(progress);
        }
    }

    int32_t ThumbLength(const std::string& file, int32_t offset)
    {
        return kv::GetI32(reinterpret_cast<const uint8_t*>(file.data()), static_cast<size_t>(offset));
    }

    kvtest::TempDir dir{"kv-maint"};
    kvtest::FakeCoreUi ui;
    CPictureDatabase db;
    std::string data, pics, list, thumbs;
};

TEST_F(MaintenanceTest, OptimizeThumbnailsKeepsOnlyThoseOfPicturesNotDeleted)
{
    const std::vector<PictureRecord> before = Records(db);
    ASSERT_EQ(before[0].thumbOffset, 11);
    ProgressLog log;
    FakeProgress progress(log, -1);
    ASSERT_EQ(db.OptimizeThumbnails(progress), Pass::PASS_DONE);
    EXPECT_EQ(log.total, 4);
    EXPECT_EQ(log.steps1, 3);
    EXPECT_EQ(log.steps0, 1);
    EXPECT_EQ(log.pumps, 20);
    EXPECT_FALSE(db.IsOpen());  // the caller opens the project again

    const std::string t = ReadFileBytes(thumbs);
    EXPECT_EQ(t.substr(0, 7), "TND0110");
    EXPECT_EQ(ThumbLength(t, 7), 2);  // the size of the search results
    ASSERT_EQ(db.Open(list), 1);
    const std::vector<PictureRecord> after = Records(db);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].thumbOffset, 11);  // the first picture ever stored keeps its thumbnail
    EXPECT_EQ(after[1].state, PICSTATE_DELETED);
    EXPECT_EQ(after[1].thumbOffset, 0);
    int64_t expected = 11;
    for (size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(after[i].thumbOffset, expected);
        expected += 4 + ThumbLength(t, after[i].thumbOffset);
        const auto thumb = db.LoadThumbnail(after[i]);
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->m_image.GetWidth(), i == 2 ? 50 : 31 + static_cast<int>(i));
    }
    EXPECT_EQ(static_cast<int64_t>(t.size()), expected);  // no dead space left
    EXPECT_FALSE(fs::exists(data + "KestInfo.bak"));
    EXPECT_FALSE(fs::exists(data + "Thumbnail.bak"));
}

TEST_F(MaintenanceTest, OptimizeDataDropsDeletedPicturesAndTheirFilesOnly)
{
    // Deleted records that name files the pass must not delete: one outside
    // the picture folder, one a link inside it.
    kvtest::TempDir outside{"kv-outside"};
    const std::string victim = outside.file("victim.jpg");
    ASSERT_TRUE(WriteFileBytes(victim, "keep me"));
    ASSERT_EQ(::symlink(victim.c_str(), (pics + "link.jpg").c_str()), 0);
    for (const auto& [folder, name] : {std::pair<std::string, std::string>{outside.path().string() + "/", "victim.jpg"},
                                       {pics, "link.jpg"}}) {
        NewPicture p;
        p.taskId = 1;
        p.localFolder = folder;
        p.localName = name;
        const auto added = db.AddPicture(p, nullptr);
        ASSERT_TRUE(added.has_value());
        ASSERT_EQ(db.SetState(1, added->pictureId, PICSTATE_DELETED), 1);
    }

    ProgressLog log;
    FakeProgress progress(log, -1);
    ASSERT_EQ(db.OptimizeData(progress, kv::KnownFolder(pics)), Pass::PASS_DONE);
    EXPECT_EQ(log.steps1, 3);
    EXPECT_EQ(log.steps0, 3);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "3 pictures and thumbnails saved.");

    EXPECT_FALSE(fs::exists(pics + "p2.jpg"));
    EXPECT_TRUE(fs::exists(pics + "p1.jpg"));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::is_symlink(pics + "link.jpg"));
    for (const char* work : {"KestInfo.tmp", "Thumbnail.tmp", "KestInfo.bak", "Thumbnail.bak"})
        EXPECT_FALSE(fs::exists(data + work)) << work;

    ASSERT_EQ(db.Open(list), 1);
    const std::vector<PictureRecord> after = Records(db);
    ASSERT_EQ(after.size(), 3u);
    for (const PictureRecord& r : after) {
        EXPECT_NE(r.state, PICSTATE_DELETED);
        EXPECT_NE(db.LoadThumbnail(r), nullptr);
    }
    EXPECT_EQ(after[0].thumbOffset, 11);
    EXPECT_EQ(db.GetLastPictureId(), 6);
}

// The file a deleted record names goes only when it is still that picture:
// a picture by its content (of the record's type where it keeps one), none
// of the project's own files whatever it holds, the same size and unique
// string (made over the size the download was told: the record's, or none
// for a file over 8 KB sent without a length), and no record kept names it
// exactly or names the same file. A record without a unique string or a
// size cannot tell its picture: its file goes on the other checks alone.
TEST_F(MaintenanceTest, OptimizeDataDeletesOnlyTheDeletedPicturesOwnFile)
{
    const std::string p2 = ReadFileBytes(pics + "p2.jpg");
    const auto size = [](const std::string& bytes) { return static_cast<int32_t>(bytes.size()); };
    // Another picture saved at the path after the deleted one was moved away.
    const std::string other = kvtest::EncodePicture(kvtest::MakeColorPicture(77, 55), kv::ImageFormatJpg);
    const std::string png = kvtest::EncodePicture(kvtest::MakeColorPicture(40, 30), kv::ImageFormatPng);
    const std::string avi = "RIFF" + std::string(4, '\x40') + "AVI LIST" + std::string(200, '\0');
    const std::string letter = "Dear Ann,\nthe pictures of the trip are in this folder.\n";
    // A picture of 20,000 bytes, and its unique string as a download makes
    // it when no length came: over size 0.
    std::string big = p2;
    while (big.size() < 20000)
        big += static_cast<char>('a' + big.size() % 26);
    big.resize(20000);
    std::string small = big.substr(0, 5000);
    CImageInfo info;
    const std::string bigWithoutLength = info.MakeUniqueString(0, big.data(), CImageInfo::kUniqueDataBytes);
    const std::string smallWithoutLength = info.MakeUniqueString(0, small.data(), small.size());
    struct Case {
        std::string name;
        std::string bytes;      // what stands at the path
        int32_t recordSize;     // the deleted record's size
        std::string recordUnique;
        bool liveRecordToo;     // a record kept names the same path
        bool deleted;
        std::string file = {};  // below the project's folder; else "pics/case<n>.jpg"
        int mediaType = MEDIA_NONE;  // the deleted record's
        // A record kept names the file under this spelling: a second link
        // to it (one file, two names, as on a disk that ignores case), or
        // with `ownFile` a file of its own.
        std::string keptSpelling = {};
        bool ownFile = false;
    };
    std::vector<Case> cases = {
        {"another picture", other, size(p2), UniqueOf(p2), false, false},
        {"same start, other size", p2 + "tail", size(p2), UniqueOf(p2), false, false},
        {"same size, other start", "X" + p2.substr(1), size(p2), UniqueOf(p2), false, false},
        {"the picture, but a live record names it", p2, size(p2), UniqueOf(p2), true, false},
        {"over 8 KB, made with its length", big, size(big), UniqueOf(big), false, true},
        {"over 8 KB, made without a length", big, size(big), bigWithoutLength, false, true},
        // A download decides on a file of 8 KB or less at its end, over
        // its size: a string made over 0 is not this file's.
        {"8 KB or less, a string made over 0", small, size(small), smallWithoutLength, false, false},
        {"over 8 KB without a length, another start", "X" + big.substr(1), size(big), bigWithoutLength, false,
         false},
        {"no unique string kept", p2, size(p2), "", false, true},
        {"no size kept", p2, 0, UniqueOf(p2), false, true},
        {"neither kept, another size", p2 + "tail", 0, "", false, true},
        {"neither kept, but a live record names it", p2, 0, "", true, false},
        {"a JPEG record, a JPEG", p2, size(p2), UniqueOf(p2), false, true, "", MEDIA_JPG},
        {"a PNG record without a unique string, a PNG", png, 0, "", false, true, "pics/t.png", MEDIA_PNG},
        {"a video the program saves", avi, 0, "", false, true, "pics/v.avi", MEDIA_AVI},
        {"a JPEG record, a PNG", png, 0, "", false, false, "pics/t2.jpg", MEDIA_JPG},
        {"a JPEG record telling the PNG that stands there", png, size(png), UniqueOf(png), false, false,
         "pics/t3.jpg", MEDIA_JPG},
        {"a letter", letter, 0, "", false, false, "pics/letter.txt"},
        {"a letter the record tells", letter, size(letter), UniqueOf(letter), false, false, "pics/letter2.txt"},
        {"a live record names it in other case", p2, 0, "", false, false, "pics/Pic.jpg", MEDIA_NONE, "pics/PIC.JPG"},
        // On a disk that keeps case the other spelling is another file.
        {"a live record names another file in other case", p2, 0, "", false, true, "pics/Two.jpg", MEDIA_NONE,
         "pics/two.jpg", true},
    };
    // The project's own files (in the data folder, beside the project file),
    // here holding a picture: never deleted, for a record that cannot tell
    // its picture and for one that tells this one. (The pass makes and
    // removes its own backups in the data folder.)
    for (const char* own :
         {"Cats.kvp", "Cats.kvp.x3Fq9Z", "Other.KVP", "Cats.kvp.damaged-3", "Cats.files/KestInfo.xml",
          "Cats.files/KestInfo.dat.damaged", "Cats.files/KestInfo.dat.damaged-2", "Cats.files/KestInfo.dat.Ab12Cd",
          "Cats.files/KestInfo.dat.damaged-work.Zz09aB", "Cats.files/Thumbnail.dat.damaged", "Cats.files/Project.log",
          "Cats.files/Project.log-journal", "Cats.files/Pause.m01", "Cats.files/Pause.m02",
          "Cats.files/Pause.m02.damaged", "Cats.files/Pause.m03", "Cats.files/kestsche.dat"}) {
        cases.push_back({std::string(own) + ", no unique string", p2, 0, "", false, false, own});
        cases.push_back({std::string(own) + ", the picture", p2, size(p2), UniqueOf(p2), false, false, own});
    }
    // Pictures whose names only look like the project's files: elsewhere than
    // where the program makes its files, names it never makes, or in other
    // letters on a disk that keeps case. They go as any deleted picture does.
    for (const char* lookAlike :
         {"pics/KestInfo.bak", "pics/Thumbnail.bak", "pics/PAUSE.M01", "pics/thumbnail.DAT", "pics/Other.KVP",
          "pics/Project.log", "pics/kestinfo.png", "pics/x.kvp.jpg", "Cats.files/KestInfo.dat.jpg",
          "Cats.files/kestinfo.png", "Cats.files/Thumbnail.dat.jpg", "Cats.files/project.log.jpg",
          "Cats.files/Project.log-journal.jpg", "Cats.files/Pause.m03.png", "Cats.files/pause.m01.jpg",
          "Cats.files/kestsche.dat.jpg", "Cats.files/pause.m01", "Cats.files/KestInfo.dat.damaged-x",
          "Cats.files/Cats.kvp", "Cats.kvp.jpg", "p.kvp.png", "KestInfo.xml"}) {
        cases.push_back({std::string(lookAlike) + ", no unique string", p2, 0, "", false, true, lookAlike});
        cases.push_back({std::string(lookAlike) + ", the picture", p2, size(p2), UniqueOf(p2), false, true, lookAlike});
    }
    // On a disk that ignores case the program's file is found under other
    // letters: there, a second name of the very file.
    {
        const std::string project = dir.path().string() + "/";
        const std::string own = project + "Cats.files/kestsche.dat.damaged";
        ASSERT_TRUE(WriteFileBytes(own, p2));
        ASSERT_EQ(::link(own.c_str(), (project + "Cats.files/KESTSCHE.DAT.Damaged").c_str()), 0);
        cases.push_back(
            {"a kept schedule in other letters", p2, 0, "", false, false, "Cats.files/KESTSCHE.DAT.Damaged"});
    }
    const std::string project = dir.path().string() + "/";
    std::vector<std::string> paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string path = project + (c.file.empty() ? "pics/case" + std::to_string(i) + ".jpg" : c.file);
        paths.push_back(path);
        if (!fs::exists(path)) {  // two rows of each own file name the same one
            ASSERT_TRUE(WriteFileBytes(path, c.bytes)) << c.name;
        }
        NewPicture p;
        p.taskId = 1;
        p.localFolder = kv::FolderOf(path);
        p.localName = path.substr(p.localFolder.size());
        p.fileSize = c.recordSize;
        p.mediaType = static_cast<uint8_t>(c.mediaType);
        if (!c.recordUnique.empty())
            p.SetUniqueString(c.recordUnique);
        const auto added = db.AddPicture(p, nullptr);
        ASSERT_TRUE(added.has_value());
        ASSERT_EQ(db.SetState(1, added->pictureId, PICSTATE_DELETED), 1);
        if (c.liveRecordToo || !c.keptSpelling.empty()) {
            NewPicture live = p;
            if (!c.keptSpelling.empty()) {
                const std::string spelled = project + c.keptSpelling;
                if (c.ownFile)
                    ASSERT_TRUE(WriteFileBytes(spelled, c.bytes));
                else
                    ASSERT_EQ(::link(path.c_str(), spelled.c_str()), 0);
                live.localName = spelled.substr(p.localFolder.size());
            }
            ASSERT_TRUE(db.AddPicture(live, nullptr).has_value());
        }
    }
    // A record with neither whose path is a folder: never removed.
    ASSERT_TRUE(kv::CreateDirs(pics + "folder.jpg"));
    NewPicture folder;
    folder.taskId = 1;
    folder.localFolder = pics;
    folder.localName = "folder.jpg";
    const auto added = db.AddPicture(folder, nullptr);
    ASSERT_TRUE(added.has_value());
    ASSERT_EQ(db.SetState(1, added->pictureId, PICSTATE_DELETED), 1);
    // Records that cannot tell their picture name the live database files.
    for (const std::string& live : {list, thumbs}) {
        NewPicture p;
        p.taskId = 1;
        p.localFolder = data;
        p.localName = live.substr(data.size());
        const auto own = db.AddPicture(p, nullptr);
        ASSERT_TRUE(own.has_value());
        ASSERT_EQ(db.SetState(1, own->pictureId, PICSTATE_DELETED), 1);
    }
    size_t keptRecords = 0;
    for (const PictureRecord& r : Records(db))
        keptRecords += r.IsDeleted() ? 0 : 1;

    // The picture folder is the project's own folder, where the project file is.
    ProgressLog log;
    FakeProgress progress(log, -1);
    ASSERT_EQ(db.OptimizeData(progress, kv::KnownFolder(project)), Pass::PASS_DONE);
    EXPECT_FALSE(fs::exists(pics + "p2.jpg"));  // the deleted picture's own file
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].deleted)
            EXPECT_FALSE(fs::exists(paths[i])) << cases[i].name;
        else
            EXPECT_TRUE(ReadFileBytes(paths[i]) == cases[i].bytes) << cases[i].name;
    }
    EXPECT_TRUE(fs::is_directory(pics + "folder.jpg"));
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_EQ(Records(db).size(), keptRecords);
    EXPECT_NE(db.LoadThumbnail(Records(db)[0]), nullptr);
}

// The file checked is the file deleted, in the folders the project opened:
// while another process swaps a folder with a link to a folder outside,
// again and again, a deleted picture's file is taken from the real folder or
// not at all, and a file outside (the same picture at the same place below
// the link) is never deleted. The folder swapped is a subfolder of the
// picture folder, the picture folder itself, or the data folder that holds
// the picture folder. Without the swapping the deleted picture goes.
TEST_F(MaintenanceTest, OptimizeDataNeverDeletesThroughAFolderSwappedForALink)
{
    const std::string outside = dir.file("outside") + "/";
    ASSERT_TRUE(kv::CreateDirs(outside + "Pictures"));
    ASSERT_TRUE(kv::CreateDirs(pics + "sub"));
    ASSERT_TRUE(kv::CreateDirs(data + "Pictures"));
    const std::string bytes = kvtest::EncodePicture(kvtest::MakeColorPicture(64, 48), kv::ImageFormatJpg);
    const struct {
        const char* what;
        std::string swapped;  // the folder swapped with `link`, a link to `outside`
        std::string link;
        std::string pictureFolder;
        std::string file;     // the deleted picture's
        std::string twin;     // the same picture outside, where `file` leads through the link
    } cases[] = {
        {"a subfolder", pics + "sub", pics + "lnk", pics, pics + "sub/x.jpg", outside + "x.jpg"},
        {"the picture folder", dir.file("pics"), dir.file("pics-lnk"), pics, pics + "x.jpg", outside + "x.jpg"},
        {"the data folder", dir.file("Cats.files"), dir.file("Cats-lnk"), data + "Pictures/", data + "Pictures/x.jpg",
         outside + "Pictures/x.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::symlink(outside.c_str(), c.link.c_str()), 0);
        const auto swapOnce = [&] {
            return ::renameat2(AT_FDCWD, c.swapped.c_str(), AT_FDCWD, c.link.c_str(), RENAME_EXCHANGE) == 0;
        };
        const auto swappedIsTheFolder = [&] {
            struct stat st {};
            return ::lstat(c.swapped.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        };
        if (!swapOnce())
            GTEST_SKIP() << "this file system cannot exchange two names";
        ASSERT_TRUE(swapOnce());
        // The project opened its picture folder before any swapping.
        const kv::KnownFolder opened(c.pictureFolder);

        int swaps = 0;
        // A database (made anew: a swapped data folder may have scattered
        // its files) with one deleted record of the file, optimised while
        // the swapping runs.
        const auto pass = [&](bool swap) {
            EXPECT_EQ(db.Create(list), 1);
            EXPECT_TRUE(WriteFileBytes(c.file, bytes));
            if (!fs::exists(c.twin)) {
                EXPECT_TRUE(WriteFileBytes(c.twin, bytes));
            }
            NewPicture p;
            p.taskId = 1;
            p.localFolder = kv::FolderOf(c.file);
            p.localName = "x.jpg";
            p.mediaType = MEDIA_JPG;
            p.fileSize = static_cast<int32_t>(bytes.size());
            p.SetUniqueString(UniqueOf(bytes));
            const auto added = db.AddPicture(p, nullptr);
            EXPECT_TRUE(added.has_value());
            EXPECT_EQ(db.SetState(1, added->pictureId, PICSTATE_DELETED), 1);
            ProgressLog log;
            FakeProgress progress(log, -1);
            std::atomic<bool> stop{false};
            std::atomic<bool> ended{false};
            std::atomic<int> passSwaps{0};
            std::thread swapper([&] {
                while (swap && !stop && swapOnce())
                    ++passSwaps;
                ended = true;
            });
            while (passSwaps == 0 && !ended)
                std::this_thread::yield();  // the swapping has begun
            const int result = db.OptimizeData(progress, opened);
            stop = true;
            swapper.join();
            swaps += passSwaps;
            if (!swappedIsTheFolder()) {
                EXPECT_TRUE(swapOnce());
            }
            return result;
        };
        constexpr int kPasses = 300;
        int outsideDeleted = 0;
        for (int i = 0; i < kPasses; ++i) {
            pass(true);
            outsideDeleted += fs::exists(c.twin) ? 0 : 1;
        }
        EXPECT_GT(swaps, 0) << "no swap happened while the passes ran";
        EXPECT_EQ(outsideDeleted, 0) << "the file outside was deleted in " << outsideDeleted << " of " << kPasses
                                     << " passes";
        RecordProperty(std::string(c.what) + " swaps", swaps);
        RecordProperty(std::string(c.what) + " outsideDeleted", outsideDeleted);

        EXPECT_EQ(pass(false), Pass::PASS_DONE);
        EXPECT_FALSE(fs::exists(c.file));
        EXPECT_TRUE(fs::exists(c.twin));
        ASSERT_EQ(::unlink(c.link.c_str()), 0);
    }
}

// Every way a user lays out a project's folders keeps Optimize deleting what
// the user deleted, in the picture folder the project opened: the picture
// folder in the data folder, the project's own folder, a link to a folder
// elsewhere, a folder under a home that is a link, a path through "x/../",
// a folder set in the properties while the project is open. A site folder
// inside it that is a link (moved to another disk) keeps its deleted
// picture's file; a picture folder put in place of the one opened has
// nothing deleted.
TEST(MaintenanceLayouts, OptimizeDataDeletesTheDeletedPicturesInEveryHonestLayout)
{
    kvtest::FakeCoreUi ui;
    theProjectReadOnly = false;
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(64, 48), kv::ImageFormatJpg);
    const struct {
        const char* what;
        const char* project;   // the project file, below the test's folder
        const char* pictures;  // the picture folder as the project names it
        const char* link;      // a link made first (to `target`), if any
        const char* target;
        const char* setWhileOpen = nullptr;  // the picture folder set after the opening
        bool replacedAfterOpening = false;
    } layouts[] = {
        {"in the data folder", "p/Cats.kvp", "p/Cats.files/Pictures/", nullptr, nullptr},
        {"the project's folder", "p/Cats.kvp", "p/", nullptr, nullptr},
        {"through a link", "p/Cats.kvp", "p/linked/", "p/linked", "disk/pics"},
        {"under a linked home", "home/p/Cats.kvp", "home/Pictures/", "home", "realhome"},
        {"through x/../", "p/Cats.kvp", "p/x/../pics/", "p/x", nullptr},
        {"set while open", "p/Cats.kvp", "p/first/", nullptr, nullptr, "p/later/"},
        {"replaced after the opening", "p/Cats.kvp", "p/pics/", nullptr, nullptr, nullptr, true},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        kvtest::TempDir dir{"kv-layout"};
        const std::string root = dir.path().string() + "/";
        if (layout.link && layout.target) {
            ASSERT_TRUE(kv::CreateDirs(root + layout.target));
            ASSERT_TRUE(kv::CreateDirs(kv::FolderOf(root + layout.link)));
            ASSERT_EQ(::symlink((root + layout.target).c_str(), (root + layout.link).c_str()), 0);
        } else if (layout.link) {
            ASSERT_TRUE(kv::CreateDirs(root + layout.link));
        }
        ASSERT_TRUE(kv::CreateDirs(kv::FolderOf(root + layout.project)));
        const std::string projectPath = root + layout.project;
        CProject project;
        project.SetTitle("Cats");
        project.SetPictureFolder(root + layout.pictures);
        TaskRecord defaults;
        defaults.name = "Cats";
        ASSERT_EQ(project.AddTask(defaults), 0);
        ASSERT_EQ(project.Create(projectPath), 1);
        ASSERT_EQ(project.Save(), 1);
        project.Reset();
        ASSERT_EQ(project.Open(projectPath), 1);
        if (layout.setWhileOpen)
            project.SetPictureFolder(root + layout.setWhileOpen);
        const std::string pictures = project.GetPictureFolder();
        ASSERT_TRUE(fs::is_directory(pictures));

        // A site folder moved to another disk, a link in its place.
        ASSERT_TRUE(kv::CreateDirs(root + "disk2/moved"));
        ASSERT_EQ(::symlink((root + "disk2/moved").c_str(), (pictures + "moved").c_str()), 0);
        CPictureDatabase& db = project.GetPictureDatabase();
        const auto add = [&](const std::string& name, bool deleted) {
            const std::string path = pictures + name;
            ASSERT_TRUE(WriteFileBytes(path, jpeg));
            NewPicture p;
            p.localFolder = kv::FolderOf(path);
            p.localName = path.substr(p.localFolder.size());
            p.mediaType = MEDIA_JPG;
            p.fileSize = static_cast<int32_t>(jpeg.size());
            p.SetUniqueString(UniqueOf(jpeg));
            const auto added = db.AddPicture(p, nullptr);
            ASSERT_TRUE(added.has_value());
            if (deleted) {
                ASSERT_EQ(db.SetState(0, added->pictureId, PICSTATE_DELETED), 1);
            }
        };
        ASSERT_TRUE(kv::CreateDirs(pictures + "site"));
        add("site/keep.jpg", false);
        add("site/gone.jpg", true);
        add("top.jpg", true);
        add("moved/away.jpg", true);
        if (layout.replacedAfterOpening) {
            // The folder opened moved away, another with the same files in its place.
            const std::string folder = pictures.substr(0, pictures.size() - 1);
            ASSERT_EQ(::rename(folder.c_str(), (folder + "-old").c_str()), 0);
            fs::copy(folder + "-old", folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }

        ProgressLog log;
        FakeProgress progress(log, -1);
        ASSERT_EQ(db.OptimizeData(progress, project.OpenedPictureFolder()), Pass::PASS_DONE);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back(), "1 pictures and thumbnails saved.");
        EXPECT_TRUE(fs::exists(pictures + "site/keep.jpg"));
        EXPECT_EQ(fs::exists(pictures + "site/gone.jpg"), layout.replacedAfterOpening);
        EXPECT_EQ(fs::exists(pictures + "top.jpg"), layout.replacedAfterOpening);
        EXPECT_TRUE(fs::exists(root + "disk2/moved/away.jpg"));
        project.Reset();
    }
}

TEST_F(MaintenanceTest, RebuildMakesThumbnailsFromThePictureFiles)
{
    ASSERT_EQ(::unlink((pics + "p4.jpg").c_str()), 0);
    ProgressLog log;
    FakeProgress progress(log, -1);
    ASSERT_EQ(db.RebuildThumbnails(progress), Pass::PASS_DONE);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "2 Thumbnails rebuilded!");
    EXPECT_EQ(log.steps1, 3);
    EXPECT_EQ(log.steps0, 1);

    ASSERT_EQ(db.Open(list), 1);
    const std::vector<PictureRecord> after = Records(db);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].thumbOffset, 11);
    EXPECT_EQ(after[1].thumbOffset, 0);  // deleted
    EXPECT_EQ(after[3].thumbOffset, 0);  // its file is missing
    for (size_t i : {0u, 2u}) {
        const auto thumb = db.LoadThumbnail(after[i]);
        ASSERT_NE(thumb, nullptr);
        // Fitted into a box 10 pixels smaller than the thumbnail size.
        EXPECT_EQ(thumb->m_image.GetWidth(), 90);
        EXPECT_LE(thumb->m_image.GetHeight(), 80);
    }
}

TEST_F(MaintenanceTest, CancelLeavesTheDatabaseAsItWas)
{
    const std::string listBefore = ReadFileBytes(list);
    const std::string thumbsBefore = ReadFileBytes(thumbs);
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        ProgressLog log;
        FakeProgress progress(log, 2);
        EXPECT_EQ(Run(which, progress), Pass::PASS_CANCELLED);
        EXPECT_EQ(log.steps0 + log.steps1, 2);
        EXPECT_TRUE(db.IsOpen());
        EXPECT_EQ(ReadFileBytes(list), listBefore);
        EXPECT_EQ(ReadFileBytes(thumbs), thumbsBefore);
        EXPECT_TRUE(fs::exists(pics + "p2.jpg"));
        // Only the data pass clears its work files away.
        EXPECT_EQ(fs::exists(data + "KestInfo.tmp"), which != 1);
        EXPECT_EQ(Records(db).size(), 4u);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MaintenanceTest, FailingSwapRestoresTheOldFiles)
{
    const std::string listBefore = ReadFileBytes(list);
    const std::string thumbsBefore = ReadFileBytes(thumbs);
    const std::vector<PictureRecord> recordsBefore = Records(db);
    // The work file vanishes before the swap: the first rename (thumbnails)
    // or the second (list) fails.
    for (const char* lost : {"KestInfo.tmp", "Thumbnail.tmp"}) {
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(std::string(lost) + " " + std::to_string(which));
            ProgressLog log;
            FakeProgress progress(log, -1);
            progress.onStep = [&](int steps) {
                if (steps == 4)
                    ::unlink((data + lost).c_str());
            };
            EXPECT_EQ(Run(which, progress), Pass::PASS_FAILED);
            EXPECT_EQ(ReadFileBytes(list), listBefore);
            EXPECT_EQ(ReadFileBytes(thumbs), thumbsBefore);
            EXPECT_TRUE(fs::exists(pics + "p2.jpg"));
            EXPECT_FALSE(fs::exists(data + "KestInfo.bak"));
            EXPECT_FALSE(fs::exists(data + "Thumbnail.bak"));
            // The database is open again on its old files.
            ASSERT_TRUE(db.IsOpen());
            const std::vector<PictureRecord> now = Records(db);
            ASSERT_EQ(now.size(), recordsBefore.size());
            for (size_t i = 0; i < now.size(); ++i)
                EXPECT_EQ(now[i].thumbOffset, recordsBefore[i].thumbOffset);
            EXPECT_NE(db.LoadThumbnail(now[2]), nullptr);
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MaintenanceTest, ReadOnlyProjectRunsNoPass)
{
    theProjectReadOnly = true;
    const std::string listBefore = ReadFileBytes(list);
    for (int which = 0; which < 3; ++which) {
        ProgressLog log;
        FakeProgress progress(log, -1);
        EXPECT_EQ(Run(which, progress), Pass::PASS_READ_ONLY);
        EXPECT_EQ(log.total, -1);
    }
    EXPECT_EQ(ReadFileBytes(list), listBefore);
    EXPECT_FALSE(fs::exists(data + "KestInfo.tmp"));
}

} // namespace
