// The help pages shipped with the program hold together: every link between
// them leads to a page and a section that exist, every page has a title and
// is reachable from the contents, and the menus' commands all have a row on
// the commands page.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "res/CommandTable.h"
#include "tests/support/HelpPages.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kPages = kvtest::SourceHelpFolder();

std::vector<std::string> PageNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kPages))
        if (entry.path().extension() == ".htm")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(HelpPages, EveryLinkLeadsToAPageAndSectionThatExist)
{
    const std::vector<std::string> pages = PageNames();
    ASSERT_GE(pages.size(), 8u);
    std::set<std::string> linked;
    for (const std::string& page : pages) {
        const std::string html = kvtest::ReadFileBytes(kPages + page);
        EXPECT_NE(html.find("<title>"), std::string::npos) << page;
        EXPECT_EQ(html.find("<title></title>"), std::string::npos) << page;
        for (const std::string& href : kvtest::HtmlLinks(html)) {
            if (href == "style.css")
                continue;
            // The pages stand alone: no link leaves the help folder.
            EXPECT_EQ(href.find(':'), std::string::npos) << page << " links to " << href;
            const std::string topic = href[0] == '#' ? page + href : href;
            EXPECT_EQ(kvtest::HelpTopicProblem(kPages, topic), "") << page << " links to " << href;
            linked.insert(topic.substr(0, topic.find('#')));
        }
    }
    for (const std::string& page : pages)
        EXPECT_TRUE(linked.count(page)) << page << " is not linked from any page";
}

TEST(HelpPages, EveryMenuCommandHasItsRow)
{
    for (const kv::CommandInfo& c : kv::Commands()) {
        if (c.menuText) {
            EXPECT_EQ(kvtest::HelpTopicProblem(kPages, "commands.htm#id" + std::to_string(c.id)), "") << c.name;
        }
    }
}
