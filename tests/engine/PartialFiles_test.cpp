// The partial pictures a Pause leaves: deleted when nothing will continue
// them, each only while it is still the partial picture the list names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "core/ImageInfo.h"
#include "core/PictureList.h"
#include "core/RecordedFiles.h"
#include "engine/PartialFiles.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "platform/image/ImageFormat.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

namespace fs = std::filesystem;

uint64_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

// How a list is written by hand: the fields given here replace the
// entries' own, to write damaged lists too.
struct ListForm {
    std::string magic = "KVPARTS3";  // "KVPARTS2": no validator fields
    std::optional<int32_t> count = {};
    std::optional<int32_t> nameLength = {};
    std::optional<int32_t> validatorLength = {};
};

class PartialFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture = kvtest::EncodePicture(kvtest::MakeColorPicture(200, 150), kv::ImageFormatBmp);
        ASSERT_GT(picture.size(), 40000u);
        folder = dir.file("Pictures") + "/";
        ASSERT_TRUE(kv::CreateDirs(folder));
    }
    void TearDown() override { thePartialFiles.Clear(); }

    // The first `cut` bytes of `bytes` at `path`, kept as a Pause keeps them:
    // known by the unique string made over the whole length.
    CPartialFiles::Entry Keep(const std::string& path, const std::string& bytes, size_t cut)
    {
        kv::CreateDirs(kv::FolderOf(path));
        EXPECT_TRUE(kvtest::WriteFileBytes(path, bytes.substr(0, cut)));
        CImageInfo info;
        const auto size = static_cast<int32_t>(bytes.size());
        return {path, info.MakeUniqueString(size, bytes.data(), bytes.size()), size};
    }
    // Lists each entry as kept by a Pause, or as given up on where it says
    // so, and deletes what is left.
    int DeleteLeft(const std::vector<CPartialFiles::Entry>& entries, const std::string& recorded = {})
    {
        thePartialFiles.Clear();
        for (const auto& e : entries) {
            if (e.gaveUp)
                thePartialFiles.GaveUp(e.path, e.uniqueString, e.size);
            else
                thePartialFiles.Kept(e.path, e.uniqueString, e.size);
        }
        return thePartialFiles.DeleteLeft(
            kv::KnownFolder(folder), [&](const std::string& path, const struct stat&) { return path == recorded; });
    }

    // A list's bytes written by hand, field by field as the header describes
    // them.
    std::string ListBytes(const std::vector<CPartialFiles::Entry>& entries, const ListForm& form = {}) const
    {
        kv::LeWriter w;
        w.Bytes(form.magic.data(), form.magic.size());
        w.I32(form.count.value_or(int32_t(entries.size())));
        for (const auto& e : entries) {
            const std::string name = e.path.substr(folder.size());
            w.I32(e.size);
            w.Bytes(e.uniqueString.data(), e.uniqueString.size());
            for (int64_t field : {e.length, int64_t(e.device), int64_t(e.inode), e.modified, e.changed})
                w.I64(field);
            w.I32(form.nameLength.value_or(int32_t(name.size())));
            w.Bytes(name.data(), name.size());
            if (form.magic != "KVPARTS2") {
                w.I32(form.validatorLength.value_or(int32_t(e.validator.size())));
                w.Bytes(e.validator.data(), e.validator.size());
            }
        }
        return std::string(reinterpret_cast<const char*>(w.bytes().data()), w.size());
    }

    kvtest::TempDir dir{"kv-partial"};
    std::string folder;
    std::string picture;
};

TEST_F(PartialFilesTest, APartialPictureNothingContinuesIsDeletedAndARecordedOneStays)
{
    const auto cut = Keep(folder + "a/cut.bmp", picture, 20000);
    const auto done = Keep(folder + "done.bmp", picture, 30000);
    thePartialFiles.Kept(done.path, done.uniqueString, done.size);
    thePartialFiles.Recorded(done.path);  // continued to its end and recorded
    EXPECT_EQ(DeleteLeft({cut}), 1);
    EXPECT_FALSE(fs::exists(cut.path));
    EXPECT_TRUE(fs::exists(done.path));
    EXPECT_TRUE(thePartialFiles.Entries().empty());
}

