// Script pages in the analyst process: the same links as the program's own
// hidden browser, many workers at once, a stop that returns at once, and an
// analyst that dies or was never there.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/AnalystProcess.h"
#include "engine/AnalystWire.h"
#include "engine/qt/AnalystWinHost.h"
#include "tests/engine/qt/BrowserTestApp.h"

namespace {

const std::string kUrl = "http://127.0.0.1:9/dir/page.html";

std::string PageWithLinks(int n)
{
    return "<html><body><a href='plain" + std::to_string(n) +
           ".html'>Plain</a><script>document.write('<a href=\"gen/' + (" + std::to_string(n) +
           "+1) + '.jpg\">made</a>');</script>"
           "<form action='post.php' method='post'><input name='q' value='v'></form></body></html>";
}

std::vector<std::string> Flat(const ScriptPageResult& result)
{
    std::vector<std::string> out;
    for (const CapturedLink& link : result.links)
        out.push_back(link.url + " | " + link.title + " | " + link.post);
    return out;
}

class AnalystProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kvtest::BrowserTestApp(); }
    CAnalystProcess analyst{KV_ANALYST_EXE};
};

TEST_F(AnalystProcessTest, FindsTheLinksTheProgramsOwnHiddenBrowserFinds)
{
    std::atomic<int> stop{0};
    ScriptPageResult own;
    {
        CAnalystWinHost host;
        own = host.Run(PageWithLinks(1), kUrl, stop);
    }
    ASSERT_TRUE(own.loaded);
    const ScriptPageResult apart = analyst.Run(PageWithLinks(1), kUrl, stop);
    ASSERT_TRUE(apart.loaded);
    EXPECT_EQ(Flat(apart), Flat(own));
    EXPECT_NE(analyst.Pid(), 0);
}

TEST_F(AnalystProcessTest, WorkersAtOnceEachGetTheirOwnPagesLinks)
{
    constexpr int kWorkers = 10;
    std::vector<ScriptPageResult> results(kWorkers);
    std::vector<std::thread> workers;
    std::atomic<int> stop{0};
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] { results[size_t(i)] = analyst.Run(PageWithLinks(i), kUrl, stop); });
    for (auto& w : workers)
        w.join();
    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[size_t(i)].loaded);
        const std::vector<std::string> links = Flat(results[size_t(i)]);
        ASSERT_GE(links.size(), 2u);
        EXPECT_NE(std::find(links.begin(), links.end(),
                            "http://127.0.0.1:9/dir/gen/" + std::to_string(i + 1) + ".jpg | made | "),
                  links.end());
    }
    EXPECT_EQ(analyst.Starts(), 1);
}

TEST_F(AnalystProcessTest, AStopReturnsAtOnceAndTheAnalystGoesOn)
{
    std::atomic<int> stop{0};
    ScriptPageResult looping;
    std::thread worker([&] { looping = analyst.Run("<script>while (true) {}</script>", kUrl, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = 1;
    worker.join();
    EXPECT_FALSE(looping.loaded);
    std::atomic<int> go{0};
    EXPECT_TRUE(analyst.Run(PageWithLinks(2), kUrl, go).loaded);
    EXPECT_EQ(analyst.Starts(), 1);
}

TEST_F(AnalystProcessTest, AnAnalystThatDiesFailsItsPagesAndTheNextPageStartsAnother)
{
    std::atomic<int> stop{0};
    ASSERT_TRUE(analyst.Run(PageWithLinks(3), kUrl, stop).loaded);
    ScriptPageResult waiting;
    std::thread worker([&] { waiting = analyst.Run("<script>while (true) {}</script>", kUrl, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(analyst.Pid(), SIGKILL), 0);
    worker.join();
    EXPECT_FALSE(waiting.loaded);
    EXPECT_TRUE(analyst.Run(PageWithLinks(4), kUrl, stop).loaded);
    EXPECT_EQ(analyst.Starts(), 2);
}

TEST(AnalystProcessMissing, PagesComeBackUnloaded)
{
    CAnalystProcess analyst("/nonexistent/kestrovane-analyst");
    std::atomic<int> stop{0};
    EXPECT_FALSE(analyst.Start());
    EXPECT_FALSE(analyst.Run(PageWithLinks(1), kUrl, stop).loaded);
}

// Results as the program reads them from the analyst: whole, or refused.
TEST(AnalystWire, ResultsRoundTripAndDamagedOnesAreRefused)
{
    ScriptPageResult result;
    result.loaded = true;
    result.links = {{"http://a/1", "one", ""}, {"http://a/2", "", "x=1"}};
    const std::string payload = analyst::ResultPayload(result);
    const auto back = analyst::ParseResultPayload(payload);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->loaded);
    EXPECT_EQ(Flat(*back), Flat(result));

    std::string huge = payload;
    const uint32_t count = 0xFFFFFFFFu;
    huge.replace(4, 4, reinterpret_cast<const char*>(&count), 4);
    for (const std::string& damaged : {payload.substr(0, payload.size() - 1), payload + "x", huge, std::string("\1")})
        EXPECT_FALSE(analyst::ParseResultPayload(damaged)) << damaged.size();

    std::string page;
    std::string url;
    ASSERT_TRUE(analyst::ParseRunPayload(analyst::RunPayload("<p>", "http://a/"), page, url));
    EXPECT_EQ(page, "<p>");
    EXPECT_EQ(url, "http://a/");
}

} // namespace
