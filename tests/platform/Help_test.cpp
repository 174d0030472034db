// Help topics: how each way into the help names a page and section, how a
// topic is found on disk, what the user is told when it is not, and the
// search over the pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/help/Help.h"
#include "platform/help/HelpSearch.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

// Each way into the help ends in a topic: a page name, optionally followed by "#" and a section.
// These cases fix that mapping without touching the disk.
TEST(HelpTopics, EachWayIntoTheHelpNamesItsTopic)
{
    EXPECT_EQ(HelpCommandTopic(HelpCommand::Contents), "index.htm");
    EXPECT_EQ(HelpCommandTopic(HelpCommand::Index), "keywords.htm");
    EXPECT_EQ(HelpCommandTopic(HelpCommand::Search), "search.htm");

    // The page is taken from between "::" and ">". A path with no page after "::", or an empty
    // path, falls back to the contents page "index.htm".
    const struct {
        const char* path;
        const char* topic;
    } paths[] = {
        {"Kestrovane.chm::optionsdialogbox.htm>aux", "optionsdialogbox.htm"},
        {"Kestrovane.chm::regularexpression.htm", "regularexpression.htm"},
        {"Kestrovane.chm::picturetab2.htm#x>aux", "picturetab2.htm#x"},
        {"Kestrovane.chm>aux", "index.htm"},
        {"Kestrovane.chm::>aux", "index.htm"},
        {"", "index.htm"},
    };
    for (const auto& p : paths)
        EXPECT_EQ(HelpPathTopic(p.path), p.topic) << p.path;

    // Commands below the resource base, windows above it; a window without
    // a page of its own gets the contents.
    EXPECT_EQ(HelpContextTopic(32800), "commands.htm#id32800");
    EXPECT_EQ(HelpContextTopic(kHelpResourceBase + 128), "mainwindow.htm");
    EXPECT_EQ(HelpContextTopic(kHelpResourceBase + 359), "searchpictures.htm");
    EXPECT_EQ(HelpContextTopic(kHelpResourceBase + 261), "schedule.htm");
    EXPECT_EQ(HelpContextTopic(kHelpResourceBase + 9999), "index.htm");

    // A page number replaces any section already on the topic, so "picturetab2.htm#old" with 107
    // gives "picturetab2.htm#page107".
    EXPECT_EQ(HelpPageTopic("optionsdialogbox.htm", 268), "optionsdialogbox.htm#page268");
    EXPECT_EQ(HelpPageTopic("picturetab2.htm#old", 107), "picturetab2.htm#page107");
}

// Each test gets a temporary help folder holding only index.htm. Its show callback records
// "file|anchor" and succeeds or fails by showWorks, and its fail callback records each message
// meant for the user.
class HelpShowing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name holds a space and ends with "/", and the expected shown paths are the
        // folder plus the page name.
        folder = dir.file("help pages") + "/";
        std::filesystem::create_directory(folder);
        ASSERT_TRUE(kvtest::WriteFileBytes(folder + "index.htm", "<html><title>Contents</title></html>"));
        HelpDisplay display;
        display.show = [this](const HelpPlace& place, std::string& why) {
            shown.push_back(place.file + "|" + place.anchor);
            if (!showWorks)
                why = "the window is gone";
            return showWorks;
        };
        display.fail = [this](const std::string& why) { failures.push_back(why); };
        SetHelpDisplay(std::move(display));
    }
    // Display and folder are set through free functions and outlive the fixture, so both are
    // cleared for the next test.
    void TearDown() override
    {
        SetHelpDisplay({});
        SetHelpFolder({});
    }

    kvtest::TempDir dir{"kv-help"};
    std::string folder;
    bool showWorks = true;
    std::vector<std::string> shown;
    std::vector<std::string> failures;
};

