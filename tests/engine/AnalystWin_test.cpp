#include <gtest/gtest.h>

#include <string>

#include "engine/AnalystWin.h"
#include "engine/ErrorLogText.h"
#include "tests/engine/AnalysisFakes.h"

namespace {

const char kPage[] = "http://example.com/dir/page.html";

struct Analysis {
    RecordingSink sink;
    FakeRunner runner;
    CAnalystWin window;
    Analysis()
    {
        window.SetLinkSink(&sink);
        window.BindScriptParser(&runner);
    }
};

TEST(AnalystWin, ScriptSupportOffNeverReachesTheBrowser)
{
    Analysis a;
    EXPECT_EQ(a.window.Analyse("<script>x()</script><a href=x.html>", kPage, "", 1, 0, 0), 1);
    EXPECT_TRUE(a.runner.pages.empty());
    EXPECT_EQ(a.sink.links.size(), 1u);
}

TEST(AnalystWin, PagesWithSomethingToRunGoThroughTheBrowser)
{
    Analysis a;
    const int before = g_nScriptPages.load();
    const std::string page = "<p onmouseover='show()'>page</p>";
    EXPECT_EQ(a.window.Analyse(page, kPage, "", 1, 0, 1), 1);
    ASSERT_EQ(a.runner.pages.size(), 1u);
    EXPECT_EQ(a.runner.pages[0], page);
    EXPECT_EQ(a.runner.urls[0], kPage);
    EXPECT_EQ(g_nScriptPages.load(), before + 1);

    // An empty page has an empty script page: no browser.
    EXPECT_EQ(a.window.Analyse("", kPage, "", 1, 0, 1), 1);
    EXPECT_EQ(a.runner.pages.size(), 1u);
}

TEST(AnalystWin, AnInertPageGivesTheBrowsersLinksWithoutTheBrowser)
{
    Analysis a;
    const int before = g_nScriptPages.load();
    // The link element is one the browser collects and the HTML parser does
    // not read; its record is made as the browser's would be.
    EXPECT_EQ(a.window.Analyse("<title>Page title</title><link rel=next href='next.html'><a href=b.html>B</a>",
                               kPage, "Incoming link title", 4, 2, 1),
              1);
    EXPECT_TRUE(a.runner.pages.empty());
    EXPECT_EQ(g_nScriptPages.load(), before + 1);
    ASSERT_EQ(a.sink.Urls(), (std::vector<std::string>{"http://example.com:80/dir/b.html",
                                                       "http://example.com:80/dir/next.html",
                                                       "http://example.com:80/dir/b.html"}));
    const LinkItem& next = a.sink.links[1];
    EXPECT_EQ(next.title, "Incoming link title");
    EXPECT_EQ(next.referrer, kPage);
    EXPECT_EQ(next.taskId, 4);
    EXPECT_EQ(next.level, 3);

    // Off, the same page goes through the browser.
    a.window.SetInertPageShortcut(false);
    a.window.Analyse("<a href=b.html>B</a>", kPage, "", 4, 2, 1);
    EXPECT_EQ(a.runner.pages.size(), 1u);
}

TEST(AnalystWin, ALinkWhoseLaidOutTitleMattersGoesThroughTheBrowser)
{
    // The browser would title a link the HTML parser did not find (its query
    // differs once escaped) with the text of its layout, which a style sheet
    // may change: only the browser can tell.
    Analysis a;
    EXPECT_EQ(a.window.Analyse("<style>a {text-transform: uppercase}</style><a href='q.php?a=b/c'>cats</a>", kPage,
                               "", 1, 0, 1),
              1);
    EXPECT_EQ(a.runner.pages.size(), 1u);

    // Without the style, its title is its text.
    Analysis b;
    EXPECT_EQ(b.window.Analyse("<a href='q.php?a=b/c'>  black   cats </a>", kPage, "", 1, 0, 1), 1);
    EXPECT_TRUE(b.runner.pages.empty());
    ASSERT_EQ(b.sink.links.size(), 2u);
    EXPECT_EQ(b.sink.links[1].url, "http://example.com:80/dir/q.php?a=b%2Fc");
    EXPECT_EQ(b.sink.links[1].title, "black cats");
}

TEST(AnalystWin, CapturedLinksBecomeLinkRecords)
{
    Analysis a;
    a.runner.answer = {
        {"next.html", "  Next pictures  ", ""},
        {"'quoted.html'", "", ""},
        {"http://example.com/search.php", "", "q=cats&page=2"},
        {"\"http://other.org/x.jpg\"", " ", ""},
    };
    const char kScriptPage[] = "<title>Page title</title><script>go()</script>";
    EXPECT_EQ(a.window.Analyse(kScriptPage, kPage, "Incoming link title", 4, 2, 1), 1);
    ASSERT_EQ(a.sink.links.size(), 4u);
    const auto& l = a.sink.links;
    EXPECT_EQ(l[0].url, "http://example.com:80/dir/next.html");
    EXPECT_EQ(l[0].title, "Next pictures");
    EXPECT_EQ(l[1].url, "http://example.com:80/dir/quoted.html");
    EXPECT_EQ(l[1].title, "Incoming link title");
    EXPECT_EQ(l[2].url, "http://example.com:80/search.php");
    EXPECT_EQ(l[2].postData, "q=cats&page=2");
    EXPECT_EQ(l[3].url, "http://other.org:80/x.jpg");
    for (const auto& link : l) {
        EXPECT_EQ(link.referrer, kPage);
        EXPECT_EQ(link.taskId, 4);
        EXPECT_EQ(link.level, 3);
        EXPECT_EQ(link.kind, LINK_UNKNOWN);
    }

    // An incoming title under 8 characters gives way to the page title.
    a.sink.links.clear();
    a.runner.answer = {{"x.html", "", ""}};
    a.window.Analyse(kScriptPage, kPage, "Short", 4, 2, 1);
    ASSERT_EQ(a.sink.links.size(), 1u);
    EXPECT_EQ(a.sink.links[0].title, "Page title");
}

TEST(AnalystWin, BrowserFailures)
{
    Analysis a;
    a.runner.loaded = false;
    a.runner.answer = {{"x.html", "", ""}};
    EXPECT_EQ(a.window.Analyse("<p>page</p><script>go()</script>", kPage, "", 1, 0, 1), 0);
    EXPECT_TRUE(a.sink.links.empty());
    EXPECT_EQ(a.window.ScriptFailures(), 1);  // the worker records the page
    // Fetched, but not analysed: the row says so, not that the fetch failed.
    EXPECT_EQ(a.window.LastFailureStatus(), ERRLOG_ANALYSIS_FAILED);
    EXPECT_STREQ(ErrorLogTextFor(a.window.LastFailureStatus()).text,
                 "The page was read, but its analysis in the browser failed");

    // Each way the browser gives a page up has a row of its own.
    const struct {
        ScriptPageFailure failure;
        int32_t status;
        const char* text;
    } kRows[] = {
        {ScriptPageFailure::Failed, ERRLOG_ANALYSIS_FAILED, "The page was read, but its analysis in the browser failed"},
        {ScriptPageFailure::Late, ERRLOG_ANALYSIS_LATE, "The page's analysis did not end in time"},
        {ScriptPageFailure::TooLarge, ERRLOG_ANALYSIS_TOO_LARGE,
         "The page grew too large in the browser: its analysis was ended"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.text);
        a.runner.failure = row.failure;
        EXPECT_EQ(a.window.Analyse("<p>page</p><script>go()</script>", kPage, "", 1, 0, 1), 0);
        EXPECT_EQ(a.window.LastFailureStatus(), row.status);
        EXPECT_STREQ(ErrorLogTextFor(a.window.LastFailureStatus()).text, row.text);
    }

    // Without a browser the HTML parser's analysis is all there is: no failure.
    CAnalystWin unbound;
    RecordingSink sink;
    unbound.SetLinkSink(&sink);
    EXPECT_EQ(unbound.Analyse("<a href=x.html><script>go()</script>", kPage, "", 1, 0, 1), 0);
    EXPECT_EQ(sink.links.size(), 1u);  // the HTML parser's links stand
    EXPECT_EQ(unbound.ScriptFailures(), 0);
}

TEST(AnalystWin, Stop)
{
    Analysis a;
    a.window.SetStopFlag(1);
    EXPECT_EQ(a.window.Analyse("<a href=x.html>", kPage, "", 1, 0, 1), 0);
    EXPECT_TRUE(a.sink.links.empty());
    EXPECT_TRUE(a.runner.pages.empty());

    // A stop that comes during the HTML parse skips the browser; the page
    // still counts as analysed.
    struct StoppingSink : ILinkSink {
        CAnalystWin* window = nullptr;
        int AddLink(LinkItem&) override
        {
            window->SetStopFlag(1);
            return 1;
        }
    } stopping;
    FakeRunner runner;
    CAnalystWin window;
    stopping.window = &window;
    window.SetLinkSink(&stopping);
    window.BindScriptParser(&runner);
    EXPECT_EQ(window.Analyse("<a href=x.html>", kPage, "", 1, 0, 1), 1);
    EXPECT_TRUE(runner.pages.empty());
    EXPECT_EQ(window.ScriptFailures(), 0);
}

TEST(AnalystWin, LongPagesAreCut)
{
    Analysis a;
    std::string page(3 << 20, 'x');
    page.replace(0, 23, "<p onclick='go()'>p</p>");
    page.replace(CAnalystWin::kMaxPageLength - 20, 15, "<a href=in.htm>");
    page.replace(CAnalystWin::kMaxPageLength + 10, 15, "<a href=no.htm>");
    EXPECT_EQ(a.window.Analyse(page, kPage, "", 1, 0, 1), 1);
    EXPECT_EQ(a.sink.Urls(), (std::vector<std::string>{"http://example.com:80/dir/in.htm"}));
    ASSERT_EQ(a.runner.pages.size(), 1u);
    EXPECT_EQ(a.runner.pages[0].size(), CAnalystWin::kMaxPageLength);
}

} // namespace

