// Whether a record names a file: by its path, or as the same file reached
// by another path; never a file that only shares a record's name.
#include "core/RecordedFiles.h"

#include "core/PictureList.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(RecordedFiles, ARecordNamesItsFileByPathOrAsTheSameFileOnly)
{
    kvtest::TempDir dir{"kv-recorded"};
    const std::string pictures = dir.file("Pictures") + "/";
    ASSERT_EQ(::mkdir(pictures.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((pictures + "site").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0700), 0);
    for (const std::string& file : {pictures + "a.jpg", pictures + "site/b.jpg", dir.file("other") + "/b.jpg",
                                    pictures + "c.jpg"})
        ASSERT_TRUE(kvtest::WriteFileBytes(file, file));
    // The records reach their folder through a link, as a moved project's
    // picture folder is reached.
    ASSERT_EQ(::symlink(pictures.c_str(), dir.file("linked").c_str()), 0);
    CPictureList list;
    PictureRecord a;
    a.localFolder = pictures;
    a.localName = "a.jpg";
    PictureRecord b;
    b.localFolder = dir.file("linked") + "/";
    b.localName = "site/b.jpg";
    b.state = PICSTATE_DELETED;
    ASSERT_TRUE(list.Add(a));
    ASSERT_TRUE(list.Add(b));

    const struct {
        std::string path;
        bool named;
    } cases[] = {
        {pictures + "a.jpg", true},
        {pictures + "site/b.jpg", true},            // the same file by another path
        {dir.file("other") + "/b.jpg", false},      // only its name is a record's
        {pictures + "c.jpg", false},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(c.path);
    const RecordedFiles recorded(list, paths);
    for (const auto& c : cases) {
        struct stat st {};
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(recorded.Names(c.path, st), c.named) << c.path;
    }
}

} // namespace
