// The project file and project object: create, save and open round trips at
// the exact byte offsets, every older version upgraded, read-only opens, the
// password, the template and its sequence number.
#include "core/Project.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/ImageInfo.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using kvtest::FakeCoreUi;
using kvtest::ReadFileBytes;
using kvtest::TempDir;
using kvtest::WriteFileBytes;

// Lets the kv field readers take the bytes of a file read into a std::string, so every offset in
// the checks below is an offset into the file itself.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t I32At(const std::string& s, size_t off) { return kv::GetI32(U8(s), off); }
// Reads the text field of at most size bytes at off; the checks compare it with the bare text, so
// the unused rest of the slot is not part of the result.
std::string TextAt(const std::string& s, size_t off, size_t size) { return kv::GetText(U8(s), off, size); }

// --- Byte builders of the older files ----------------------------------------

void Put32(std::string& s, size_t off, int32_t v) { kv::PutI32(reinterpret_cast<uint8_t*>(s.data()), off, v); }
// Overwrites text.size() bytes in place and writes no terminator. The builders start from
// zero-filled buffers, so the zeros after the text end it, and the buffer keeps its length while
// off plus the text length fits.
void PutStr(std::string& s, size_t off, std::string_view text) { s.replace(off, text.size(), text); }

// Builds the 126-byte header of an older file. The fixed parts let the upgrade test compare them
// with what the rewritten file carries over.
std::string Head(const char* magic, int32_t lastId, int32_t c1 = 3500, int32_t c2 = 2254)
{
    std::string h(126, '\0');
    PutStr(h, 0, magic);
    Put32(h, 7, lastId);
    Put32(h, 11, c1);
    Put32(h, 15, c2);
    // Byte 19 is the password flag. '0' means no password, matching the '1' and '0' the password
    // test reads at this offset after WritePassword.
    h[19] = '0';
    PutStr(h, 51, "Header title");
    // The upgrade keeps the value at 114 as is, since bytes 7 to 117 are compared unchanged, while
    // a new project writes the current time there.
    Put32(h, 114, 1100000000);
    Put32(h, 118, 2);  // naming mode
    h[122] = 3;        // folder mode
    // These match what the round-trip test reads at 123 and 124 from a project made with
    // SetFileTimeFlag(true) and SetKeepDuplicates(true).
    h[123] = 1;
    h[124] = 1;
    return h;
}

// An older options block (2128 bytes) with a site password in plain text.
std::string OldOptions(int32_t profileId, std::string_view plainPassword = "")
{
    // As the upgrade checks read it back: profileId at 0, the plain password in the 32 bytes from
    // 38, the page include text at 70 and the depth at 2120 (read back as options.depth 4).
    std::string o(2128, '\0');
    Put32(o, 0, profileId);
    o[5] = 1;
    PutStr(o, 6, "account");
    PutStr(o, 38, plainPassword);
    PutStr(o, 70, "gallery");
    o[2118] = 1;
    o[2119] = 2;
    Put32(o, 2120, 4);
    o[2125] = 1;
    return o;
}

std::string OldRecord(size_t size, int32_t id, std::string_view name, std::string_view plainPassword = "")
{
    // An older task record of 3500 or 6060 bytes: id at 0, name at 4, start URL at 68 and the name
    // again at 1112. The 2128-byte options block at 1368 ends at 3496, the check-state byte.
    std::string r(size, '\0');
    Put32(r, 0, id);
    PutStr(r, 4, name);
    PutStr(r, 68, "http://example.com/" + std::string(name));
    PutStr(r, 1112, name);
    // The profile is 100 + id, so the "Cats" record (id 1) is expected back with profileId 101.
    r.replace(1368, 2128, OldOptions(100 + id, plainPassword));
    r[3496] = 1;  // check state
    // Only the 6060-byte record, used from version 2 on, has room for the login URL at 3497, so
    // versions 0 and 1 read back an empty loginUrl.
    if (size == 6060)
        PutStr(r, 3497, "http://example.com/login");
    return r;
}

