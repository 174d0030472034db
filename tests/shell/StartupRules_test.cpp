/*
 * Tests the startup helpers by their results: splitting the arguments into a project file and a
 * slide-show flag, resolving a path to its canonical form, reading a project's title at the offset
 * its version tag selects, the browser-generation decision table, and the recent-file list kept in
 * a settings store. The tests share no state. The last test saves one list into an in-memory store
 * and loads it into a second, so the save must come first.
 */
#include "shell/StartupRules.h"

#include <gtest/gtest.h>

#include "platform/settings/SettingsStore.h"
#include "tests/support/TempDir.h"

using namespace kv;

// An absolute Linux path begins with "/" too: it is the project, never the
// slide-show switch.
TEST(StartupRules, CommandLineTakesTheFileAndTheSlideShowSwitch)
{
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool slideShow;
    };
    // The rows set the rules. The first argument that is not a switch is the file, and any later
    // file is ignored. "/S", "/s", "-s" and "-slide" set the flag before or after the file, while
    // "-x", "/x" and "-q" are skipped.
    const Case cases[] = {
        {{}, "", false},
        {{"/srv/x.kvp"}, "/srv/x.kvp", false},
        {{"/srv/x.kvp", "/S"}, "/srv/x.kvp", true},
        {{"/srv/x.kvp", "/s"}, "/srv/x.kvp", true},
        {{"/srv/x.kvp", "-s"}, "/srv/x.kvp", true},
        {{"/srv/x.kvp", "-slide"}, "/srv/x.kvp", true},
        {{"/srv/x.kvp", "-x"}, "/srv/x.kvp", false},
        {{"-S", "/home/me/Pictures/p.kvp"}, "/home/me/Pictures/p.kvp", true},
        {{"/sbin/p.kvp"}, "/sbin/p.kvp", false},            // "/s..." but a path
        {{"/s/p.kvp", "/x"}, "/s/p.kvp", false},
        {{"relative.kvp", "second.kvp"}, "relative.kvp", false},
        {{"/x.kvp", "-q", "/S"}, "/x.kvp", true},            // the first qualifying switch
        {{"-"}, "-", false},                                 // a lone "-" is a file name
    };
    for (const Case& c : cases) {
        const CommandLineInfo info = ParseCommandLine(c.args);
        // The arguments joined by spaces label each failure, so a mismatch names its row.
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(info.file, c.file) << joined;
        EXPECT_EQ(info.slideShow, c.slideShow) << joined;
    }
}

TEST(StartupRules, LongPathResolvesLinksAndGivesNothingForAMissingFile)
{
    kvtest::TempDir dir;
    const std::string file = dir.file("p.kvp");
    ASSERT_TRUE(kvtest::WriteFileBytes(file, "x"));
    std::filesystem::create_symlink(file, dir.file("link.kvp"));
    EXPECT_EQ(LongPathOf(dir.file("link.kvp")), std::filesystem::canonical(file).string());
    EXPECT_EQ(LongPathOf(dir.file("missing.kvp")), "");
    EXPECT_EQ(LongPathOf(""), "");
    // A path longer than the old 255-byte buffer is kept whole.
    std::string deep = dir.path().string();
    // Each pass adds one 32-byte level and makes it before the next, because create_directory
    // makes no parents; the loop stops once the path reaches 400 bytes.
    while (deep.size() < 400) {
        deep += "/a-long-folder-name-for-the-test";
        std::filesystem::create_directory(deep);
    }
    ASSERT_TRUE(kvtest::WriteFileBytes(deep + "/p.kvp", "x"));
    EXPECT_EQ(LongPathOf(deep + "/p.kvp"), std::filesystem::canonical(deep + "/p.kvp").string());
}

