/*
 * Tests the helpers that decide what may be handed to a browser and how a browser command line is
 * taken apart. It also tests the system queries for browser generation, free disk space and the
 * program folder.
 */
#include <gtest/gtest.h>

#include "platform/shellops/ShellCommand.h"
#include "platform/shellops/SysInfo.h"

namespace kv {
namespace {

TEST(ShellCommand, OnlyWebAddressesMayBeOpened)
{
    // Only http and https, plus ftp when asked for, are accepted, with the scheme in any case; the
    // scheme must be followed by // and a host, and a URL holding a newline is refused.
    struct Case { const char* url; bool web; bool webFtp; } cases[] = {
        {"http://example.com/a b.jpg", true, true},
        {"HTTPS://example.com/", true, true},
        {"ftp://files.example.com/pic.jpg", false, true},
        {"file:///etc/passwd", false, false},
        {"/usr/bin/xterm", false, false},
        {"C:\\Windows\\notepad.exe", false, false},
        {"javascript:alert(1)", false, false},
        {"app.desktop", false, false},
        {"http://", false, false},
        {"http:example.com", false, false},
        {"http://example.com/\n--new-window", false, false},
        {"mailto:someone@example.com", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOpenableUrl(c.url, UrlSchemes::Web), c.web) << c.url;
        EXPECT_EQ(IsOpenableUrl(c.url, UrlSchemes::WebAndFtp), c.webFtp) << c.url;
    }
}

TEST(ShellCommand, OpenCommandIsCutAtItsPlaceholder)
{
    // The command is cut before its first %1, dropping the quote that opens it and the blanks
    // before it; a command without %1 is kept whole.
    struct Case { const char* command; const char* cut; } cases[] = {
        {"\"C:\\Program Files\\Browser\\browser.exe\" -nohome \"%1\"", "\"C:\\Program Files\\Browser\\browser.exe\" -nohome"},
        {"C:\\browser.exe %1 -extra", "C:\\browser.exe"},
        {"C:\\browser.exe -url \"%1\" %1", "C:\\browser.exe -url"},
        {"C:\\browser.exe", "C:\\browser.exe"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutOpenCommand(c.command), c.cut) << c.command;
}

TEST(ShellCommand, ExecLineStopsAtTheFirstFieldCode)
{
    using V = std::vector<std::string>;
    // Quotes group words that contain spaces, %% gives a single %, and everything from the first
    // field code such as %u, %U, %i or %F onward is dropped.
    struct Case { const char* exec; V args; } cases[] = {
        {"firefox %u", V{"firefox"}},
        {"/usr/bin/browser --new-window %U --ignored", V{"/usr/bin/browser", "--new-window"}},
        {"\"/opt/My Browser/run\" --flag", V{"/opt/My Browser/run", "--flag"}},
        {"env A=1 browser -x %i %u", V{"env", "A=1", "browser", "-x"}},
        {"browser --pct=50%% %F", V{"browser", "--pct=50%"}},
        {"", V{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecLineArguments(c.exec), c.args) << c.exec;
}

TEST(SysInfo, BrowserGenerationFromVersion)
{
    // Each 4.x and 5.x minor not in the table gives 0, every 6.x gives 6, and 7 and later give 7.
    struct Case { int major, minor, generation; } cases[] = {
        {4, 70, 1}, {4, 71, 2}, {4, 72, 3}, {4, 0, 0}, {5, 0, 4}, {5, 50, 5}, {5, 1, 0},
        {6, 0, 6}, {6, 3, 6}, {7, 0, 7}, {11, 0, 7}, {3, 2, 0}, {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSysInfo::BrowserGeneration(c.major, c.minor), c.generation) << c.major << "." << c.minor;
    EXPECT_EQ(CSysInfo::GetBrowserVersion(), 7);
}

TEST(SysInfo, FreeSpaceAndProgramFolder)
{
    CSysInfo info;
    EXPECT_GT(info.GetDiskFreeMB("/tmp"), 0u);
    // A missing or empty path gives 0 MB and not an error.
    EXPECT_EQ(info.GetDiskFreeMB("/no/such/folder/here"), 0u);
    EXPECT_EQ(info.GetDiskFreeMB(""), 0u);
    const std::string folder = info.GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    // The program folder ends with a slash so file names can be appended to it directly.
    EXPECT_EQ(folder.back(), '/');
}

} // namespace
} // namespace kv