// A project file of version 0 to 3, byte by byte.
std::string OldProjectFile(int version, const std::string& pictureFolder)
{
    // Indexed by version, so version must be 0 to 3.
    static const char* magics[] = {"KVF0110", "KVF0140", "KVF0145", "KVF0147"};
    // The last id is 2, the highest of the three records built below.
    std::string f = Head(magics[version], 2);
    // Only version 3 has the 511-byte template after the header, so lower versions open with an
    // empty template.
    if (version == 3) {
        std::string t(511, '\0');
        PutStr(t, 0, "PNAME+DIGIT(07)");
        f += t;
    }
    f += OldOptions(9);
    // Versions 1 to 3 add a 255-byte picture folder after the options. For version 1 the header is
    // 126 + 2128 + 255 = 2509 bytes, the number the damaged-file test cuts at.
    if (version >= 1) {
        std::string folder(255, '\0');
        PutStr(folder, 0, pictureFolder);
        f += folder;
    }
    // Versions 0 and 1 use 3500-byte records; versions 2 and 3 use 6060-byte ones.
    const size_t recordSize = version < 2 ? 3500 : 6060;
    f += OldRecord(recordSize, 0, "Default");
    f += OldRecord(recordSize, 1, "Cats", "plainpw");
    f += OldRecord(recordSize, 2, "Dogs");
    // 100 bytes are less than any record, so the open must still find exactly three tasks.
    f += std::string(100, 'x');  // a partial record at the end is dropped
    return f;
}

class ProjectTest : public ::testing::Test {
protected:
    // Each open sets the global theProjectReadOnly, and it outlives every CProject, so each test
    // starts with it cleared.
    void SetUp() override { theProjectReadOnly = false; }

    std::string ProjectPath(std::string_view name = "Cats.kvp") const { return dir.file(name); }

    // A new project with a default record and two tasks, created and saved.
    void MakeProject(CProject& p, const std::string& path)
    {
        // The title, modes, flags and template set here are what the round-trip test finds at
        // their header offsets.
        p.SetTitle("My Cats");
        p.SetNamingMode(3);
        p.SetFolderMode(2);
        p.SetFileTimeFlag(true);
        p.SetKeepDuplicates(true);
        p.SetTemplate("PNAME+\"_\"+DIGIT(0001)+EXT");
        p.SetPictureFolder(dir.file("pics") + "/");
        TaskRecord def;
        def.name = "My Cats";
        ASSERT_EQ(p.AddTask(def), 0);
        TaskRecord a;
        a.id = 1;
        a.name = "Cats";
        a.startUrl = "http://cats.example/";
        a.options.account = "alice";
        a.options.password = "secret";
        a.options.script = "return 1";
        ASSERT_EQ(p.AddTask(a), 1);
        TaskRecord b;
        // This record asks for id 1 like the one before, but AddTask gives out the next id itself,
        // so it comes back as 2; only the default record keeps 0.
        b.id = 1;
        b.name = "Dogs";
        b.startUrl = "http://dogs.example/";
        ASSERT_EQ(p.AddTask(b), 2);
        // Create writes the file and its data folder. The Save after it must leave the project
        // clean, which later IsDirty checks rely on.
        ASSERT_EQ(p.Create(path), 1);
        ASSERT_EQ(p.Save(), 1);
        ASSERT_FALSE(p.IsDirty());
    }

    TempDir dir{"kv-project"};
    FakeCoreUi ui;
};

TEST_F(ProjectTest, DataFolderIsThePathUpToItsExtension)
{
    // Only the last extension of the file name becomes ".files/". Dots in a folder name are left
    // alone, a name without an extension just gets the suffix, and "Cats.v2.kvp" loses only
    // ".kvp".
    EXPECT_EQ(CProject::DataFolderOf("/p/Cats.kvp"), "/p/Cats.files/");
    EXPECT_EQ(CProject::DataFolderOf("/p/a.b/Cats"), "/p/a.b/Cats.files/");
    EXPECT_EQ(CProject::DataFolderOf("/p/Cats.v2.kvp"), "/p/Cats.v2.files/");
}