// Every listed file that is not, or no longer, the partial picture it was
// kept as stays where it is.
TEST_F(PartialFilesTest, OnlyWhatIsStillThePartialPictureIsDeleted)
{
    const std::string outside = dir.file("Elsewhere") + "/";
    ASSERT_TRUE(kv::CreateDirs(outside));
    const std::string text = "Dear reader,\n" + std::string(20000, 'x');

    struct Case {
        const char* name;
        CPartialFiles::Entry entry;
        std::string check;  // the file that must stay
        std::string recorded;
    };
    std::vector<Case> cases;
    {
        auto e = Keep(folder + "whole.bmp", picture, picture.size());
        cases.push_back({"a whole picture", e, e.path, {}});
    }
    {
        auto e = Keep(folder + "named.bmp", picture, 20000);
        cases.push_back({"a file a record names", e, e.path, e.path});
    }
    {
        auto e = Keep(folder + "other.bmp", picture, 20000);
        std::string changed = picture.substr(0, 20000);
        changed[100] ^= 0x55;
        kvtest::WriteFileBytes(e.path, changed);
        cases.push_back({"other bytes under the name", e, e.path, {}});
    }
    {
        // Its unique string is its own, but it is no picture.
        auto e = Keep(folder + "letter.txt", text + text, text.size());
        cases.push_back({"no picture", e, e.path, {}});
    }
    {
        auto target = Keep(outside + "target.bmp", picture, 20000);
        auto e = target;
        e.path = folder + "link.bmp";
        ::symlink(target.path.c_str(), e.path.c_str());
        cases.push_back({"a link", e, target.path, {}});
    }
    {
        auto e = Keep(outside + "far.bmp", picture, 20000);
        cases.push_back({"outside the picture folder", e, e.path, {}});
    }
    {
        auto e = Keep(outside + "up.bmp", picture, 20000);
        e.path = folder + "../Elsewhere/up.bmp";
        cases.push_back({"a way out by ..", e, outside + "up.bmp", {}});
    }
    {
        auto e = Keep(outside + "sub/in.bmp", picture, 20000);
        ::symlink((outside + "sub").c_str(), (folder + "sub").c_str());
        e.path = folder + "sub/in.bmp";
        cases.push_back({"a folder that links out", e, outside + "sub/in.bmp", {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeleteLeft({c.entry}, c.recorded), 0);
        EXPECT_TRUE(fs::exists(c.check));
    }
}

// The list goes with the pause files, relative to the picture folder; a
// list that breaks its bounds is read as none.
TEST_F(PartialFilesTest, TheListIsSavedWithThePauseFilesAndADamagedOneNamesNothing)
{
    const auto cut = Keep(folder + "a/cut.bmp", picture, 20000);
    const auto elsewhere = Keep(dir.file("far.bmp"), picture, 20000);
    thePartialFiles.Kept(cut.path, cut.uniqueString, cut.size);
    thePartialFiles.Kept(elsewhere.path, elsewhere.uniqueString, elsewhere.size);
    const std::string list = dir.file("Pause.m03");
    ASSERT_TRUE(thePartialFiles.Save(list, folder));
    thePartialFiles.Clear();
    thePartialFiles.Load(list, folder);
    const auto loaded = thePartialFiles.Entries();
    ASSERT_EQ(loaded.size(), 1u);  // only what lies in the picture folder
    EXPECT_EQ(loaded[0].path, cut.path);
    EXPECT_EQ(loaded[0].uniqueString, cut.uniqueString);
    EXPECT_EQ(loaded[0].size, cut.size);
    EXPECT_EQ(loaded[0].length, 20000);
    EXPECT_EQ(loaded[0].inode, InodeOf(cut.path));

    const std::string good = kvtest::ReadFileBytes(list);
    ASSERT_EQ(ListBytes(loaded), good);
    const auto named = [&](const std::string& name) {
        auto e = loaded[0];
        e.path = folder + name;
        return std::vector{e};
    };
    auto validated = loaded[0];
    validated.validator = std::string(CPartialFiles::kMaxValidator + 1, 'v');
    const std::pair<const char*, std::string> damaged[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"another first word", "KVPARTS4" + good.substr(8)},
        {"the form before's first word", "KVPARTS2" + good.substr(8)},
        {"bytes after the last", good + "x"},
        {"a count past the records", ListBytes(loaded, {.count = 2})},
        {"a negative count", ListBytes(loaded, {.count = -1})},
        {"a name length past the file", ListBytes(loaded, {.nameLength = 900})},
        {"a name out by ..", ListBytes(named("../far.bmp"))},
        {"an absolute name", ListBytes(named("/etc/passwd"))},
        {"a validator length past the file", ListBytes(loaded, {.validatorLength = 40})},
        {"a negative validator length", ListBytes(loaded, {.validatorLength = -1})},
        {"a validator past its bound", ListBytes({validated})},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(kvtest::WriteFileBytes(list, bytes));
        thePartialFiles.Kept(cut.path, cut.uniqueString, cut.size);
        thePartialFiles.Load(list, folder);
        EXPECT_TRUE(thePartialFiles.Entries().empty());
    }
    // An empty list leaves no file.
    thePartialFiles.Clear();
    ASSERT_TRUE(thePartialFiles.Save(list, folder));
    EXPECT_FALSE(fs::exists(list));
}

// Each part keeps its first answer's validator, for the If-Range of the
// request that continues it: exactly as received, or none where it is too
// long or would break the request header. A list of the form before, which
// had no validators, still reads, with none.
TEST_F(PartialFilesTest, EachPartKeepsItsValidatorAndTheFormBeforeStillReads)
{
    const struct {
        const char* name;
        std::string given;
        bool keptAsGiven;
    } cases[] = {
        {"none", "", true},
        {"a strong ETag", "\"5e1f-61a2b\"", true},
        {"a weak ETag", "W/\"x\"", true},
        {"a Last-Modified", "Tue, 15 Nov 1994 12:45:26 GMT", true},
        {"at the bound", std::string(CPartialFiles::kMaxValidator, 'e'), true},
        {"past the bound", std::string(CPartialFiles::kMaxValidator + 1, 'e'), false},
        {"a CR LF", "\"a\"\r\nCookie: x", false},
        {"a lone LF", "\"a\"\nX", false},
        {"a NUL", std::string("\"a\0b\"", 5), false},
    };
    const auto pathOf = [&](size_t i) { return folder + "v" + std::to_string(i) + ".bmp"; };
    thePartialFiles.Clear();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto e = Keep(pathOf(i), picture, 20000);
        thePartialFiles.Kept(e.path, e.uniqueString, e.size, cases[i].given);
    }
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const auto e = thePartialFiles.Find(pathOf(i));
            ASSERT_TRUE(e.has_value());
            EXPECT_EQ(e->validator, cases[i].keptAsGiven ? cases[i].given : "");
        }
    };
    check("as kept");
    const std::string list = dir.file("Pause.m03");
    ASSERT_TRUE(thePartialFiles.Save(list, folder));
    thePartialFiles.Clear();
    thePartialFiles.Load(list, folder);
    check("read back");
    const auto entries = thePartialFiles.Entries();
    ASSERT_EQ(entries.size(), std::size(cases));

    // A list edited to carry a header break in a validator reads it as none.
    auto edited = entries;
    edited[1].validator = "\"a\"\r\nCookie: x";
    ASSERT_TRUE(kvtest::WriteFileBytes(list, ListBytes(edited)));
    thePartialFiles.Load(list, folder);
    ASSERT_EQ(thePartialFiles.Entries().size(), entries.size());
    EXPECT_EQ(thePartialFiles.Entries()[1].validator, "");

    // The form before: the same files, no validators, deleted as before.
    const auto identity = [](const CPartialFiles::Entry& e) {
        return std::tuple(e.path, e.uniqueString, e.size, e.device, e.inode, e.length, e.modified, e.changed);
    };
    ASSERT_TRUE(kvtest::WriteFileBytes(list, ListBytes(entries, {.magic = "KVPARTS2"})));
    thePartialFiles.Load(list, folder);
    const auto older = thePartialFiles.Entries();
    ASSERT_EQ(older.size(), entries.size());
    for (size_t i = 0; i < older.size(); ++i) {
        EXPECT_EQ(identity(older[i]), identity(entries[i]));
        EXPECT_EQ(older[i].validator, "");
    }
    EXPECT_EQ(thePartialFiles.DeleteLeft(kv::KnownFolder(folder), {}), int(std::size(cases)));
}

