// A file taking the name of the file judged to go: it replaces that file
// only while it is still the one judged, on a file system that exchanges two
// names and on one that cannot.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "engine/TakeName.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Standing {
    std::string bytes;
    unsigned mode = 0;
};

// Every file of the folder by name: its bytes and its permission bits.
std::map<std::string, Standing> Folder(const fs::path& folder)
{
    std::map<std::string, Standing> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0);
        out[entry.path().filename().string()] = {kvtest::ReadFileBytes(entry.path().string()), st.st_mode & 07777u};
    }
    return out;
}

bool operator==(const Standing& a, const Standing& b)
{
    return a.bytes == b.bytes && a.mode == b.mode;
}

// GTest prints the folders of a failed comparison by this.
void PrintTo(const Standing& s, std::ostream* os)
{
    *os << s.bytes.size() << " bytes, mode 0" << std::oct << s.mode << std::dec;
}

// Run with the names exchanged (true), and with the exchange refused as a
// file system without it refuses it.
class TakeNameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { refusedBefore = RefuseNameExchangeForTest(!GetParam()); }
    void TearDown() override { RefuseNameExchangeForTest(refusedBefore); }

    bool refusedBefore = false;
};

TEST_P(TakeNameTest, ReplacesTheFileAtTheNameOnlyWhileItIsTheJudgedOne)
{
    const std::string cut = "picture cut short";
    const std::string whole = cut + " and the bytes that follow its end";
    struct Case {
        const char* name;
        bool taken;
        // What happens between the judgement and the move.
        std::function<void(const std::string& theirs, const std::string& ours)> meanwhile;
    };
    const Case cases[] = {
        {"still the judged file", true, [](const std::string&, const std::string&) {}},
        {"another file put at the name",
         false,
         [&](const std::string& theirs, const std::string&) {
             const std::string other = theirs + ".new";
             ASSERT_TRUE(kvtest::WriteFileBytes(other, cut));
             ASSERT_EQ(::chmod(other.c_str(), 0600), 0);
             ASSERT_EQ(::rename(other.c_str(), theirs.c_str()), 0);
         }},
        {"grown", false,
         [&](const std::string& theirs, const std::string&) {
             ASSERT_TRUE(kvtest::WriteFileBytes(theirs, cut + "!"));
         }},
        {"changed at the same length", false,
         [](const std::string& theirs, const std::string&) {
             struct stat st {};
             ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             times[1].tv_sec += 5;
             ASSERT_EQ(::utimensat(AT_FDCWD, theirs.c_str(), times, 0), 0);
         }},
        {"gone", false, [](const std::string& theirs, const std::string&) { ASSERT_EQ(::unlink(theirs.c_str()), 0); }},
        {"ours missing", false, [](const std::string&, const std::string& ours) { ASSERT_EQ(::unlink(ours.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir dir("kv-takename");
        const std::string theirs = dir.file("p.jpg");
        const std::string ours = dir.file("p_1.jpg");
        ASSERT_TRUE(kvtest::WriteFileBytes(theirs, cut));
        ASSERT_TRUE(kvtest::WriteFileBytes(ours, whole));
        ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(ours.c_str(), 0644), 0);
        struct stat st {};
        ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
        const JudgedFile judged = JudgedFileOf(theirs, st);
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(theirs, ours));
        const auto before = Folder(dir.path());

        EXPECT_EQ(TakeNameOf(ours, judged), c.taken);
        if (c.taken) {
            // Our bytes at the name, with the permissions of the file they
            // replaced; nothing else is left.
            EXPECT_EQ(Folder(dir.path()), (std::map<std::string, Standing>{{"p.jpg", {whole, 0600}}}));
        } else {
            EXPECT_EQ(Folder(dir.path()), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exchange, TakeNameTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Exchanged" : "Refused";
                         });

} // namespace