TEST_F(ProjectTest, CreateSaveAndOpenRoundTripAtTheDocumentedOffsets)
{
    const std::string path = ProjectPath();
    // Taken before the create so the time written at 114 can be checked to fall within a minute
    // after it.
    const int32_t before = static_cast<int32_t>(std::time(nullptr));
    {
        CProject p;
        MakeProject(p, path);
        EXPECT_EQ(p.GetVersion(), 4);
    }
    const std::string f = ReadFileBytes(path);
    // The 7116-byte header is the 126 fixed bytes, the 511-byte template at 126, 6224 bytes of
    // header options at 637 and the 255-byte picture folder at 6861. One 10156-byte record per
    // task follows: 7116 + 3 * 10156 = 37584.
    ASSERT_EQ(f.size(), 7116u + 3 * 10156u);
    EXPECT_EQ(f.substr(0, 7), "KVF0160");
    EXPECT_EQ(I32At(f, 7), 2);
    // Create writes fixed bytes at 11 to 18. The save test shows later saves leave them alone, and
    // the damaged-file test shows a changed value at 11 is refused.
    EXPECT_EQ(f.substr(11, 8), std::string("\xAC\x0D\x00\x00\xCE\x08\x00\x00", 8));
    EXPECT_EQ(f[19], '\0');
    EXPECT_EQ(TextAt(f, 51, 63), "My Cats");
    EXPECT_GE(I32At(f, 114), before);
    EXPECT_LE(I32At(f, 114), before + 60);
    EXPECT_EQ(I32At(f, 118), 3);
    EXPECT_EQ(f.substr(122, 4), std::string("\x02\x01\x01\x00", 4));
    EXPECT_EQ(TextAt(f, 126, 511), "PNAME+\"_\"+DIGIT(0001)+EXT");
    EXPECT_EQ(f.substr(637, 6224), std::string(6224, '\0'));  // a new project's header options
    EXPECT_EQ(TextAt(f, 6861, 255), dir.file("pics") + "/");
    // Records start at 7116 with the id first; the default record is id 0, and its name starts 4
    // bytes further.
    EXPECT_EQ(I32At(f, 7116), 0);
    EXPECT_EQ(TextAt(f, 7116 + 4, 64), "My Cats");
    EXPECT_EQ(I32At(f, 7116 + 10156), 1);
    EXPECT_EQ(I32At(f, 7116 + 2 * 10156), 2);
    // The site password is never stored as it was typed.
    EXPECT_EQ(f.find("secret"), std::string::npos);
    // Create also makes the folder named by DataFolderOf, holding the picture list and thumbnail
    // files.
    EXPECT_TRUE(kv::FileExists(dir.file("Cats.files/KestInfo.dat")));
    EXPECT_TRUE(kv::FileExists(dir.file("Cats.files/Thumbnail.dat")));

    CProject q;
    // p went out of scope above, so nothing holds the file and this open is not read-only.
    ASSERT_EQ(q.Open(path), 1) << q.GetLastError();
    EXPECT_FALSE(theProjectReadOnly);
    EXPECT_FALSE(q.IsDirty());
    EXPECT_EQ(q.GetVersion(), 4);
    EXPECT_EQ(q.GetTitle(), "My Cats");
    EXPECT_EQ(q.GetNamingMode(), 3);
    EXPECT_EQ(q.GetFolderMode(), 2);
    EXPECT_TRUE(q.GetFileTimeFlag());
    EXPECT_TRUE(q.GetKeepDuplicates());
    EXPECT_EQ(q.GetTemplate(), "PNAME+\"_\"+DIGIT(0001)+EXT");
    EXPECT_EQ(q.GetPictureFolder(), dir.file("pics") + "/");
    EXPECT_EQ(q.GetTaskList().LastTaskId(), 2);
    ASSERT_EQ(q.GetTaskList().Tasks().size(), 3u);
    const TaskRecord* cats = q.FindTask(1);
    ASSERT_NE(cats, nullptr);
    EXPECT_EQ(cats->name, "Cats");
    // The password comes back as typed although the file does not hold it in plain text.
    EXPECT_EQ(cats->options.password, "secret");
    EXPECT_EQ(cats->options.script, "return 1");
    // Create, save and open showed no message, since the template parses.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(fs::is_directory(dir.file("pics")));
}

TEST_F(ProjectTest, SaveWritesOnlyWhenDirtyAndCutsTheFileAfterTheLastTask)
{
    const std::string path = ProjectPath();
    CProject p;
    MakeProject(p, path);
    const std::string first = ReadFileBytes(path);
    // A save replaces the file (see the lock test), so an unchanged inode shows that a clean Save
    // wrote nothing.
    struct stat st1 {};
    ::stat(path.c_str(), &st1);

    EXPECT_EQ(p.Save(), 1);  // nothing to save: the file is not touched
    struct stat st2 {};
    ::stat(path.c_str(), &st2);
    EXPECT_EQ(st1.st_ino, st2.st_ino);

    // Header bytes 11-117 are create's and the password writer's only.
    p.SetTitle("Renamed");
    EXPECT_EQ(p.DeleteTask(1), 1);
    ASSERT_EQ(p.Save(), 1);
    const std::string second = ReadFileBytes(path);
    // With task 1 gone, only the default record and task 2 remain: 7116 + 2 * 10156 = 27428 bytes,
    // with nothing left of the third record.
    ASSERT_EQ(second.size(), 7116u + 2 * 10156u);
    // The title slot at 51 lies in this range, so the new title is not written there; the title
    // shown comes from the first record's name, as the upgrade test shows.
    EXPECT_EQ(second.substr(11, 107), first.substr(11, 107));
    EXPECT_EQ(I32At(second, 7116 + 10156), 2);
}