// The list says which file the Pause left, or which part the run gave up on;
// a file that is no longer exactly that one stays, whatever its bytes.
TEST_F(PartialFilesTest, AFileChangedSinceThePauseStays)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& bytes)> change;
        bool deleted;
    };
    const Case cases[] = {
        {"untouched", [](const std::string&, const std::string&) {}, true},
        {"the same bytes in a new file",
         [](const std::string& path, const std::string& bytes) {
             const std::string copy = path + ".new";
             kvtest::WriteFileBytes(copy, bytes);
             ::rename(copy.c_str(), path.c_str());
         },
         false},
        {"written again in place", [](const std::string& path, const std::string& bytes) {
             kvtest::WriteFileBytes(path, bytes);
         },
         false},
        {"grown, still short", [](const std::string& path, const std::string& bytes) {
             kvtest::WriteFileBytes(path, bytes + std::string(100, '\0'));
         },
         false},
        {"its time set back", [](const std::string& path, const std::string&) {
             const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        for (const bool gaveUp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gaveUp ? ", given up on" : ", kept by a Pause"));
            const auto e = Keep(folder + "cut.bmp", picture, 20000);
            // Written long ago: a write now gives it another time, however
            // coarse the file system's clock.
            const struct timespec written[2] = {{978307200, 0}, {978307200, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, e.path.c_str(), written, 0), 0);
            thePartialFiles.Clear();
            if (gaveUp)
                thePartialFiles.GaveUp(e.path, e.uniqueString, e.size);
            else
                thePartialFiles.Kept(e.path, e.uniqueString, e.size);  // the Pause
            c.change(e.path, picture.substr(0, 20000));
            EXPECT_EQ(thePartialFiles.DeleteLeft(kv::KnownFolder(folder), {}), c.deleted ? 1 : 0);
            EXPECT_EQ(fs::exists(e.path), !c.deleted);
        }
    }
}

