// Hidden pages that share one renderer (the engine held to a single renderer
// process): a page whose script never ends fails alone when its budget runs
// out and its renderer is ended, and a page that grows its renderer past the
// memory bound fails alone once it grows a fresh one past it too, and a page
// that only kept its renderer large leaves its neighbours read; the page that
// only shared that renderer, waiting behind the other's script, is loaded
// again in a fresh one and read, its own work begun only then; so is one
// whose own work had begun when the other's script took the renderer.
//
// The renderer limit is read once per process: these tests build into an
// executable of their own (tests/CMakeLists.txt), where no other test set it
// first.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/qt/RendererWatch.h"
#include "engine/qt/XBrowser.h"
#include "tests/engine/qt/BrowserTestApp.h"
#include "tests/support/TestServer.h"

namespace {

class SharedRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kv::PrepareBrowserEngine(1);
        kvtest::BrowserTestApp();
    }
    void TearDown() override { kv::CRendererWatch::Instance().SetBoundKB(0); }
};

// A page, the answer it gave, and what befell both pages in order.
struct Page {
    std::unique_ptr<CXBrowser> browser =
        std::make_unique<CXBrowser>(kv::HiddenBrowserProfile(), false, nullptr);
    std::optional<bool> loaded;
    Page(const std::string& name, std::vector<std::string>& events)
    {
        QObject::connect(browser.get(), &CXBrowser::Loaded, browser.get(), [this, name, &events](bool ok) {
            loaded = ok;
            events.push_back(name + (ok ? " read" : " failed"));
            // As the analysis window does: a page cut off while its own
            // script may still run has its renderer ended.
            if (!ok && browser->RendererMayBeBusy())
                browser->EndRenderer();
        });
        QObject::connect(browser.get(), &CXBrowser::Begun, browser.get(),
                         [name, &events] { events.push_back(name + " begun"); });
        QObject::connect(browser.get(), &CXBrowser::Waiting, browser.get(),
                         [name, &events] { events.push_back(name + " waits"); });
    }
};

const char kHonestPage[] = "<html><body><script>document.write('<a href=\"next.html\">n</a>')</script></body></html>";

struct Case {
    const char* name;
    const char* page;  // the page that holds the renderer
    bool tooLarge;     // it fails for its renderer's size, not its time
};

// Some 400 MB of numbers in one second, kept while the script goes on: a
// renderer of about 100 MB grows past a bound of 300 MB while the page runs
// (after its script, the page would be read whole).
const char kGrowingPage[] =
    "<html><body><script>var keep = []; for (var i = 0; i < 50; i++) keep.push(new Array(1 << 20).fill(i + 0.5));"
    "var t = Date.now() + 3000; while (Date.now() < t) {}</script><a href='grown.html'>g</a></body></html>";

class SharedRendererCases : public SharedRenderer, public ::testing::WithParamInterface<Case> {};

TEST_P(SharedRendererCases, ThePageThatHeldTheRendererFailsAloneAndItsNeighbourIsLoadedAgain)
{
    const Case& c = GetParam();
    if (c.tooLarge)
        kv::CRendererWatch::Instance().SetBoundKB(300 * 1024);
    kvtest::TestServer net;
    net.Start();
    std::vector<std::string> events;
    Page holder("holder", events);
    Page honest("honest", events);
    // Both blank documents are in the renderer before the holder's script
    // starts; the honest page's write then waits behind it.
    holder.browser->LoadHtml(c.page, net.BaseUrl() + "/holder.html");
    honest.browser->LoadHtml(kHonestPage, net.BaseUrl() + "/p.html");
    ASSERT_TRUE(kvtest::SpinUntil(
        [&] { return holder.browser->renderProcessPid() > 0 && honest.browser->renderProcessPid() > 0; }, 10000));
    ASSERT_EQ(holder.browser->renderProcessPid(), honest.browser->renderProcessPid());
    ASSERT_EQ(kvtest::RendererProcessCount(), 1);

    ASSERT_TRUE(kvtest::SpinUntil([&] { return holder.loaded && honest.loaded; }, 120000));
    EXPECT_FALSE(*holder.loaded);
    EXPECT_EQ(holder.browser->TooLarge(), c.tooLarge);
    ASSERT_TRUE(*honest.loaded);
    ASSERT_EQ(honest.browser->CapturedLinks().size(), 1u);
    EXPECT_EQ(honest.browser->CapturedLinks()[0].url, net.BaseUrl() + "/next.html");
    if (!c.tooLarge) {
        // The honest page's own work began only in its fresh renderer, after
        // the holder had failed: its budget never ran while it waited.
        EXPECT_EQ(events, (std::vector<std::string>{"holder begun", "holder failed", "honest waits", "honest begun",
                                                    "honest read"}));
        return;
    }
    // The holder grew the renderer while the honest page waited behind it:
    // both are loaded again in a fresh renderer, the holder fails once it
    // grows one past the bound alone, and the honest page's own work began
    // only in a fresh renderer.
    std::vector<std::string> holderEvents;
    std::ranges::copy_if(events, std::back_inserter(holderEvents),
                         [](const std::string& e) { return e.starts_with("holder"); });
    ASSERT_GE(holderEvents.size(), 4u) << ::testing::PrintToString(events);
    EXPECT_EQ(std::vector<std::string>(holderEvents.begin(), holderEvents.begin() + 3),
              (std::vector<std::string>{"holder begun", "holder waits", "holder begun"}));
    EXPECT_EQ(holderEvents.back(), "holder failed");
    EXPECT_GT(std::ranges::find(events, "honest begun"), std::ranges::find(events, "honest waits"))
        << ::testing::PrintToString(events);
    std::vector<std::string> honestEvents;
    std::ranges::copy_if(events, std::back_inserter(honestEvents),
                         [](const std::string& e) { return e.starts_with("honest"); });
    EXPECT_EQ(honestEvents.back(), "honest read");
}