TEST_F(ProjectTest, EveryOlderVersionOpensAndIsRewrittenAsTheCurrentOne)
{
    const std::string ownFolder = dir.file("own") + "/";
    for (int version = 0; version <= 3; ++version) {
        SCOPED_TRACE(version);
        const std::string path = ProjectPath("Old" + std::to_string(version) + ".kvp");
        // Version 0 has no picture-folder field.
        const std::string old = OldProjectFile(version, version == 0 ? "" : ownFolder);
        ASSERT_TRUE(WriteFileBytes(path, old));

        CProject p;
        // The open reads the old layout and, when the file is writable, rewrites it in the current
        // one, as the byte checks below show.
        ASSERT_EQ(p.Open(path), 1) << p.GetLastError();
        EXPECT_FALSE(theProjectReadOnly);
        // The first record's name is the title; versions below 3 keep their
        // pictures in the data folder whatever folder they name.
        EXPECT_EQ(p.GetTitle(), "Default");
        EXPECT_EQ(p.GetPictureFolder(), version < 3 ? CProject::DataFolderOf(path) : ownFolder);
        EXPECT_EQ(p.GetTemplate(), version == 3 ? "PNAME+DIGIT(07)" : "");
        EXPECT_EQ(p.GetNamingMode(), 2);
        EXPECT_EQ(p.GetFolderMode(), 3);
        // Profile 9 comes from the header's options block; the 101 below comes from the Cats
        // record's own block.
        EXPECT_EQ(p.GetHeaderOptions().profileId, 9);
        ASSERT_EQ(p.GetTaskList().Tasks().size(), 3u);
        EXPECT_EQ(p.GetTaskList().TaskCount(), 3);
        const TaskRecord* cats = p.FindTask(1);
        ASSERT_NE(cats, nullptr);
        EXPECT_EQ(cats->startUrl, "http://example.com/Cats");
        EXPECT_EQ(cats->options.profileId, 101);
        EXPECT_EQ(cats->options.depth, 4);
        EXPECT_EQ(cats->options.password, "plainpw");
        // Older options hold no script.
        EXPECT_TRUE(cats->options.script.empty());
        EXPECT_EQ(cats->checkState, 1);
        EXPECT_EQ(cats->loginUrl, version >= 2 ? "http://example.com/login" : "");

        const std::string now = ReadFileBytes(path);
        // Three whole records with the 100-byte tail dropped.
        ASSERT_EQ(now.size(), 7116u + 3 * 10156u);
        EXPECT_EQ(now.substr(0, 7), "KVF0160");
        // The last id, the values at 11 and 15, the password flag, the title slot and the value at
        // 114 are carried over; only the magic changes.
        EXPECT_EQ(now.substr(7, 111), old.substr(7, 111));
        EXPECT_EQ(TextAt(now, 6861, 255), p.GetPictureFolder());
        TaskOptions header;
        // In the new layout the header options sit at 637, after the 126-byte header and the
        // 511-byte template.
        header.Read(U8(now) + 637);
        EXPECT_EQ(header.profileId, 9);
        EXPECT_EQ(header.pageInclude, "gallery");

        // The plain password read from the old file is written back protected.
        EXPECT_TRUE(p.IsDirty());
        ASSERT_EQ(p.Save(), 1);
        const std::string saved = ReadFileBytes(path);
        EXPECT_EQ(saved.find("plainpw"), std::string::npos);
        CProject again;
        // This save left no plain password in the file, so the next open has nothing to rewrite
        // and stays clean.
        ASSERT_EQ(again.Open(path), 1);
        EXPECT_FALSE(again.IsDirty());
        EXPECT_EQ(again.FindTask(1)->options.password, "plainpw");
        EXPECT_EQ(again.GetVersion(), 4);
    }
}

TEST_F(ProjectTest, WriteProtectedOldProjectIsBrowsedWithoutChanges)
{
    const std::string path = ProjectPath("Old.kvp");
    const std::string old = OldProjectFile(0, "");
    ASSERT_TRUE(WriteFileBytes(path, old));
    // Without write permission the open falls back to read-only browsing.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    CProject p;
    ASSERT_EQ(p.Open(path), 1) << p.GetLastError();
    EXPECT_TRUE(theProjectReadOnly);
    // The file is not upgraded, so the version stays 0 and the bytes stay as written.
    EXPECT_EQ(p.GetVersion(), 0);
    EXPECT_EQ(p.GetTaskList().Tasks().size(), 3u);
    EXPECT_EQ(ReadFileBytes(path), old);
    // Read-only browsing creates no data folder, so the picture list is empty.
    EXPECT_FALSE(fs::exists(CProject::DataFolderOf(path)));
    EXPECT_EQ(p.GetPictureDatabase().GetPictureList().Size(), 0u);

    // SetDirty forces a save attempt, which must fail with PRJERR_WRITE.
    p.SetDirty();
    EXPECT_EQ(p.Save(), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_WRITE);
    // WritePassword is refused too, and the file stays byte for byte the same.
    EXPECT_EQ(p.WritePassword("pw", CProject::MakePasswordDigest("pw").data()), 0);
    EXPECT_EQ(ReadFileBytes(path), old);

    // Nor is a new project created over it.
    CProject creator;
    TaskRecord def;
    creator.AddTask(def);
    EXPECT_EQ(creator.Create(path), 0);
    EXPECT_EQ(ReadFileBytes(path), old);
}