// The default record's name lies where the header of each version ends.
TEST(StartupRules, ProjectTitleIsReadAtEachVersionsOffset)
{
    const std::pair<const char*, long> versions[] = {
        {"KVF0110", 2258}, {"KVF0140", 2513}, {"KVF0145", 2513}, {"KVF0147", 3024}, {"KVF0160", 7120}};
    kvtest::TempDir dir;
    // Each file is the 7-byte tag, then 0x01 filler up to that version's offset, then a 63-byte
    // name field holding "Holiday" and 56 NULs. The filler is nonzero, so a read at an earlier
    // offset would not give the title.
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(ProjectTitleOffset(v), versions[v].second);
        std::string bytes(size_t(versions[v].second), '\x01');
        bytes.replace(0, 7, versions[v].first);
        bytes += std::string("Holiday") + std::string(56, '\0') + "rest of the task record";
        const std::string path = dir.file("v" + std::to_string(v) + ".kvp");
        ASSERT_TRUE(kvtest::WriteFileBytes(path, bytes));
        EXPECT_EQ(ReadProjectTitle(path), "Holiday") << versions[v].first;

        // Cut inside the name: what was read; cut before it: nothing.
        ASSERT_TRUE(kvtest::WriteFileBytes(path, bytes.substr(0, size_t(versions[v].second) + 3)));
        EXPECT_EQ(ReadProjectTitle(path), "Hol");
        ASSERT_TRUE(kvtest::WriteFileBytes(path, bytes.substr(0, 100)));
        EXPECT_EQ(ReadProjectTitle(path), "");
    }
    EXPECT_EQ(ProjectTitleOffset(5), -1);

    // A name of 63 bytes with no terminator; Windows-1252 shown as UTF-8.
    std::string bytes(7120, '\0');
    bytes.replace(0, 7, "KVF0160");
    bytes += std::string(62, 'n') + "\xE9" + "overflow";
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("long.kvp"), bytes));
    // No NUL comes, yet the reader stops after 63 bytes, so "overflow" is dropped; the last byte,
    // 0xE9, comes out as the UTF-8 pair C3 A9.
    EXPECT_EQ(ReadProjectTitle(dir.file("long.kvp")), std::string(62, 'n') + "\xC3\xA9");

    // An unknown tag gives no title, even though the file is long enough for every known offset.
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("other.kvp"), "KVF0199" + std::string(8000, 'a')));
    EXPECT_EQ(ReadProjectTitle(dir.file("other.kvp")), "");
    EXPECT_EQ(ReadProjectTitle(dir.file("missing.kvp")), "");
    EXPECT_EQ(ReadProjectTitle(""), "");
}

TEST(StartupRules, BrowserGenerationTable)
{
    struct Case {
        int generation;
        bool firstRun;
        bool stop, recommend, clear;
    };
    // Below generation 4 the run stops. On a first run, 4 and 5 recommend and clear the first-run
    // mark, while 6 and 7 only clear it. Without a first run, 5 and 7 set no flag.
    const Case cases[] = {
        {0, true, true, false, false},  {3, true, true, false, false},  {4, true, false, true, true},
        {5, true, false, true, true},   {5, false, false, false, false}, {6, true, false, false, true},
        {7, true, false, false, true},  {7, false, false, false, false},
    };
    for (const Case& c : cases) {
        const BrowserCheck check = CheckBrowserGeneration(c.generation, c.firstRun);
        EXPECT_EQ(check.stop, c.stop) << c.generation;
        EXPECT_EQ(check.recommend, c.recommend) << c.generation;
        EXPECT_EQ(check.clearFirstRun, c.clear) << c.generation;
    }
}

TEST(StartupRules, RecentListKeepsNineNewestFirstInTheSettings)
{
    auto store = MakeMemorySettingsStore();
    RecentFileList list;
    // After eleven adds the cap of nine keeps 11 down to 3, newest first. Adding 5 again moves it
    // to the front instead of adding a duplicate, giving 5, 11, 10, 9, 8, 7, 6, 4, 3.
    for (int i = 1; i <= 11; ++i)
        list.Add("/p/" + std::to_string(i) + ".kvp");
    list.Add("/p/5.kvp");
    ASSERT_EQ(list.Entries().size(), 9u);
    EXPECT_EQ(list.Entries()[0], "/p/5.kvp");
    EXPECT_EQ(list.Entries()[1], "/p/11.kvp");
    EXPECT_EQ(list.Entries()[8], "/p/3.kvp");
    list.Save(*store);
    EXPECT_EQ(store->GetString("Recent File List", "File1"), "/p/5.kvp");

    RecentFileList again;
    again.Load(*store);
    EXPECT_EQ(again.Entries(), list.Entries());
    again.Remove("/p/11.kvp");
    again.Save(*store);
    // The first save wrote File1 to File9. After Remove leaves eight entries, saving again must
    // clear the leftover ninth key.
    EXPECT_EQ(store->GetString("Recent File List", "File9", "none"), "none");
}
