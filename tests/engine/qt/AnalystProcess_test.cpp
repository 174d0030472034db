// Script pages in the analyst process: the same links as the program's own
// hidden browser, many workers at once, a stop that returns at once, an
// analyst killed under its pages (they are read all the same), and one that
// was never there.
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

// Each result is its page's (PageWithLinks of its index): read, with the
// link its script made.
void ExpectEachPagesOwnLinks(const std::vector<ScriptPageResult>& results)
{
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[i].loaded);
        const std::vector<std::string> links = Flat(results[i]);
        ASSERT_GE(links.size(), 2u);
        EXPECT_NE(std::find(links.begin(), links.end(),
                            "http://127.0.0.1:9/dir/gen/" + std::to_string(i + 1) + ".jpg | made | "),
                  links.end());
    }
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
        CHiddenPagePool pages;
        CAnalystWinHost host(pages);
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
    ExpectEachPagesOwnLinks(results);
    EXPECT_EQ(analyst.Starts(), 1);
}

// A stop is seen within a wait slice; a stop that went unheeded would end
// only with the page's own budget in the analyst's browser (over 10 s for
// a looping page). The bound leaves room for any load.
constexpr auto kStopBound = std::chrono::seconds(2);

TEST_F(AnalystProcessTest, AStopReturnsAtOnceAndTheAnalystGoesOn)
{
    std::atomic<int> stop{0};
    ASSERT_TRUE(analyst.Run(PageWithLinks(0), kUrl, stop).loaded);  // up, and its page is looping below
    ScriptPageResult looping;
    std::thread worker([&] { looping = analyst.Run("<script>while (true) {}</script>", kUrl, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopped = std::chrono::steady_clock::now();
    stop = 1;
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, kStopBound);
    EXPECT_FALSE(looping.loaded);
    std::atomic<int> go{0};
    EXPECT_TRUE(analyst.Run(PageWithLinks(2), kUrl, go).loaded);
    EXPECT_EQ(analyst.Starts(), 1);
}

TEST_F(AnalystProcessTest, AnAnalystThatIsKilledHasItsPagesReadByFreshOnes)
{
    std::atomic<int> stop{0};
    ASSERT_TRUE(analyst.Run(PageWithLinks(3), kUrl, stop).loaded);
    // Pages whose script works 2 s on the clock: in flight when the analyst
    // is killed, for no page of its own.
    constexpr int kWorkers = 3;
    std::vector<ScriptPageResult> results(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&, i] {
            results[size_t(i)] =
                analyst.Run("<script>var t = Date.now() + 2000; while (Date.now() < t) {}</script>" + PageWithLinks(i),
                            kUrl, stop);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(analyst.Pid(), SIGKILL), 0);
    for (auto& w : workers)
        w.join();
    ExpectEachPagesOwnLinks(results);
    EXPECT_GE(analyst.Starts(), 2);
    EXPECT_TRUE(analyst.Run(PageWithLinks(4), kUrl, stop).loaded);
}

TEST_F(AnalystProcessTest, TheAnswerLeavesOutTheAddressesTheProgramWouldNotRecord)
{
    // Addresses of 1,024 bytes or more get no record: the analyst leaves
    // them out of its answer, whether the page navigates to them or links
    // them.
    const std::string longPath = std::string(1100, 'x') + ".html";
    const std::string page = "<html><body><a href='" + longPath + "'>long</a><a href='short.html'>short</a><script>"
                             "window.open('" + longPath + "?open'); window.open('opened.html');</script></body></html>";
    std::atomic<int> stop{0};
    const ScriptPageResult result = analyst.Run(page, kUrl, stop);
    ASSERT_TRUE(result.loaded);
    EXPECT_FALSE(result.capped);
    EXPECT_EQ(Flat(result), (std::vector<std::string>{"http://127.0.0.1:9/dir/opened.html |  | ",
                                                      "http://127.0.0.1:9/dir/short.html | short | "}));
}

TEST(AnalystWinHostLinks, NavigationsToAddressesFarTooLongToRecordAreNotKept)
{
    kvtest::BrowserTestApp();
    CHiddenPagePool pages;
    CAnalystWinHost host(pages);
    const std::string page = "<script>window.open('" + std::string(3000, 'y') +
                             ".html'); window.open('opened.html');</script><a href='short.html'>short</a>";
    std::atomic<int> stop{0};
    const ScriptPageResult result = host.Run(page, kUrl, stop);
    ASSERT_TRUE(result.loaded);
    EXPECT_EQ(Flat(result), (std::vector<std::string>{"http://127.0.0.1:9/dir/opened.html |  | ",
                                                      "http://127.0.0.1:9/dir/short.html | short | "}));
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

    // A page whose renderer grew too large says so; the other failures are
    // the program's own to tell.
    for (const ScriptPageFailure failure : {ScriptPageFailure::TooLarge, ScriptPageFailure::Failed}) {
        ScriptPageResult failed;
        failed.failure = failure;
        const auto told = analyst::ParseResultPayload(analyst::ResultPayload(failed));
        ASSERT_TRUE(told);
        EXPECT_FALSE(told->loaded);
        EXPECT_EQ(told->failure,
                  failure == ScriptPageFailure::TooLarge ? ScriptPageFailure::TooLarge : ScriptPageFailure::None);
    }

    std::string huge = payload;
    const uint32_t count = 0xFFFFFFFFu;
    huge.replace(4, 4, reinterpret_cast<const char*>(&count), 4);
    std::string loadedTooLarge = payload;
    loadedTooLarge[0] |= 4;  // read whole, and too large: no analyst says both
    for (const std::string& damaged :
         {payload.substr(0, payload.size() - 1), payload + "x", huge, std::string("\1"), loadedTooLarge})
        EXPECT_FALSE(analyst::ParseResultPayload(damaged)) << damaged.size();

    // No more links than a page hands over, whatever the frame says.
    ScriptPageResult many;
    many.loaded = true;
    many.links.assign(kMaxPageLinks + 1, CapturedLink{"http://a/x", "", ""});
    const auto cut = analyst::ParseResultPayload(analyst::ResultPayload(many));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->capped);
    EXPECT_EQ(cut->links.size(), kMaxPageLinks);
    std::string over = analyst::ResultPayload(many);
    const uint32_t tooMany = uint32_t(kMaxPageLinks) + 1;
    over.replace(4, 4, reinterpret_cast<const char*>(&tooMany), 4);
    over += std::string(12, '\0');
    EXPECT_FALSE(analyst::ParseResultPayload(over));

    // No more bytes than the bound either: the first links that fit stay
    // and the page is capped.
    ScriptPageResult heavy;
    heavy.loaded = true;
    const std::string post(analyst::kMaxResultPayload / 3, 'p');
    heavy.links.assign(4, CapturedLink{"http://a/x", "", post});
    const std::string heavyPayload = analyst::ResultPayload(heavy);
    EXPECT_LE(heavyPayload.size(), analyst::kMaxResultPayload);
    const auto heavyBack = analyst::ParseResultPayload(heavyPayload);
    ASSERT_TRUE(heavyBack);
    EXPECT_TRUE(heavyBack->capped);
    EXPECT_EQ(heavyBack->links.size(), 2u);

    std::string side;
    uint32_t version = 0;
    ASSERT_TRUE(analyst::ParseHelloPayload(analyst::HelloPayload(analyst::kAnalystSide), side, version));
    EXPECT_EQ(side, analyst::kAnalystSide);
    EXPECT_EQ(version, analyst::kWireVersion);

    std::string page;
    std::string url;
    ASSERT_TRUE(analyst::ParseRunPayload(analyst::RunPayload("<p>", "http://a/"), page, url));
    EXPECT_EQ(page, "<p>");
    EXPECT_EQ(url, "http://a/");
}

} // namespace