TEST_F(ProjectTest, OldPictureListIsUpgradedWhenTheProjectOpens)
{
    const std::string path = ProjectPath();
    {
        CProject p;
        MakeProject(p, path);
    }
    // A "KVD0140" list with one record of 592 bytes.
    std::string old(19 + 592, '\0');
    PutStr(old, 0, "KVD0140");
    Put32(old, 7, 1);
    Put32(old, 11, 592);
    Put32(old, 15, 19);
    Put32(old, 19 + 4, 1);
    PutStr(old, 19 + 72, "a.jpg");
    const std::string list = CProject::DataFolderOf(path) + "KestInfo.dat";
    // Takes the place of the list Create wrote, so the next open finds the older form.
    ASSERT_TRUE(WriteFileBytes(list, old));

    // With cancelAtPoll 0 the upgrade is cancelled. The open fails with PRJERR_CANCELLED and
    // leaves the project closed and the old list unchanged.
    ui.cancelAtPoll = 0;
    CProject p;
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_CANCELLED);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(ReadFileBytes(list), old);

    // With -1 nothing is cancelled, and the list becomes the XML form holding its one picture.
    ui.cancelAtPoll = -1;
    ASSERT_EQ(p.Open(path), 1) << p.GetLastError();
    EXPECT_EQ(p.GetPictureDatabase().GetForm(), CPictureDatabase::FORM_XML);
    EXPECT_EQ(p.GetPictureDatabase().GetPictureList().Size(), 1u);
}

TEST_F(ProjectTest, ProjectOpenElsewhereOpensReadOnlyAndStaysLockedAcrossSaves)
{
    const std::string path = ProjectPath();
    CProject owner;
    MakeProject(owner, path);

    CProject second;
    // owner still holds the file, so this open succeeds read-only and its Save is refused without
    // writing.
    ASSERT_EQ(second.Open(path), 1);
    EXPECT_TRUE(theProjectReadOnly);
    const std::string before = ReadFileBytes(path);
    second.SetDirty();
    EXPECT_EQ(second.Save(), 0);
    EXPECT_EQ(ReadFileBytes(path), before);

    // A save replaces the file; the lock goes with it.
    theProjectReadOnly = false;
    owner.DeleteTask(2);
    // The save replaces the file, and the owner's hold goes with it. The third open finds it held
    // and sees the two remaining tasks.
    ASSERT_EQ(owner.Save(), 1);
    CProject third;
    ASSERT_EQ(third.Open(path), 1);
    EXPECT_TRUE(theProjectReadOnly);
    EXPECT_EQ(third.GetTaskList().Tasks().size(), 2u);

    // Another process's lock counts the same.
    owner.CloseFiles();
    kv::CoreFile other;
    ASSERT_TRUE(other.Open(path, kv::CoreFile::Mode::Update));
    ASSERT_TRUE(other.TryLockExclusive());
    CProject fourth;
    ASSERT_EQ(fourth.Open(path), 1);
    EXPECT_TRUE(theProjectReadOnly);
    // Once that lock is gone, the fifth open gets write access and holds the file itself.
    other.Close();
    CProject fifth;
    ASSERT_EQ(fifth.Open(path), 1);
    EXPECT_FALSE(theProjectReadOnly);

    // Creating over a project that is open elsewhere is refused.
    CProject creator;
    TaskRecord def;
    creator.AddTask(def);
    // fifth holds the file, so Create fails and fifth's two tasks are untouched.
    EXPECT_EQ(creator.Create(path), 0);
    EXPECT_EQ(fifth.GetTaskList().Tasks().size(), 2u);
}

