#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file/BeneathFile.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A root folder opened as a pass opens it.
UniqueFd Root(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A nested file reached through real folders is opened, read and deleted
// through its descriptors.
TEST(BeneathFile, OpensAndDeletesAnHonestNestedFile)
{
    kvtest::TempDir dir{"kv-beneath"};
    fs::create_directories(dir.path() / "root/a/b");
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("root/a/b/pic.jpg"), "picture"));

    const UniqueFd root = Root(dir.file("root"));
    BeneathFile file;
    ASSERT_TRUE(file.Open(root.Get(), "a/b/pic.jpg"));
    EXPECT_EQ(file.Name(), "pic.jpg");
    EXPECT_EQ(file.Stat().st_size, 7);
    char buf[16] = {};
    EXPECT_EQ(::pread(file.FileFd(), buf, sizeof buf, 0), 7);
    EXPECT_EQ(std::string(buf), "picture");
    struct stat folder {};
    ASSERT_EQ(::fstat(file.FolderFd(), &folder), 0);
    struct stat b {};
    ASSERT_EQ(::stat(dir.file("root/a/b").c_str(), &b), 0);
    EXPECT_EQ(folder.st_ino, b.st_ino);
    EXPECT_TRUE(file.Unlink());
    EXPECT_FALSE(Exists(dir.file("root/a/b/pic.jpg")));
    EXPECT_FALSE(file.Unlink());  // gone already

    // A file right in the root.
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("root/top.jpg"), "x"));
    ASSERT_TRUE(file.Open(root.Get(), "top.jpg"));
    EXPECT_TRUE(file.Unlink());
    EXPECT_FALSE(Exists(dir.file("root/top.jpg")));
}

// A link at any level below the root, a path that climbs or starts at the
// top, and anything but a regular file are refused, and nothing is deleted.
TEST(BeneathFile, RefusesLinksClimbsAndOddFiles)
{
    kvtest::TempDir dir{"kv-beneath-refuse"};
    fs::create_directories(dir.path() / "root/a/b");
    fs::create_directories(dir.path() / "outside/b");
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("outside/x.jpg"), "out"));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("outside/b/x.jpg"), "out"));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("root/a/b/x.jpg"), "in"));
    const std::string outside = dir.file("outside");
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("root/link1").c_str()), 0);               // first level
    ASSERT_EQ(::symlink((outside + "/b").c_str(), dir.file("root/a/link2").c_str()), 0);    // second level
    ASSERT_EQ(::symlink((outside + "/x.jpg").c_str(), dir.file("root/a/b/link.jpg").c_str()), 0);  // the file
    ASSERT_EQ(::mkfifo(dir.file("root/a/pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("root/a/folder.jpg").c_str(), 0700), 0);
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("root/a/plain"), "x"));

    const char* refused[] = {
        "",
        "link1/x.jpg",
        "link1/b/x.jpg",
        "a/link2/x.jpg",
        "a/b/link.jpg",
        "a/pipe.jpg",
        "a/folder.jpg",
        "a/plain/x.jpg",      // a file on the way
        "a/missing.jpg",
        "../outside/x.jpg",
        "a/../../outside/x.jpg",
        "./a/b/x.jpg",
        "a/b/",
        nullptr,  // the absolute path below
    };
    const std::string absolute = dir.file("outside/x.jpg");
    const UniqueFd root = Root(dir.file("root"));
    for (const char* rel : refused) {
        const std::string relative = rel ? rel : absolute;
        SCOPED_TRACE(relative);
        BeneathFile file;
        EXPECT_FALSE(file.Open(root.Get(), relative));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.FileFd(), -1);
        EXPECT_FALSE(file.Unlink());
    }
    EXPECT_TRUE(Exists(dir.file("outside/x.jpg")));
    EXPECT_TRUE(Exists(dir.file("outside/b/x.jpg")));
    EXPECT_TRUE(Exists(dir.file("root/a/b/link.jpg")));

    // No root opened (a root refused) opens nothing.
    BeneathFile file;
    EXPECT_FALSE(file.Open(-1, "x.jpg"));
    // An earlier successful Open is let go by a failed one.
    ASSERT_TRUE(file.Open(root.Get(), "a//b/x.jpg"));
    EXPECT_FALSE(file.Open(root.Get(), "a/link2/x.jpg"));
    EXPECT_FALSE(file.Unlink());
    EXPECT_TRUE(Exists(dir.file("root/a/b/x.jpg")));
}

