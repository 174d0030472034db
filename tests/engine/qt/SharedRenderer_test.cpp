// Hidden pages that share one renderer (the engine held to a single renderer
// process): a page whose script never ends fails alone when its budget runs
// out and its renderer is ended; the page that only shared that renderer,
// waiting behind the endless script, is loaded again in a fresh one and read.
//
// The renderer limit is read once per process: ctest runs each test in a
// process of its own; in a process where another test set the limit first,
// the pages get renderers of their own and the test is skipped.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
};

// A page and the answer it gave.
struct Page {
    std::unique_ptr<CXBrowser> browser =
        std::make_unique<CXBrowser>(kv::HiddenBrowserProfile(), false, nullptr);
    std::optional<bool> loaded;
    Page()
    {
        QObject::connect(browser.get(), &CXBrowser::Loaded, browser.get(), [this](bool ok) {
            loaded = ok;
            // As the analysis window does: a page cut off while its own
            // script may still run has its renderer ended.
            if (!ok && browser->RendererMayBeBusy())
                browser->EndRenderer();
        });
    }
};

TEST_F(SharedRenderer, APageThatRunsOutFailsAloneAndItsNeighbourIsLoadedAgain)
{
    kvtest::TestServer net;
    net.Start();
    Page endless;
    Page honest;
    // Both blank documents are in the renderer before the endless script
    // starts; the honest page's write then waits behind it.
    endless.browser->LoadHtml("<html><body><script>while (true) {}</script></body></html>",
                              net.BaseUrl() + "/loop.html");
    honest.browser->LoadHtml("<html><body><script>document.write('<a href=\"next.html\">n</a>')</script></body></html>",
                             net.BaseUrl() + "/p.html");
    ASSERT_TRUE(kvtest::SpinUntil(
        [&] { return endless.browser->renderProcessPid() > 0 && honest.browser->renderProcessPid() > 0; }, 10000));
    if (kvtest::RendererProcessCount() > 1 ||
        endless.browser->renderProcessPid() != honest.browser->renderProcessPid())
        GTEST_SKIP() << "the pages got renderers of their own (the renderer limit was set before this test)";

    ASSERT_TRUE(kvtest::SpinUntil([&] { return endless.loaded && honest.loaded; }, 120000));
    EXPECT_FALSE(*endless.loaded);
    ASSERT_TRUE(*honest.loaded);
    ASSERT_EQ(honest.browser->CapturedLinks().size(), 1u);
    EXPECT_EQ(honest.browser->CapturedLinks()[0].url, net.BaseUrl() + "/next.html");
}

} // namespace