TEST_F(HelpShowing, AFoundTopicIsShownAtItsSection)
{
    SetHelpFolder(folder);
    EXPECT_EQ(HelpFolder(), folder);
    EXPECT_TRUE(ShowHelpTopic("index.htm#start"));
    EXPECT_TRUE(ShowHelpTopic("index.htm"));
    // The anchor is split off the topic, so "index.htm#start" is shown at "start", and a topic
    // without "#" gives an empty anchor.
    EXPECT_EQ(shown, (std::vector<std::string>{folder + "index.htm|start", folder + "index.htm|"}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(HelpShowing, TheUserIsToldWhatCouldNotBeOpened)
{
    // No help folder: the message names where the pages were looked for.
    SetHelpFolder(dir.file("nowhere"));
    // A folder that does not exist is not kept and reads back empty, yet the message still names
    // the path tried.
    EXPECT_EQ(HelpFolder(), "");
    EXPECT_FALSE(ShowHelpTopic("index.htm"));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("not installed"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find(dir.file("nowhere")), std::string::npos) << failures[0];

    // A missing page is named with its folder, and nothing is shown.
    SetHelpFolder(folder);
    EXPECT_FALSE(ShowHelpTopic("schedule.htm#day"));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1].find("\"schedule.htm\""), std::string::npos) << failures[1];
    EXPECT_NE(failures[1].find(folder), std::string::npos) << failures[1];

    // A topic may not climb out of the help folder.
    EXPECT_FALSE(ShowHelpTopic("../index.htm"));
    // The refused topic is reported like any other failure, and show is not called for it.
    EXPECT_EQ(failures.size(), 3u);

    // The display's own failure reaches the user too.
    showWorks = false;
    EXPECT_FALSE(ShowHelpTopic("index.htm"));
    ASSERT_EQ(failures.size(), 4u);
    // The reason the show callback wrote into why reaches fail unchanged.
    EXPECT_EQ(failures[3], "the window is gone");

    // Without a display nothing can be shown, and the caller learns it.
    SetHelpDisplay({});
    EXPECT_FALSE(ShowHelpTopic("index.htm"));
    // Only the failing display call above reached show. The missing folder, missing page and
    // escaping topic were all refused first.
    EXPECT_TRUE(shown.size() == 1u);
}

// A section runs from one heading with an id to the next, and text before the first such heading
// has an empty anchor. A section's hit title is the page title joined by " - " to its heading.
TEST(HelpSearch, FindsTheSectionsThatHoldEveryWord)
{
    kvtest::TempDir dir("kv-help-search");
    const std::string folder = dir.path().string() + "/";
    ASSERT_TRUE(kvtest::WriteFileBytes(folder + "a.htm", R"(<html><head><title>Options &amp; more</title></head><body>
<h1>Options</h1><p>Intro about the proxy.</p>
<h2 id="net">Network</h2><p>The <b>proxy</b> port and Password.</p>
<h2 id="disk">Disk</h2><p>Free space, in MB.</p></body></html>)"));
    ASSERT_TRUE(kvtest::WriteFileBytes(folder + "b.htm", "<html><title>B</title><body><p>password only</p></body></html>"));
    ASSERT_TRUE(kvtest::WriteFileBytes(folder + "notes.txt", "proxy password"));
    ASSERT_TRUE(kvtest::WriteFileBytes(folder + "index.htm", R"(<html><head><meta name="robots" content="noindex">
<title>Index</title></head><body><a href="a.htm#net">proxy password</a></body></html>)"));

    // Flattens each hit to "page#anchor title" so order and content compare in one vector.
    auto titles = [&](const std::string& words) {
        std::vector<std::string> out;
        for (const HelpHit& h : SearchHelp(folder, words))
            out.push_back(h.page + "#" + h.anchor + " " + h.title);
        return out;
    };
    // Matching ignores case. index.htm, marked noindex, and notes.txt never appear although both
    // hold the word.
    EXPECT_EQ(titles("PROXY"), (std::vector<std::string>{"a.htm# Options & more", "a.htm#net Options & more - Network"}));
    // Every word must fall in one section, and the intro holds only "proxy".
    EXPECT_EQ(titles("proxy password"), (std::vector<std::string>{"a.htm#net Options & more - Network"}));
    EXPECT_EQ(titles("password"), (std::vector<std::string>{"a.htm#net Options & more - Network", "b.htm# B"}));
    // "MB." still matches "mb", so trailing punctuation does not stop a match.
    EXPECT_EQ(titles("free mb"), (std::vector<std::string>{"a.htm#disk Options & more - Disk"}));
    // Blank input yields no hits rather than every section.
    EXPECT_TRUE(titles("  ").empty());
    EXPECT_TRUE(titles("nothing-like-this").empty());
    // A folder that does not exist gives an empty result.
    EXPECT_TRUE(SearchHelp(folder + "missing/", "proxy").empty());
}

TEST(HelpSearch, PlainTextDropsTagsAndDecodesEntities)
{
    // Tags are dropped, whitespace runs collapse to one space, the ends are trimmed, and &amp;,
    // &lt; and &gt; are decoded.
    EXPECT_EQ(HelpPlainText("<p>A &amp; B</p>\n<p>  C&lt;D&gt; </p>"), "A & B C<D>");
    EXPECT_EQ(HelpPlainText("Browser&amp;Viewer &unknown;"), "Browser&Viewer &unknown;");
    // An unclosed tag swallows the rest of the text.
    EXPECT_EQ(HelpPlainText("<b"), "");
}

} // namespace
} // namespace kv