TEST_F(ProjectTest, FailingUpgradeSaveLeavesTheOldFileReadable)
{
    const std::string path = ProjectPath("Old.kvp");
    // Without the partial record at its end: a damaged file is copied aside
    // before anything, which the full disk would refuse.
    std::string old = OldProjectFile(1, "");
    // Drops the 100-byte partial record.
    old.resize(old.size() - 100);
    ASSERT_TRUE(WriteFileBytes(path, old));

    // The disk "fills up" part way through the new file.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 8000 bytes is far below the 37584 bytes the upgraded file needs, so the rewrite fails part
    // way; reading the 13009-byte old file is not limited.
    small.rlim_cur = 8000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CProject p;
    const int opened = p.Open(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The failed rewrite does not fail the open. The project is browsed in its version-1 form, the
    // file keeps its old bytes, and no partial "Old.kvp." file is left beside it.
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(p.GetVersion(), 1);
    EXPECT_EQ(ReadFileBytes(path), old);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("Old.kvp."), std::string::npos) << entry.path();

    // With the limit lifted, the next open does the upgrade.
    p.CloseFiles();
    CProject again;
    ASSERT_EQ(again.Open(path), 1);
    EXPECT_EQ(ReadFileBytes(path).substr(0, 7), "KVF0160");
    EXPECT_EQ(again.GetTaskList().Tasks().size(), 3u);
}

TEST_F(ProjectTest, DamagedFilesGiveTheirErrors)
{
    const std::string path = ProjectPath("Bad.kvp");
    CProject p;
    // No file exists at this path yet.
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_OPEN);

    std::string file = OldProjectFile(1, "");
    std::string bad = file;
    // An unknown magic is refused.
    PutStr(bad, 0, "KVF9999");
    ASSERT_TRUE(WriteFileBytes(path, bad));
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_MAGIC);

    bad = file;
    // The value at 11 differs by one from what a version-1 file carries, and the open rejects it
    // as a format error.
    Put32(bad, 11, 3501);
    ASSERT_TRUE(WriteFileBytes(path, bad));
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_FORMAT);

    // 2000 bytes ends inside the 2128-byte options block starting at 126, which gives a read error
    // rather than a format error.
    ASSERT_TRUE(WriteFileBytes(path, file.substr(0, 2000)));  // cut inside the options
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_READ);

    // The 2509-byte version-1 header plus 3000 bytes of a 3500-byte record leave no whole task.
    // The open fails, keeps no tasks and creates no data folder.
    ASSERT_TRUE(WriteFileBytes(path, file.substr(0, 2509 + 3000)));  // a header and no whole task
    EXPECT_EQ(p.Open(path), 0);
    EXPECT_EQ(p.GetLastError(), PRJERR_FORMAT);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_TRUE(p.GetTaskList().Tasks().empty());
    EXPECT_FALSE(fs::exists(CProject::DataFolderOf(path)));
}

TEST_F(ProjectTest, FileCutInHalfGivesItsError)
{
    const std::string path = ProjectPath();
    {
        CProject p;
        p.SetTitle("Half");
        TaskRecord def;
        def.name = "Half";
        ASSERT_EQ(p.AddTask(def), 0);
        ASSERT_EQ(p.Create(path), 1);
        ASSERT_EQ(p.Save(), 1);
    }
    const std::string whole = ReadFileBytes(path);
    // One record: 7116 + 10156 = 17272 bytes.
    ASSERT_GT(whole.size(), 7116u);
    // The current version with its one record cut in half, and the header alone.
    for (size_t size : {whole.size() / 2, size_t{7116}}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteFileBytes(path, whole.substr(0, size)));
        CProject p;
        EXPECT_EQ(p.Open(path), 0);
        EXPECT_EQ(p.GetLastError(), PRJERR_FORMAT);
        EXPECT_FALSE(p.IsOpen());
        // A failed open writes nothing back.
        EXPECT_EQ(ReadFileBytes(path), whole.substr(0, size));  // nothing written
    }
}

TEST_F(ProjectTest, EmptyPictureListOpensAsANewOne)
{
    const std::string path = ProjectPath();
    {
        CProject p;
        MakeProject(p, path);
    }
    const std::string listPath = CProject::DataFolderOf(path) + "KestInfo.dat";
    // An empty file replaces the picture list Create wrote.
    ASSERT_TRUE(WriteFileBytes(listPath, ""));
    {
        CProject p;
        // An empty list opens as a new, empty one and is written back in XML form.
        ASSERT_EQ(p.Open(path), 1) << p.GetLastError();
        EXPECT_EQ(p.GetPictureDatabase().GetPictureList().Size(), 0u);
        EXPECT_EQ(ReadFileBytes(listPath).substr(0, 5), "<?xml");
    }
    // Read-only, the empty file is browsed with no pictures and left alone.
    ASSERT_TRUE(WriteFileBytes(listPath, ""));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CProject p;
    ASSERT_EQ(p.Open(path), 1) << p.GetLastError();
    EXPECT_TRUE(theProjectReadOnly);
    EXPECT_EQ(p.GetPictureDatabase().GetPictureList().Size(), 0u);
    // When read-only, the empty file is not rewritten.
    EXPECT_EQ(ReadFileBytes(listPath), "");
    p.Reset();
    ::chmod(path.c_str(), 0644);
}

