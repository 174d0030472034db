// The help pages shipped with the program: every command page the help
// commands name exists, the commands page has a topic for each menu command,
// and the help commands map onto the pages.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/help/Help.h"
#include "res/CommandTable.h"
#include "tests/support/TempDir.h"

namespace {
const std::string kPages = KV_SOURCE_DIR "/res/help/";
}

TEST(HelpPages, EveryMenuCommandHasItsTopic)
{
    for (const char* page : {"index.html", "keywords.html", "search.html", "commands.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(kPages + page)) << page;
    const std::string commands = kvtest::ReadFileBytes(kPages + "commands.html");
    for (const kv::CommandInfo& c : kv::Commands()) {
        if (c.menuText) {
            EXPECT_NE(commands.find("id=\"id" + std::to_string(c.id) + "\""), std::string::npos) << c.name;
        }
    }
}

TEST(HelpPages, HelpCommandsOpenTheirPages)
{
    kvtest::TempDir dir;
    const std::string folder = dir.file("help dir") + "/";
    std::filesystem::create_directory(folder);
    for (const char* page : {"index.html", "keywords.html", "search.html", "commands.html"})
        ASSERT_TRUE(kvtest::WriteFileBytes(folder + page, "<html></html>"));
    const std::string base = "file://" + dir.path().string() + "/help%20dir/";
    EXPECT_EQ(kv::HelpPageUrl(folder, kv::HelpCommand::Contents), base + "index.html");
    EXPECT_EQ(kv::HelpPageUrl(folder, kv::HelpCommand::Index), base + "keywords.html");
    EXPECT_EQ(kv::HelpPageUrl(folder, kv::HelpCommand::Search), base + "search.html");
    EXPECT_EQ(kv::HelpPageUrl(folder, kv::HelpCommand::Context, 32800), base + "commands.html#id32800");
    std::filesystem::remove(folder + "commands.html");
    EXPECT_EQ(kv::HelpPageUrl(folder, kv::HelpCommand::Context, 32800), base + "index.html");

    std::vector<std::string> opened;
    kv::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(kv::OpenUrl("file:///x"));
    EXPECT_FALSE(kv::OpenUrl(""));
    kv::SetUrlOpener({});
    EXPECT_FALSE(kv::OpenUrl("file:///y"));
    EXPECT_EQ(opened, std::vector<std::string>{"file:///x"});
}