// A list written by hand, or by the older form that could not say which
// file each entry was kept as, naming the user's whole pictures with no
// length: they stay. A partial picture a Pause listed still goes.
TEST_F(PartialFilesTest, AListThatCannotSayWhichFileItKeptDeletesNothing)
{
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(300, 200), kv::ImageFormatJpg);
    const std::string mine = folder + "mine.jpg";
    const std::string other = folder + "sub/other.jpg";
    ASSERT_TRUE(kv::CreateDirs(folder + "sub"));
    ASSERT_TRUE(kvtest::WriteFileBytes(mine, jpeg));
    ASSERT_TRUE(kvtest::WriteFileBytes(other, kvtest::EncodePicture(kvtest::MakeColorPicture(250, 180), kv::ImageFormatJpg)));
    CImageInfo info;
    auto unique = [&](const std::string& bytes) { return info.MakeUniqueString(0, bytes.data(), bytes.size()); };
    auto older = [&](kv::LeWriter& w, const std::string& path) {
        const std::string name = path.substr(folder.size());
        w.I32(0);
        w.Bytes(unique(kvtest::ReadFileBytes(path)).data(), CImageInfo::kUniqueStringLength);
        w.I32(int32_t(name.size()));
        w.Bytes(name.data(), name.size());
    };
    kv::LeWriter olderForm;
    olderForm.I32(2);
    older(olderForm, mine);
    older(olderForm, other);
    // The later forms, each entry's file unknown (all zero).
    std::vector<CPartialFiles::Entry> unknown;
    for (const std::string& path : {mine, other})
        unknown.push_back({path, unique(kvtest::ReadFileBytes(path)), 0});
    const std::string list = dir.file("Pause.m03");
    for (const std::string& bytes : {std::string(reinterpret_cast<const char*>(olderForm.bytes().data()), olderForm.size()),
                                     ListBytes(unknown, {.magic = "KVPARTS2"}), ListBytes(unknown)}) {
        ASSERT_TRUE(kvtest::WriteFileBytes(list, bytes));
        thePartialFiles.Load(list, folder);
        EXPECT_TRUE(thePartialFiles.Entries().empty());
        EXPECT_EQ(thePartialFiles.DeleteLeft(kv::KnownFolder(folder), {}), 0);
        EXPECT_TRUE(kvtest::ReadFileBytes(mine) == jpeg);
        EXPECT_TRUE(fs::exists(other));
    }

    // A picture the Pause cut short, sent with no length, saved and read
    // back with its list: nothing will continue it, it goes.
    const std::string cut = folder + "sub/cut.jpg";
    ASSERT_TRUE(kvtest::WriteFileBytes(cut, jpeg.substr(0, 12000)));
    thePartialFiles.Kept(cut, unique(jpeg), 0);
    ASSERT_TRUE(thePartialFiles.Save(list, folder));
    thePartialFiles.Clear();
    thePartialFiles.Load(list, folder);
    ASSERT_EQ(thePartialFiles.Entries().size(), 1u);
    EXPECT_EQ(thePartialFiles.DeleteLeft(kv::KnownFolder(folder), {}), 1);
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(other));
}

