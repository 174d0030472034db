// A page whose script makes far more links than any real page hands over
// its first kMaxPageLinks, is recorded once in the error database with the
// reason, and the run goes on to its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Project.h"
#include "engine/AnalystProcess.h"
#include "engine/AnalystWin.h"
#include "engine/RunSession.h"
#include "engine/qt/AnalystWinHost.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/engine/qt/BrowserTestApp.h"
#include "tests/support/ErrorRows.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace {

const std::string kUrl = "http://127.0.0.1:9/dir/page.html";

// A small page whose script makes `count` links, none of them in the run's
// scope, and one picture link the HTML parser does not see.
std::string ManyLinks(int count)
{
    return "<html><body><script>"
           "var b = document.body;"
           "for (var i = 0; i < " +
           std::to_string(count) +
           "; i++) { var a = document.createElement('a'); a.href = 'http://elsewhere.invalid/' + i + '.html';"
           " b.appendChild(a); }"
           "</script></body></html>";
}

constexpr int kManyLinks = 30000;

TEST(PageLinkLimit, BothBrowsersHandOverAtMostTheLimit)
{
    kvtest::BrowserTestApp();
    std::atomic<int> stop{0};
    CHiddenPagePool pages;
    CAnalystWinHost host(pages);
    CAnalystProcess analyst(KV_ANALYST_EXE);
    for (IScriptPageRunner* runner : std::initializer_list<IScriptPageRunner*>{&host, &analyst}) {
        const ScriptPageResult result = runner->Run(ManyLinks(kManyLinks), kUrl, stop);
        ASSERT_TRUE(result.loaded);
        EXPECT_TRUE(result.capped);
        ASSERT_EQ(result.links.size(), kMaxPageLinks);
        EXPECT_EQ(result.links.front().url, "http://elsewhere.invalid:80/0.html");
        EXPECT_EQ(result.links.back().url, "http://elsewhere.invalid:80/" + std::to_string(kMaxPageLinks - 1) + ".html");

        // A page of exactly the limit is whole.
        const ScriptPageResult whole = runner->Run(ManyLinks(int(kMaxPageLinks)), kUrl, stop);
        ASSERT_TRUE(whole.loaded);
        EXPECT_FALSE(whole.capped);
        EXPECT_EQ(whole.links.size(), kMaxPageLinks);
    }
    // The page that built the huge document does not keep its renderer.
    EXPECT_EQ(host.PagesRecycled(), 1);
}

TEST(PageLinkLimit, APageOverTheLimitIsRecordedOnceAndTheRunGoesOn)
{
    kvtest::BrowserTestApp();
    kvtest::RunGlobals globals;
    theOptions.delay = 0;
    kvtest::TempDir dir{"kv-linklimit"};
    kvtest::TestServer http;
    const std::string many = ManyLinks(kManyLinks);
    http.Server().Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><a href='many.html'>many</a><a href='plain.html'>plain</a></body></html>",
                        "text/html");
    });
    http.Server().Get("/many.html", [&many](const httplib::Request&, httplib::Response& res) {
        res.set_content(many, "text/html");
    });
    http.Server().Get("/plain.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>plain</body></html>", "text/html");
    });
    http.Start();

    CHiddenPagePool pages;
    CAnalystWinHost window(pages);
    RunSessionOptions options;
    options.project = dir.file("limit.kvp");
    options.url = http.BaseUrl() + "/index.html";
    options.threads = 1;
    options.scriptSupport = 1;
    options.pageScope = 1;  // the start page's host
    options.scriptRunner = [&window](int) { return &window; };
    options.runEventLoop = kv::RunEventLoopFor;

    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    EXPECT_EQ(result.pages, 2);   // index and plain
    EXPECT_EQ(result.failed, 1);  // many
    EXPECT_EQ(kvtest::ReadErrorTexts(CProject::DataFolderOf(options.project) + "Project.log"),
              std::vector<std::string>{http.BaseUrl() + "/many.html Too many links on the page: only the first "
                                                        "10000 were taken"});
}

} // namespace
