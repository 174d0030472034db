// The page analysis with the run's own pieces: external scripts come through
// a worker's HTTP client from a local server, links go into theLinkBase.
#include <gtest/gtest.h>

#include <string>

#include "engine/AnalystWin.h"
#include "engine/LinkBase.h"
#include "engine/XInternet.h"
#include "tests/engine/AnalysisFakes.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/support/TestServer.h"

namespace {

// The page names lib.js in two script tags. The assertions expect one request to the local server,
// yet the text handed to the runner holds the script's body in both places.
TEST(AnalysisWithRun, ScriptsThroughTheClientLinksIntoTheLinkBase)
{
    kvtest::TestServer server;
    int fetches = 0;
    server.Server().Get("/lib.js", [&](const httplib::Request&, httplib::Response& res) {
        ++fetches;
        res.set_content("var fromServer = 1;", "application/javascript");
    });
    server.Start();
    const std::string base = server.BaseUrl();

    kvtest::RunningTasks tasks;
    tasks.Add(kvtest::MakeRunningTask(7, base + "/index.html"));
    // theLinkBase is a global shared with other tests. It is emptied and un-stopped here so that
    // the links the analysis finds are queued, and it is stopped again at the end.
    theLinkBase.Clear();
    theLinkBase.SetStopped(false);

    CXInternet client;
    client.SetRequestAttempts(1);
    client.SetTimeout(10000);
    // A session must be open before the window fetches external scripts through the client.
    ASSERT_EQ(client.OpenSession(), 0);
    {
        FakeRunner runner;
        CAnalystWin window;
        window.SetInternet(&client);
        window.BindScriptParser(&runner);
        const std::string page = "<script src=lib.js></script><script src=lib.js></script>"
                                 "<a href=second.html>The second page of it</a>";
        // Task 7 matches the running task added above. The level 0 passed here becomes level 1 on
        // the found link. The final 1 turns script support on, so the page reaches the runner.
        EXPECT_EQ(window.Analyse(page, base + "/index.html", "", 7, 0, 1), 1);
        ASSERT_EQ(runner.pages.size(), 1u);
        // Each fetched script is inlined as its own SCRIPT block, with CRLF line ends.
        EXPECT_NE(runner.pages[0].find("<SCRIPT>var fromServer = 1;\r\n</SCRIPT>\r\n<SCRIPT>var fromServer = 1;"),
                  std::string::npos)
            << runner.pages[0];
        EXPECT_EQ(fetches, 1);
    }

    LinkItem link;
    // The only queued link is the anchor the HTML parser found, not one from the runner, whose
    // answer stays empty.
    theLinkBase.PopLink(link);
    EXPECT_EQ(link.taskId, 7);
    EXPECT_NE(link.url.find("/second.html"), std::string::npos) << link.url;
    EXPECT_EQ(link.title, "The second page of it");
    EXPECT_EQ(link.level, 1);

    theLinkBase.Clear();
    theLinkBase.SetStopped(true);
    CXInternet::CloseSession();
}

} // namespace