// A list whose entries carry each file's exact identity (the list is a file
// anyone with the folder can write) but claim a picture longer than the
// file: each file is judged by its own bytes and by the records too. The
// user's whole JPEG, another project's in a subfolder, one with bytes after
// its end, and a part that a record names by another path all stay; the
// partial picture a Pause left goes.
TEST_F(PartialFilesTest, AListClaimingALongerPictureDeletesNoWholeOrRecordedOne)
{
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeNoisyPicture(240, 180, 9), kv::ImageFormatJpg);
    ASSERT_GT(jpeg.size(), 12000u);
    const auto unique = [](const std::string& bytes, size_t size) {
        CImageInfo info;
        return info.MakeUniqueString(int32_t(size), bytes.data(), std::min(bytes.size(), CImageInfo::kUniqueDataBytes));
    };
    const struct {
        const char* name;
        std::string path;
        std::string bytes;
        size_t claimed;
        bool deleted;
    } cases[] = {
        {"the user's whole picture", folder + "mine.jpg", jpeg, jpeg.size() + 500, false},
        {"another project's picture", folder + "other/Pictures/a.jpg", jpeg, jpeg.size() + 500, false},
        {"a picture with bytes after its end", folder + "camera.jpg", jpeg + std::string(64, '\0'),
         jpeg.size() + 500, false},
        {"a part a record names", folder + "recorded.jpg", jpeg.substr(0, 12000), jpeg.size(), false},
        {"a part a Pause left", folder + "cut.jpg", jpeg.substr(0, 12000), jpeg.size(), true},
    };
    // The record names its file through a link to the picture folder.
    const std::string linked = dir.file("Linked");
    ASSERT_EQ(::symlink(folder.c_str(), linked.c_str()), 0);
    CPictureList list;
    PictureRecord record;
    record.localFolder = linked + "/";
    record.localName = "recorded.jpg";
    record.state = PICSTATE_DELETED;  // its file stays until the user optimises
    ASSERT_TRUE(list.Add(record));

    thePartialFiles.Clear();
    std::vector<std::string> listed;
    for (const auto& c : cases) {
        ASSERT_TRUE(kv::CreateDirs(kv::FolderOf(c.path)));
        ASSERT_TRUE(kvtest::WriteFileBytes(c.path, c.bytes));
        thePartialFiles.Kept(c.path, unique(c.bytes, c.claimed), int32_t(c.claimed));
        listed.push_back(c.path);
    }
    const std::string pauseList = dir.file("Pause.m03");
    ASSERT_TRUE(thePartialFiles.Save(pauseList, folder));
    thePartialFiles.Clear();
    thePartialFiles.Load(pauseList, folder);
    ASSERT_EQ(thePartialFiles.Entries().size(), std::size(cases));
    const RecordedFiles recorded(list, listed);
    EXPECT_EQ(thePartialFiles.DeleteLeft(kv::KnownFolder(folder),
                                         [&](const std::string& path, const struct stat& st) {
                                             return recorded.Names(path, st);
                                         }),
              1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(c.path), !c.deleted);
        if (!c.deleted) {
            EXPECT_TRUE(kvtest::ReadFileBytes(c.path) == c.bytes);
        }
    }
}