namespace {

TEST(AnalystWin, APlainPageCutInATagIsReadWithoutTheBrowser)
{
    // A plain page of many links, cut at the analysis limit in the middle of
    // a tag: the browser drops an unfinished last tag, and so does the
    // reading without it, so every link is taken and nothing is recorded.
    std::string page = "<html><body>";
    int links = 0;
    while (page.size() < CAnalystWin::kMaxPageLength + 100) {
        page += "<a href='p" + std::to_string(links) + ".html'>page " + std::to_string(links) + "</a>\n";
        ++links;
    }
    Analysis a;
    for (const size_t cut : {size_t(0), size_t(7), size_t(14)}) {
        SCOPED_TRACE(cut);
        // Cut inside "<a href='pN.html'>": in its name, its attribute, its value.
        const size_t last = page.rfind("<a href=", CAnalystWin::kMaxPageLength - 20);
        std::string text = page.substr(0, last + 2 + cut) + std::string(CAnalystWin::kMaxPageLength, ' ');
        a.sink.links.clear();
        a.runner.pages.clear();
        EXPECT_EQ(a.window.Analyse(text, kPage, "", 1, 0, 1), 1);
        EXPECT_TRUE(a.runner.pages.empty()) << "the page went to the browser";
        EXPECT_EQ(a.window.ScriptFailures(), 0);
        EXPECT_GT(a.sink.links.size(), kMaxPageLinks);
    }
}

} // namespace