// A name replaced after Open, by another file or by a link, is not deleted:
// only the file opened goes, and only under the name it was opened by.
TEST(BeneathFile, ANameSwappedAfterOpenIsNotDeleted)
{
    kvtest::TempDir dir{"kv-beneath-swap"};
    fs::create_directories(dir.path() / "root/sub");
    fs::create_directories(dir.path() / "outside");
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("root/sub/x.jpg"), "in"));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("outside/x.jpg"), "out"));

    // The file itself replaced by another.
    const UniqueFd root = Root(dir.file("root"));
    BeneathFile file;
    ASSERT_TRUE(file.Open(root.Get(), "sub/x.jpg"));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("root/sub/other.jpg"), "other"));
    ASSERT_EQ(::rename(dir.file("root/sub/other.jpg").c_str(), dir.file("root/sub/x.jpg").c_str()), 0);
    EXPECT_FALSE(file.IsStillThere());
    EXPECT_FALSE(file.Unlink());
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("root/sub/x.jpg")), "other");

    // The folder swapped with a link to a folder outside: the delete acts in
    // the folder opened, never through the link.
    ASSERT_TRUE(file.Open(root.Get(), "sub/x.jpg"));
    ASSERT_EQ(::rename(dir.file("root/sub").c_str(), dir.file("root/moved").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("root/sub").c_str()), 0);
    EXPECT_TRUE(file.Unlink());
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("outside/x.jpg")), "out");
    EXPECT_FALSE(Exists(dir.file("root/moved/x.jpg")));
}

// A known folder opens only the folder its path led to when it was taken:
// through a link that stays, or a path with "x/../", it keeps opening;
// a folder put in its place, a link swapped in for it or a folder made only
// after it was taken opens nothing, and it opens again once it is back.
TEST(KnownFolder, OpensOnlyTheFolderItTook)
{
    kvtest::TempDir dir{"kv-known"};
    fs::create_directories(dir.path() / "real");
    fs::create_directories(dir.path() / "outside");
    fs::create_directories(dir.path() / "x");
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    struct stat real {};
    ASSERT_EQ(::stat(dir.file("real").c_str(), &real), 0);
    const auto opensReal = [&](const KnownFolder& folder) {
        const UniqueFd fd = folder.Open();
        struct stat st {};
        return fd.IsOpen() && ::fstat(fd.Get(), &st) == 0 && st.st_ino == real.st_ino && folder.Is(st);
    };
    for (const std::string& path : {dir.file("real"), dir.file("link"), dir.file("x/../real/")}) {
        SCOPED_TRACE(path);
        const KnownFolder folder(path);
        EXPECT_TRUE(folder.IsKnown());
        EXPECT_EQ(folder.Path(), path);
        EXPECT_TRUE(opensReal(folder));
    }

    const KnownFolder taken(dir.file("real"));
    // Another folder in its place.
    ASSERT_EQ(::rename(dir.file("real").c_str(), dir.file("away").c_str()), 0);
    fs::create_directories(dir.path() / "real");
    EXPECT_FALSE(taken.Open().IsOpen());
    ASSERT_EQ(::rmdir(dir.file("real").c_str()), 0);
    // A link to a folder outside in its place.
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("real").c_str()), 0);
    EXPECT_FALSE(taken.Open().IsOpen());
    ASSERT_EQ(::unlink(dir.file("real").c_str()), 0);
    // Back again.
    ASSERT_EQ(::rename(dir.file("away").c_str(), dir.file("real").c_str()), 0);
    EXPECT_TRUE(opensReal(taken));

    // Nothing, or a file, at the path when it is taken: unknown for good.
    const KnownFolder missing(dir.file("later"));
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("file"), "x"));
    const KnownFolder file(dir.file("file"));
    const KnownFolder none;
    fs::create_directories(dir.path() / "later");
    for (const KnownFolder* folder : {&missing, &file, &none}) {
        EXPECT_FALSE(folder->IsKnown());
        EXPECT_FALSE(folder->Open().IsOpen());
        EXPECT_FALSE(folder->Is(real));
    }
}

} // namespace
} // namespace kv