TEST_F(ProjectTest, PasswordIsWrittenAtOnceAndAskedOnOpen)
{
    const std::string path = ProjectPath();
    CProject p;
    MakeProject(p, path);
    const std::string before = ReadFileBytes(path);
    const auto digest = CProject::MakePasswordDigest("Kennwort");
    // WritePassword writes the flag and digest into the file at once, bypassing the dirty flag and
    // Save.
    ASSERT_EQ(p.WritePassword("Kennwort", digest.data()), 1);
    EXPECT_FALSE(p.IsDirty());
    EXPECT_FALSE(p.HasPassword());  // the in-memory flag is not changed
    std::string now = ReadFileBytes(path);
    // '1' at 19 marks a password and the 16-byte digest fills 20 to 35; the rest of the file is
    // unchanged.
    EXPECT_EQ(now[19], '1');
    EXPECT_EQ(now.substr(20, 16), std::string(reinterpret_cast<const char*>(digest.data()), 16));
    EXPECT_EQ(now.substr(36), before.substr(36));
    p.CloseFiles();

    CProject q;
    // The comparison is case-sensitive, so this open fails and loads no tasks.
    ui.typedPassword = "kennwort";  // differs in case
    EXPECT_EQ(q.Open(path), 0);
    EXPECT_FALSE(q.IsOpen());
    EXPECT_TRUE(q.GetTaskList().Tasks().empty());
    ui.typedPassword = "Kennwort";
    ASSERT_EQ(q.Open(path), 1);
    EXPECT_TRUE(q.HasPassword());
    // One prompt per open.
    EXPECT_EQ(ui.passwordPrompts, 2);

    // A later save keeps the password; an empty one switches it off.
    q.SetDirty();
    ASSERT_EQ(q.Save(), 1);
    // A Save after reopening writes back the same flag and digest that WritePassword wrote.
    EXPECT_EQ(ReadFileBytes(path).substr(19, 17), now.substr(19, 17));
    // An empty password with no digest sets the flag back to '0'.
    ASSERT_EQ(q.WritePassword("", nullptr), 1);
    now = ReadFileBytes(path);
    EXPECT_EQ(now[19], '0');
    q.CloseFiles();
    CProject r;
    // With no password set, the open does not prompt, so the count stays 2 and the cancel is never
    // used.
    ui.cancelPassword = true;
    ASSERT_EQ(r.Open(path), 1);
    EXPECT_EQ(ui.passwordPrompts, 2);
}

TEST_F(ProjectTest, StoredDigestMatchesTheWindows1252FormOfThePassword)
{
    // "Café€" as the Windows program hashed it: Windows-1252 bytes.
    const auto windowsDigest = CProject::MakePasswordDigest("Caf\xE9\x80");
    // The Windows-1252 digest matches the text typed as UTF-8 and as its raw Windows-1252 bytes; a
    // change of case still fails.
    EXPECT_TRUE(CProject::PasswordMatches(windowsDigest.data(), "Caf\xC3\xA9\xE2\x82\xAC"));
    EXPECT_TRUE(CProject::PasswordMatches(windowsDigest.data(), "Caf\xE9\x80"));
    EXPECT_FALSE(CProject::PasswordMatches(windowsDigest.data(), "caf\xC3\xA9\xE2\x82\xAC"));
    // A digest made here is of the UTF-8 bytes.
    const auto utf8Digest = CProject::MakePasswordDigest("Caf\xC3\xA9");
    EXPECT_TRUE(CProject::PasswordMatches(utf8Digest.data(), "Caf\xC3\xA9"));
    EXPECT_FALSE(CProject::PasswordMatches(utf8Digest.data(), "Caf\xE9"));
    // A character without a Windows-1252 form matches only as UTF-8.
    const auto cjk = CProject::MakePasswordDigest("\xE7\x8C\xAB");
    EXPECT_TRUE(CProject::PasswordMatches(cjk.data(), "\xE7\x8C\xAB"));
    // The empty password has a digest too, and it matches empty input.
    const auto empty = CProject::MakePasswordDigest("");
    EXPECT_TRUE(CProject::PasswordMatches(empty.data(), ""));
}