// A part this run gave up on goes whatever its bytes: a whole picture's, one
// its length calls whole, one that is no picture. The same bytes kept by a
// Pause stay. A part a record names, or one reached through a folder that
// links out, stays either way.
TEST_F(PartialFilesTest, APartGivenUpOnGoesWhateverItsBytes)
{
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(64, 48), kv::ImageFormatJpg);
    const std::string png = kvtest::EncodePicture(kvtest::MakeColorPicture(64, 48), kv::ImageFormatPng);
    const std::string text = "Dear reader,\n" + std::string(20000, 'x');
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    const std::string outside = dir.file("Elsewhere") + "/";
    ASSERT_TRUE(kv::CreateDirs(outside + "sub"));
    ASSERT_EQ(::symlink((outside + "sub").c_str(), (folder + "sub").c_str()), 0);
    const auto length = [](const std::string& bytes) { return int32_t(bytes.size()); };
    const struct {
        const char* what;
        std::string name;  // below the picture folder
        std::string bytes;
        int32_t size;      // the length the list gives
        bool recorded;
        bool givenUpGoes;
    } cases[] = {
        {"a whole JPEG of its length", "whole.jpg", jpeg, length(jpeg), false, true},
        {"a whole JPEG, a longer one claimed", "longer.jpg", jpeg, length(jpeg) + 500, false, true},
        {"a whole PNG, no length known", "whole.png", png, 0, false, true},
        {"no picture", "letter.txt", text, 0, false, true},
        {"a whole JPEG a record names", "named.jpg", jpeg, length(jpeg), true, false},
        {"through a folder that links out", "sub/far.jpg", jpeg, length(jpeg), false, false},
    };
    for (const auto& c : cases) {
        for (const bool gaveUp : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (gaveUp ? ", given up on" : ", kept by a Pause"));
            const std::string path = folder + c.name;
            ASSERT_TRUE(kvtest::WriteFileBytes(path, c.bytes));
            CPartialFiles::Entry e{path, CImageInfo().MakeUniqueString(c.size, c.bytes.data(), c.bytes.size()), c.size};
            e.gaveUp = gaveUp;
            const bool goes = gaveUp && c.givenUpGoes;
            EXPECT_EQ(DeleteLeft({e}, c.recorded ? path : std::string()), goes ? 1 : 0);
            EXPECT_EQ(fs::exists(path), !goes);
        }
    }
}

// The given-up mark lives in memory only: a list saved with a part given up
// on reads it back as any other, on the full checks (a whole picture stays).
// A Pause that keeps the part later clears the mark; a record drops the part.
TEST_F(PartialFilesTest, TheGivenUpMarkIsNeverSavedAndALaterPauseClearsIt)
{
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(64, 48), kv::ImageFormatJpg);
    const std::string path = folder + "whole.jpg";
    ASSERT_TRUE(kvtest::WriteFileBytes(path, jpeg));
    const auto size = int32_t(jpeg.size());
    const std::string unique = CImageInfo().MakeUniqueString(size, jpeg.data(), jpeg.size());
    const kv::KnownFolder opened(folder);

    thePartialFiles.Clear();
    thePartialFiles.GaveUp(path, unique, size, "\"e1\"");
    ASSERT_TRUE(thePartialFiles.Find(path).has_value());
    EXPECT_TRUE(thePartialFiles.Find(path)->gaveUp);
    const std::string list = dir.file("Pause.m03");
    ASSERT_TRUE(thePartialFiles.Save(list, folder));
    thePartialFiles.Clear();
    thePartialFiles.Load(list, folder);
    ASSERT_EQ(thePartialFiles.Entries().size(), 1u);
    EXPECT_FALSE(thePartialFiles.Entries()[0].gaveUp);
    EXPECT_EQ(thePartialFiles.Entries()[0].validator, "\"e1\"");
    EXPECT_EQ(thePartialFiles.DeleteLeft(opened, {}), 0);
    EXPECT_TRUE(fs::exists(path));

    thePartialFiles.GaveUp(path, unique, size);
    thePartialFiles.Kept(path, unique, size);
    ASSERT_TRUE(thePartialFiles.Find(path).has_value());
    EXPECT_FALSE(thePartialFiles.Find(path)->gaveUp);
    EXPECT_EQ(thePartialFiles.DeleteLeft(opened, {}), 0);
    EXPECT_TRUE(fs::exists(path));

    thePartialFiles.GaveUp(path, unique, size);
    thePartialFiles.Recorded(path);
    EXPECT_TRUE(thePartialFiles.Entries().empty());

    thePartialFiles.Kept(path, unique, size);
    thePartialFiles.GaveUp(path, unique, size);
    ASSERT_EQ(thePartialFiles.Entries().size(), 1u);
    EXPECT_EQ(thePartialFiles.DeleteLeft(opened, {}), 1);
    EXPECT_FALSE(fs::exists(path));
}

