/*
 * Exercises the file layer: CoreFile's opens, errors, reads and writes, with and without a
 * position, and its advisory locks; replacement through AtomicFileWriter; whole-file reads with a
 * size limit; path helpers; and RenameNoReplace. The fixture stands in fake rename and link calls
 * so the fallback path can be tested on any file system.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/file/CoreFile.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

TEST(CoreFile, ErrorsTellMissingFromDenied)
{
    kvtest::TempDir dir;
    CoreFile f;
    EXPECT_FALSE(f.Open(dir.file("missing"), CoreFile::Mode::Update));
    // A missing path gives NotFound, not AccessDenied.
    EXPECT_EQ(f.LastError(), FileError::NotFound);

    const std::string ro = dir.file("ro");
    ASSERT_TRUE(kvtest::WriteFileBytes(ro, "x"));
    ::chmod(ro.c_str(), 0444);
    EXPECT_TRUE(IsWriteProtected(ro));
    EXPECT_FALSE(f.Open(ro, CoreFile::Mode::Update));  // refused even for root
    EXPECT_EQ(f.LastError(), FileError::AccessDenied);
    // Read-only files still open in Read mode.
    EXPECT_TRUE(f.Open(ro, CoreFile::Mode::Read));
}

TEST(CoreFile, ReadWriteSeekTruncate)
{
    kvtest::TempDir dir;
    CoreFile f;
    ASSERT_TRUE(f.Open(dir.file("a"), CoreFile::Mode::Create));
    ASSERT_TRUE(f.Write("hello world"));
    ASSERT_TRUE(f.Seek(6));
    char buf[5];
    // The file holds "hello world" (11 bytes); from offset 6, five bytes are "world".
    ASSERT_TRUE(f.ReadExact(buf, 5));
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_FALSE(f.ReadExact(buf, 1));  // at the end
    ASSERT_TRUE(f.Truncate(5));
    EXPECT_EQ(f.Size(), 5);
}

TEST(CoreFile, PositionedReadsAndWritesLeaveThePositionAlone)
{
    kvtest::TempDir dir;
    CoreFile f;
    ASSERT_TRUE(f.Open(dir.file("a"), CoreFile::Mode::Create));
    ASSERT_TRUE(f.Write("0123456789"));
    ASSERT_TRUE(f.Seek(2));
    ASSERT_TRUE(f.WriteAt("ab", 8));
    // The file becomes 14 bytes: "01234567ab", two zero bytes at offsets 10 and 11, then "XY".
    ASSERT_TRUE(f.WriteAt("XY", 12));  // past the end: a gap of zeros
    char buf[4];
    ASSERT_TRUE(f.ReadExactAt(buf, 4, 7));
    EXPECT_EQ(std::string(buf, 4), std::string("7ab\0", 4));
    // Offset 13 has only 'Y' left, so one byte is read; offset 14 is the end, so zero.
    EXPECT_EQ(f.ReadAt(buf, 4, 13), 1);
    EXPECT_EQ(f.ReadAt(buf, 4, 14), 0);
    // Only 2 of the 4 bytes exist from offset 12, so the exact read fails.
    EXPECT_FALSE(f.ReadExactAt(buf, 4, 12));
    EXPECT_EQ(f.Tell(), 2);  // untouched by the positioned calls
    ASSERT_TRUE(f.ReadExact(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "23");
}

TEST(CoreFile, AdvisoryLockIsExclusiveBetweenOpens)
{
    kvtest::TempDir dir;
    const std::string p = dir.file("locked");
    CoreFile a, b;
    ASSERT_TRUE(a.Open(p, CoreFile::Mode::OpenOrCreate));
    ASSERT_TRUE(b.Open(p, CoreFile::Mode::Read));
    EXPECT_TRUE(a.TryLockExclusive());
    // Two opens of the same file conflict even within one process.
    EXPECT_FALSE(b.TryLockExclusive());
    a.Close();
    // Closing a releases its lock.
    EXPECT_TRUE(b.TryLockExclusive());
}

TEST(AtomicFileWriter, AbandonedWriteLeavesTheOldFile)
{
    kvtest::TempDir dir;
    const std::string p = dir.file("data");
    ASSERT_TRUE(kvtest::WriteFileBytes(p, "old"));
    {
        AtomicFileWriter w;
        // The writer is destroyed without finishing, so the old content must stay.
        ASSERT_TRUE(w.Begin(p));
        ASSERT_TRUE(w.Write("new but unfinished"));
    }
    EXPECT_EQ(kvtest::ReadFileBytes(p), "old");
    // No temporary file is left behind.
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++count;
    }
    // Only "data" is left, so the temporary copy was removed.
    EXPECT_EQ(count, 1);

    ASSERT_TRUE(WriteFileAtomic(p, "new"));
    EXPECT_EQ(kvtest::ReadFileBytes(p), "new");
}

TEST(AtomicFileWriter, NewFileGetsTheRequestedMode)
{
    kvtest::TempDir dir;
    const std::string p = dir.file("secret");
    ASSERT_TRUE(WriteFileAtomic(p, "k", nullptr, 0600));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ReadWholeFile, RefusesFilesOverTheLimit)
{
    kvtest::TempDir dir;
    const std::string p = dir.file("big");
    ASSERT_TRUE(kvtest::WriteFileBytes(p, std::string(100, 'a')));
    std::string out;
    // A limit one byte below the size refuses the file; a limit equal to the size accepts it.
    EXPECT_FALSE(ReadWholeFile(p, 99, out));
    EXPECT_TRUE(ReadWholeFile(p, 100, out));
    EXPECT_EQ(out.size(), 100u);
}

TEST(Paths, FolderAndJoin)
{
    EXPECT_EQ(FolderOf("/a/b/c.jpg"), "/a/b/");
    EXPECT_EQ(FolderOf("c.jpg"), "");
    // A slash at the join is neither doubled nor left out.
    EXPECT_EQ(JoinPath("/a/b/", "/c"), "/a/b/c");
    EXPECT_EQ(JoinPath("/a/b", "c"), "/a/b/c");
}

TEST(Paths, CreateDirsMakesEveryLevel)
{
    kvtest::TempDir dir;
    const std::string deep = dir.file("x/y/z");
    EXPECT_TRUE(CreateDirs(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    // CreateDir on an existing directory returns true.
    EXPECT_TRUE(CreateDir(deep));  // existing is no error
}

// A file system with neither the no-replace rename nor hard links (some FUSE
// and network mounts): RenameNoReplace still moves a file onto a free name,
// still never replaces one, and leaves no placeholder behind when it fails.
class RenameWithoutFlagOrLinks : public ::testing::Test {
protected:
    static int NoFlag(const char*, const char*)
    {
        // Reports the no-replace flag as unsupported, forcing the fallback.
        errno = EINVAL;
        return -1;
    }
    static int NoLinks(const char*, const char*)
    {
        // Reports hard links as not permitted, so the fallback can't link.
        errno = EPERM;
        return -1;
    }
    // SetRenameCallsForTest returns the calls it replaced; TearDown puts them back so later tests
    // use the real calls.
    void SetUp() override { previous = SetRenameCallsForTest({NoFlag, NoLinks}); }
    void TearDown() override { SetRenameCallsForTest(previous); }

    static std::string Read(const std::string& path)
    {
        std::string bytes;
        // Reads at most 1 MiB (1 << 20).
        ReadWholeFile(path, 1 << 20, bytes);
        return bytes;
    }
    size_t EntriesIn(const std::filesystem::path& folder) const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }

    RenameCalls previous;
    kvtest::TempDir dir;
};

TEST_F(RenameWithoutFlagOrLinks, MovesOntoAFreeNameAndNeverReplaces)
{
    const std::string a = dir.file("a.jpg");
    const std::string b = dir.file("b.jpg");
    ASSERT_TRUE(WriteFileAtomic(a, "picture a"));

    ASSERT_TRUE(RenameNoReplace(a, b)) << std::strerror(errno);
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(Read(b), "picture a");
    // One entry means no placeholder or temporary name is left beside b.jpg.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);

    // The name is taken: refused with EEXIST, both files as they were.
    ASSERT_TRUE(WriteFileAtomic(a, "picture c"));
    errno = 0;
    EXPECT_FALSE(RenameNoReplace(a, b));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(a), "picture c");
    EXPECT_EQ(Read(b), "picture a");

    // An empty file in the way is a file too, not a placeholder to take.
    const std::string empty = dir.file("empty.jpg");
    ASSERT_TRUE(WriteFileAtomic(empty, ""));
    EXPECT_FALSE(RenameNoReplace(a, empty));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(empty), "");
    EXPECT_EQ(Read(a), "picture c");

    // The damaged-copy names count on EEXIST to find the next free one.
    ASSERT_TRUE(WriteFileAtomic(b + ".damaged", "older copy"));
    // With ".damaged" taken, the name gets the suffix "-2", and the older copy is left as it was.
    EXPECT_EQ(KeepDamagedFile(b, false), b + ".damaged-2");
    EXPECT_EQ(Read(b + ".damaged"), "older copy");
}

TEST_F(RenameWithoutFlagOrLinks, AFailedMoveLeavesNoPlaceholder)
{
    struct Case {
        const char* what;
        bool makeSource;
        bool sourceIsFolder;
        int error;
    };
    for (const Case& c : {Case{"no source", false, false, ENOENT},
                          Case{"a folder cannot go over a file", true, true, ENOTDIR}}) {
        SCOPED_TRACE(c.what);
        kvtest::TempDir here;
        const std::string from = here.file("from");
        if (c.makeSource) {
            ASSERT_TRUE(c.sourceIsFolder ? CreateDir(from) : WriteFileAtomic(from, "x"));
        }
        const std::string to = here.file("to.jpg");
        errno = 0;
        EXPECT_FALSE(RenameNoReplace(from, to));
        // The errno is the move's own error, not one from placeholder cleanup.
        EXPECT_EQ(errno, c.error);
        // The target name must not exist after the failure, whatever was made there during the
        // attempt.
        EXPECT_FALSE(std::filesystem::exists(to));
        EXPECT_EQ(c.makeSource, std::filesystem::exists(from));
    }
}

} // namespace
} // namespace kv
