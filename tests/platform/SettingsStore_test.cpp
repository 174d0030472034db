/*
 * Tests the settings store: section and value names match without regard to case and strings are
 * kept as raw bytes. Ints, strings and binary values written through one file store are read back
 * after the same path is opened again.
 */
#include <gtest/gtest.h>

#include "platform/paths/Paths.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

TEST(SettingsStore, NamesAreCaseInsensitiveAndSurviveReopen)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Kestrovane.conf");
    {
        auto s = MakeFileSettingsStore(path);
        // The first store is closed at the end of this block, so the second must read the values
        // from the file.
        s->WriteInt("DOWNLOAD", "Threads", 12);
        s->WriteString("Recent File List", "File1", "/home/u/a b.kvp");
        s->WriteString("PROJECT", "Name", "caf\xE9");  // not UTF-8: kept as bytes
        s->WriteBinary("WindowsInfo", "Layout", {0, 1, 2, 255});
        EXPECT_EQ(s->GetInt("download", "THREADS", 0), 12);
    }
    auto s = MakeFileSettingsStore(path);
    EXPECT_EQ(s->GetInt("Download", "threads", 0), 12);
    EXPECT_EQ(s->GetString("recent file list", "file1"), "/home/u/a b.kvp");
    EXPECT_EQ(s->GetString("project", "name"), "caf\xE9");
    std::vector<uint8_t> bin;
    ASSERT_TRUE(s->GetBinary("windowsinfo", "layout", bin));
    EXPECT_EQ(bin, (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(s->GetInt("DOWNLOAD", "Missing", -5), -5);
    // A string value that is not a number gives the default.
    EXPECT_EQ(s->GetInt("PROJECT", "Name", 3), 3);  // not a number

    s->DeleteValue("download", "threads");
    EXPECT_FALSE(s->HasValue("DOWNLOAD", "Threads"));
}

TEST(SettingsStore, ProcessStoreLivesInTheConfigFolder)
{
    EXPECT_EQ(DefaultSettingsPath(), UserConfigHome() + "/Tarnwik/Kestrovane.conf");
    SetProcessSettings(MakeMemorySettingsStore());
    theSettings().WriteInt("A", "b", 1);
    EXPECT_EQ(theSettings().GetInt("a", "B", 0), 1);
    // The process store is reset so the memory store is not left installed for later tests.
    SetProcessSettings(nullptr);
}

} // namespace
} // namespace kv