TEST_F(SharedRenderer, APageHeldUpInALaterStepByItsNeighboursScriptWaitsAndIsRead)
{
    // The honest page's own work has begun (its write takes 1 s, firing its
    // select list 2 s) when the holder is loaded beside it: the holder's
    // endless script takes the renderer after the honest page's firing, and
    // the honest page's next step runs out of time behind it. It waits
    // instead of failing; the holder fails, its renderer is ended, and the
    // honest page is loaded again in a fresh one and read.
    kvtest::TestServer net;
    net.Start();
    std::vector<std::string> events;
    Page holder("holder", events);
    Page honest("honest", events);
    QObject::connect(honest.browser.get(), &CXBrowser::Begun, holder.browser.get(), [&] {
        if (!holder.browser->IsLoading() && !holder.loaded)
            holder.browser->LoadHtml("<html><body><script>while (true) {}</script></body></html>",
                                     net.BaseUrl() + "/holder.html");
    });
    honest.browser->LoadHtml(
        "<html><body><script>var t = Date.now() + 1000; while (Date.now() < t) {}</script>"
        "<select name='s' onchange='var t = Date.now() + 1000; while (Date.now() < t) {}'>"
        "<option>a</option><option>b</option></select><a href='next.html'>n</a></body></html>",
        net.BaseUrl() + "/p.html");

    ASSERT_TRUE(kvtest::SpinUntil([&] { return holder.loaded && honest.loaded; }, 120000));
    EXPECT_FALSE(*holder.loaded);
    ASSERT_TRUE(*honest.loaded) << ::testing::PrintToString(events);
    ASSERT_EQ(honest.browser->CapturedLinks().size(), 1u);
    EXPECT_EQ(honest.browser->CapturedLinks()[0].url, net.BaseUrl() + "/next.html");
    EXPECT_EQ(events, (std::vector<std::string>{"honest begun", "holder begun", "honest waits", "holder failed",
                                                "honest waits", "honest begun", "honest read"}));
}

TEST_F(SharedRenderer, APageThatKeepsTheRendererNearTheBoundLeavesEveryHonestPageBesideItRead)
{
    // The holder keeps some 240 MB once its script is done, and is read; the
    // bound is set 40 MB above what the renderer then holds. Honest pages in
    // the same renderer whose script uses an 80 MB buffer a moment (300 ms,
    // so that the watch's sampling sees it) take it past the bound: the one at work is loaded again in a fresh renderer,
    // where it alone stays well within the bound, and is read, as is every
    // other honest page.
    kvtest::TestServer net;
    net.Start();
    std::vector<std::string> events;
    Page holder("holder", events);
    holder.browser->LoadHtml("<html><body><script>var keep = []; for (var i = 0; i < 30; i++)"
                             " keep.push(new Array(1 << 20).fill(i + 0.5));</script>"
                             "<a href='held.html'>h</a></body></html>",
                             net.BaseUrl() + "/holder.html");
    ASSERT_TRUE(kvtest::SpinUntil([&] { return holder.loaded.has_value(); }, 120000));
    ASSERT_TRUE(*holder.loaded);
    kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
    const long held = holder.browser->RendererMemoryKB();
    ASSERT_GT(held, 0);
    watch.SetBoundKB(held + 40 * 1024);
    const int endedBefore = watch.Ended();

    constexpr int kHonest = 6;
    std::vector<std::unique_ptr<Page>> honest;
    for (int i = 0; i < kHonest; ++i) {
        honest.push_back(std::make_unique<Page>("honest" + std::to_string(i), events));
        honest.back()->browser->LoadHtml(
            "<html><body><script>var m = new Uint8Array(80 << 20); m.fill(1);"
            " var t = Date.now() + 300; while (Date.now() < t) {} m = null;"
            "document.write('<a href=\"next" + std::to_string(i) + ".html\">n</a>');</script></body></html>",
            net.BaseUrl() + "/p" + std::to_string(i) + ".html");
    }
    ASSERT_TRUE(kvtest::SpinUntil(
        [&] { return std::ranges::all_of(honest, [](const auto& page) { return page->loaded.has_value(); }); },
        240000));
    for (int i = 0; i < kHonest; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(*honest[i]->loaded) << ::testing::PrintToString(events);
        EXPECT_FALSE(honest[i]->browser->TooLarge());
        ASSERT_EQ(honest[i]->browser->CapturedLinks().size(), 1u);
        EXPECT_EQ(honest[i]->browser->CapturedLinks()[0].url, net.BaseUrl() + "/next" + std::to_string(i) + ".html");
    }
    // The holder's renderer was ended under an honest page.
    EXPECT_GT(watch.Ended(), endedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, SharedRendererCases,
    ::testing::Values(Case{"RunsOut", "<html><body><script>while (true) {}</script></body></html>", false},
                      Case{"GrowsTooLarge", kGrowingPage, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