TEST_F(ProjectTest, TemplateThatDoesNotParseTurnsTemplateNamingOff)
{
    const std::string path = ProjectPath();
    {
        CProject p;
        MakeProject(p, path);
    }
    std::string f = ReadFileBytes(path);
    // Puts a template the open cannot parse into the 511-byte slot at 126.
    std::string t(511, '\0');
    PutStr(t, 0, "PNAME+\"a:b\"");
    f.replace(126, 511, t);
    ASSERT_TRUE(WriteFileBytes(path, f));

    CProject p;
    ASSERT_EQ(p.Open(path), 1);
    // The open still succeeds, shows exactly one message, sets naming mode to 0 and keeps the
    // template text.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "Found error in filename customize string and disabled, please redefine in main "
              "menu->Project->Properties");
    EXPECT_EQ(p.GetNamingMode(), 0);
    EXPECT_EQ(p.GetTemplate(), "PNAME+\"a:b\"");
}

TEST_F(ProjectTest, ANewTemplateIsExpandedAtOnceAndKeptBeforeTheSave)
{
    const std::string path = ProjectPath();
    CProject p;
    MakeProject(p, path);
    const FileNameUrl url = FileNameUrl::FromUrl("http://h/x.jpg");
    CImageInfo info;
    // PNAME comes from "My Cats", TNAME from "Cats" and EXT from the URL; DIGIT(0001) gives 1 in
    // the width of 0001.
    EXPECT_EQ(p.FormatFileName(url, "", info, "", "Cats", "My Cats", ""), "My Cats_0001.jpg");

    // The properties dialog changes the template while pictures are named.
    p.SetTemplate("TNAME+\"-\"+DIGIT(7)+EXT");
    // A new template is used at once: DIGIT(7) gives 7, and the stored template already holds the
    // next number, 8.
    EXPECT_EQ(p.FormatFileName(url, "", info, "", "Cats", "My Cats", ""), "Cats-7.jpg");
    EXPECT_EQ(p.GetTemplate(), "TNAME+\"-\"+DIGIT(8)+EXT");
    p.SetTemplate("TNAME+EXT");
    EXPECT_EQ(p.FormatFileName(url, "", info, "", "Cats", "My Cats", ""), "Cats.jpg");
    EXPECT_EQ(p.GetTemplate(), "TNAME+EXT");
    // Without DIGIT there is no number to advance, so the template stays as set.
    EXPECT_FALSE(p.TemplateHasSequence());
}

TEST_F(ProjectTest, SequenceNumbersPersistAndStayUniqueUnderConcurrentSaves)
{
    const std::string path = ProjectPath();
    CProject p;
    MakeProject(p, path);
    const FileNameUrl url = FileNameUrl::FromUrl("http://h/x.jpg");
    CImageInfo info;
    // Each number given out advances the stored template and makes the project dirty.
    EXPECT_EQ(p.FormatFileName(url, "", info, "", "Cats", "My Cats", ""), "My Cats_0001.jpg");
    EXPECT_TRUE(p.IsDirty());
    EXPECT_TRUE(p.TemplateHasSequence());
    EXPECT_EQ(p.FormatFileName(url, "", info, "", "Cats", "My Cats", ""), "My Cats_0002.jpg");
    // After 0001 and 0002 the template holds 0003; the undo steps it back to 0002.
    p.UndoSequenceNumber();
    EXPECT_EQ(p.GetTemplate(), "PNAME+\"_\"+DIGIT(0002)+EXT");

    // Workers give out numbers while the user saves.
    constexpr int kThreads = 4;
    constexpr int kEach = 150;
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> workers;
    // Four threads take 150 numbers each from the same project while this thread saves 20 times.
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            CImageInfo own;
            for (int i = 0; i < kEach; ++i)
                names[t].push_back(p.FormatFileName(url, "", own, "", "Cats", "My Cats", ""));
        });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p.Save(), 1);
    for (std::thread& w : workers)
        w.join();
    std::set<std::string> unique;
    for (const auto& list : names)
        unique.insert(list.begin(), list.end());
    // 600 different names: no number was given twice.
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(*unique.begin(), "My Cats_0002.jpg");
    // The undo left 0002 as the next number, so the 600 numbers run from 0002 to 0601.
    EXPECT_EQ(*unique.rbegin(), "My Cats_0601.jpg");

    ASSERT_EQ(p.Save(), 1);
    p.CloseFiles();
    CProject q;
    ASSERT_EQ(q.Open(path), 1);
    // The saved template holds the next number, 0602, keeping its four-digit width.
    EXPECT_EQ(q.GetTemplate(), "PNAME+\"_\"+DIGIT(0602)+EXT");
    EXPECT_EQ(q.FormatFileName(url, "", info, "", "", "P", ""), "P_0602.jpg");
}

} // namespace