// Another process swaps a folder with a link to a folder outside, again and
// again, while the partial picture in it is checked and deleted: a
// subfolder of the picture folder, or the picture folder itself (the
// cleanup deletes only in the folder the project opened). The file outside
// is the partial picture under a second name (a hard link), so that nothing
// but the folder it is reached from tells them apart: that name is never
// deleted; the partial picture still goes whenever it is reached.
TEST_F(PartialFilesTest, AFolderSwappedForALinkOutsideNeverLosesTheFileOutside)
{
    const std::string outside = dir.file("Elsewhere") + "/";
    ASSERT_TRUE(kv::CreateDirs(outside));
    ASSERT_TRUE(kv::CreateDirs(folder + "sub"));
    const std::string bytes = picture.substr(0, 20000);
    CImageInfo info;
    const std::string unique = info.MakeUniqueString(int32_t(picture.size()), picture.data(), picture.size());
    // The project opened its picture folder before any swapping.
    const kv::KnownFolder opened(folder);
    const struct {
        const char* what;
        std::string swapped;  // the folder swapped with `link`
        std::string link;
        std::string partial;
    } cases[] = {
        {"a subfolder", folder + "sub", folder + "link", folder + "sub/x.bmp"},
        {"the picture folder", dir.file("Pictures"), dir.file("PicturesLink"), folder + "x.bmp"},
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

        const std::string outsideName = outside + "x.bmp";
        int outsideLost = 0;
        int partialDeleted = 0;
        int swaps = 0;
        constexpr int kPasses = 300;
        for (int pass = 0; pass < kPasses; ++pass) {
            ::unlink(outsideName.c_str());
            ASSERT_TRUE(kvtest::WriteFileBytes(c.partial, bytes));
            ASSERT_EQ(::link(c.partial.c_str(), outsideName.c_str()), 0);
            thePartialFiles.Clear();
            thePartialFiles.Kept(c.partial, unique, int32_t(picture.size()));
            std::atomic<bool> stop{false};
            std::atomic<bool> ended{false};
            std::atomic<int> passSwaps{0};
            std::thread swapper([&] {
                while (!stop && swapOnce())
                    ++passSwaps;
                ended = true;
            });
            while (passSwaps == 0 && !ended)
                std::this_thread::yield();  // the swapping has begun
            partialDeleted += thePartialFiles.DeleteLeft(opened, {});
            stop = true;
            swapper.join();
            swaps += passSwaps;
            if (!swappedIsTheFolder()) {
                ASSERT_TRUE(swapOnce());
            }
            outsideLost += fs::exists(outsideName) ? 0 : 1;
        }
        EXPECT_GT(swaps, 0) << "no swap happened while the partial pictures were deleted";
        EXPECT_EQ(outsideLost, 0) << "of " << kPasses << " passes";
        RecordProperty(std::string(c.what) + " swaps", swaps);
        RecordProperty(std::string(c.what) + " outsideLost", outsideLost);
        RecordProperty(std::string(c.what) + " partialDeleted", partialDeleted);

        // Nothing swapped: the partial picture goes, its name outside stays.
        ::unlink(outsideName.c_str());
        ASSERT_TRUE(kvtest::WriteFileBytes(c.partial, bytes));
        ASSERT_EQ(::link(c.partial.c_str(), outsideName.c_str()), 0);
        thePartialFiles.Kept(c.partial, unique, int32_t(picture.size()));
        EXPECT_EQ(thePartialFiles.DeleteLeft(opened, {}), 1);
        EXPECT_FALSE(fs::exists(c.partial));
        EXPECT_TRUE(fs::exists(outsideName));
        ASSERT_EQ(::unlink(c.link.c_str()), 0);
    }
}

} // namespace
