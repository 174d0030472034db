// Script pages in the real hidden browser (Qt WebEngine, offscreen): links
// made by scripts, forms with their post data, new windows, dialogs, select
// lists, pages that loop or leave, and nothing ever reaching the network or
// the desktop.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "engine/qt/AnalystWinHost.h"
#include "engine/qt/BrowserModules.h"
#include "engine/qt/RendererWatch.h"
#include "engine/qt/XBrowser.h"
#include "platform/hook/WindowCallHook.h"
#include "tests/engine/qt/BrowserTestApp.h"
#include "tests/support/TestServer.h"

namespace {

// A server that answers everything and counts what it was asked: a hidden
// page must never reach it.
struct CountingServer {
    kvtest::TestServer server;
    std::atomic<int> hits{0};
    CountingServer()
    {
        server.Server().set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("<html><body>served</body></html>", "text/html");
            return httplib::Server::HandlerResponse::Handled;
        });
        server.Start();
    }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
};

std::vector<std::string> UrlsOf(const ScriptPageResult& result)
{
    std::vector<std::string> urls;
    for (const auto& link : result.links)
        urls.push_back(link.url);
    return urls;
}

const CapturedLink* Find(const ScriptPageResult& result, const std::string& url)
{
    for (const auto& link : result.links) {
        if (link.url == url)
            return &link;
    }
    return nullptr;
}

class HiddenBrowser : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kvtest::BrowserTestApp(); }
    ScriptPageResult RunPage(const std::string& page, const std::string& url)
    {
        std::atomic<int> stop{0};
        return host.Run(page, url, stop);
    }
    CountingServer net;
    CHiddenPagePool pages;  // shared by the test's hosts
    CAnalystWinHost host{pages};  // made after the application (SetUpTestSuite)
};

TEST_F(HiddenBrowser, LinksMadeByScriptsAreCollectedResolvedAndTitled)
{
    const std::string base = net.Url("/dir/page.html");
    const std::string port = std::to_string(net.server.Port());
    const ScriptPageResult result = RunPage(
        "<html><head><title>T</title></head><body>"
        "<a href='plain.html'>Plain  text</a>"
        "<script>document.write('<a href=\"gen/' + (1+1) + '.jpg\">made</a>');"
        "var i = document.createElement('img'); i.src = 'pic.jpg'; i.alt = 'The alt'; document.body.appendChild(i);"
        "var a = document.createElement('a'); a.href = 'show.php?x=a b/c'; document.body.appendChild(a);</script>"
        "<map><area href='about:blank#frag'></map><iframe src='frame.html'></iframe>"
        "</body></html>",
        base);
    ASSERT_TRUE(result.loaded);
    const std::string origin = "http://127.0.0.1:" + port;
    // The frame's own navigation is captured (and refused) first; the
    // document's links follow in document order.
    EXPECT_EQ(UrlsOf(result),
              (std::vector<std::string>{origin + "/dir/frame.html", origin + "/dir/plain.html", origin + "/dir/gen/2.jpg",
                                        origin + "/dir/pic.jpg", origin + "/dir/show.php?x=a%20b%2Fc",
                                        origin + "/dir/page.html#frag", origin + "/dir/frame.html"}));
    EXPECT_EQ(result.links[1].title, "Plain text");  // the inner text as the page shows it
    EXPECT_EQ(result.links[2].title, "made");
    EXPECT_EQ(result.links[3].title, "The alt");
    EXPECT_EQ(net.hits.load(), 0);  // neither the picture nor the frame was fetched
}

TEST_F(HiddenBrowser, FormsAreSubmittedAndCapturedWithTheirPostData)
{
    const ScriptPageResult result = RunPage(
        "<html><body><form name='login' method='post' action='post.php'>"
        "<input name='user' value='a b'><input name='n' value='1&amp;2'></form>"
        "<form action='find.php'><input name='q' value='x'><input type='submit' name='go' value='Go'></form>"
        "<form action='stopped.php' onsubmit='return false'><input type='submit'></form></body></html>",
        net.Url("/p.html"));
    ASSERT_TRUE(result.loaded);
    const CapturedLink* post = Find(result, net.Url("/post.php"));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->post, "user=a+b&n=1%262");
    // The submit button is clicked (with its name and value), then the form
    // itself is submitted; a handler that refuses the submission is obeyed
    // for the click.
    const CapturedLink* clicked = Find(result, net.Url("/find.php?q=x&go=Go"));
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->post, "");
    EXPECT_NE(Find(result, net.Url("/find.php?q=x")), nullptr);
    EXPECT_EQ(std::count_if(result.links.begin(), result.links.end(),
                            [&](const CapturedLink& l) { return l.url == net.Url("/stopped.php?"); }),
              1);  // submitted by the firing step, which no handler sees
    EXPECT_EQ(net.hits.load(), 0);
}

TEST_F(HiddenBrowser, SelectListsFireEveryOptionAndNavigationsAreCancelled)
{
    const ScriptPageResult result = RunPage(
        "<html><body><form name='f' action='javascript:void(0)'>"
        "<select name='s' onchange=\"location.href='opt' + this.selectedIndex + '.html'\">"
        "<option>a</option><option>b</option><option>c</option></select></form>"
        "<select name='loose' onchange=\"location='loose' + this.selectedIndex + '.html'\"><option>x</option></select>"
        "<script>location = '" + net.Url("/elsewhere.html") + "';</script>"
        "<a href='still-here.html'>x</a></body></html>",
        net.Url("/p.html"));
    ASSERT_TRUE(result.loaded);
    const auto urls = UrlsOf(result);
    const std::vector<std::string> expected = {net.Url("/elsewhere.html"), net.Url("/opt0.html"),
                                               net.Url("/opt1.html"), net.Url("/opt2.html"),
                                               net.Url("/loose0.html")};
    ASSERT_GE(urls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(urls.begin(), urls.begin() + 5), expected);
    EXPECT_NE(Find(result, net.Url("/still-here.html")), nullptr);  // the page stayed
    EXPECT_EQ(net.hits.load(), 0);
}

TEST_F(HiddenBrowser, NewWindowsAreCapturedNotOpenedAndDialogsAreAnsweredSilently)
{
    const ScriptPageResult result = RunPage(
        "<html><body><script>"
        "var w = window.open('popup.html', 'x', 'width=100');"
        "alert('hello');"
        "var c = confirm('sure?'); var p = prompt('name?', 'dflt');"
        "document.write('<a href=\"answers-' + (w === null) + '-' + c + '-' + p + '.html\">a</a>');"
        "</script></body></html>",
        net.Url("/p.html"));
    ASSERT_TRUE(result.loaded);
    EXPECT_NE(Find(result, net.Url("/popup.html")), nullptr);
    EXPECT_NE(Find(result, net.Url("/answers-true-false-null.html")), nullptr);
    EXPECT_TRUE(kv::WindowCallHookInstalled());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

TEST_F(HiddenBrowser, NothingReachesTheNetworkOrTheClipboard)
{
    QGuiApplication::clipboard()->setText("before");
    const ScriptPageResult result = RunPage(
        "<html><head><link rel='stylesheet' href='s.css'><script src='ext.js'></script></head><body>"
        "<img src='" + net.Url("/img.jpg") + "'><iframe src='" + net.Url("/f.html") + "'></iframe>"
        "<script>fetch('/fetch').catch(function(){});"
        "var x = new XMLHttpRequest(); x.open('GET', '/xhr'); x.send();"
        "navigator.sendBeacon && navigator.sendBeacon('/beacon', 'b');"
        "new Image().src = '/pixel.gif';"
        "try { navigator.clipboard.writeText('page'); } catch (e) {}"
        "var t = document.createElement('textarea'); t.value = 'copied'; document.body.appendChild(t); t.select();"
        "document.execCommand('copy');"
        "var ws; try { ws = new WebSocket('ws://127.0.0.1:" + std::to_string(net.server.Port()) + "/'); } catch (e) {}"
        "</script><a href='file:///etc/passwd'>f</a></body></html>",
        net.Url("/p.html"));
    ASSERT_TRUE(result.loaded);
    QTest::qWait(300);  // anything late would have arrived by now
    EXPECT_EQ(net.hits.load(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(HiddenBrowser, APageThatNeverSettlesFailsAloneAndTheNextPageRuns)
{
    const ScriptPageResult hung = RunPage("<html><body><script>while (true) {}</script></body></html>",
                                          net.Url("/loop.html"));
    EXPECT_FALSE(hung.loaded);
    EXPECT_EQ(host.PagesFailed(), 1);

    const ScriptPageResult next = RunPage("<a href='ok.html'>ok</a>", net.Url("/p.html"));
    ASSERT_TRUE(next.loaded);
    EXPECT_EQ(UrlsOf(next), std::vector<std::string>{net.Url("/ok.html")});
}

TEST_F(HiddenBrowser, APageIsNotLateForTheTimeTheGuiThreadWasHeld)
{
    // The engine holds the GUI thread at times (here the test holds it 4 s
    // as the page's write begins) while the renderer works on: a page whose
    // own work took 1 s of its 2 s is read, and a page that never ends
    // still fails, once the time of its own is spent.
    host.SetWriteBudgetMs(2000);
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "honest");
        std::atomic<int> stop{0};
        ScriptPageResult result;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            const std::string work = endless ? "while (true) {}" : "var t = Date.now() + 1000; while (Date.now() < t) {}";
            result = host.RunTold("<script>" + work + "</script><a href='held.html'>h</a>", net.Url("/held.html"),
                                  stop, [&](ScriptPageProgress progress) {
                                      if (progress == ScriptPageProgress::Begun)
                                          QMetaObject::invokeMethod(
                                              &host, [] { std::this_thread::sleep_for(std::chrono::seconds(4)); },
                                              Qt::QueuedConnection);
                                  });
            done = true;
        });
        ASSERT_TRUE(kvtest::SpinUntil([&] { return done.load(); }, 120000));
        worker.join();
        if (endless) {
            EXPECT_FALSE(result.loaded);
            EXPECT_EQ(result.failure, ScriptPageFailure::Failed);
        } else {
            ASSERT_TRUE(result.loaded);
            EXPECT_EQ(UrlsOf(result), std::vector<std::string>{net.Url("/held.html")});
        }
    }
}

TEST_F(HiddenBrowser, APageCountsItsRenderersWorkNotTheTimeItWaitedForACore)
{
    // A busy machine keeps a page's renderer from the processor; here the
    // test stops the renderers for 4 s as the page's write begins. A page
    // whose write works 1 s of its 2 s is read, however long the clock
    // says it took; a page whose script never ends still fails once it
    // has worked its 2 s, well within the clock's bound.
    host.SetWriteBudgetMs(2000);
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless" : "honest");
        std::atomic<int> stop{0};
        ScriptPageResult result;
        std::atomic<bool> done{false};
        const auto started = std::chrono::steady_clock::now();
        std::thread worker([&] {
            const std::string work = endless ? "while (true) {}" : "var t = Date.now() + 1000; while (Date.now() < t) {}";
            result = host.RunTold("<script>" + work + "</script><a href='waited.html'>w</a>", net.Url("/waited.html"),
                                  stop, [&](ScriptPageProgress progress) {
                                      if (progress != ScriptPageProgress::Begun)
                                          return;
                                      const std::vector<pid_t> renderers = kvtest::RendererProcesses();
                                      for (pid_t pid : renderers)
                                          ::kill(pid, SIGSTOP);
                                      std::this_thread::sleep_for(std::chrono::seconds(4));
                                      for (pid_t pid : renderers)
                                          ::kill(pid, SIGCONT);
                                  });
            done = true;
        });
        ASSERT_TRUE(kvtest::SpinUntil([&] { return done.load(); }, 120000));
        worker.join();
        if (endless) {
            EXPECT_FALSE(result.loaded);
            EXPECT_EQ(result.failure, ScriptPageFailure::Failed);
            EXPECT_LT(std::chrono::steady_clock::now() - started,
                      std::chrono::milliseconds(CXBrowser::kBlankWaitMs + 3 * (2000 + 4 * CXBrowser::kScriptBudgetMs)));
        } else {
            ASSERT_TRUE(result.loaded) << static_cast<int>(result.failure);
            EXPECT_EQ(UrlsOf(result), std::vector<std::string>{net.Url("/waited.html")});
        }
    }
}

TEST_F(HiddenBrowser, PagesInFlightHaveRenderersOfTheirOwnWithinTheBound)
{
    // Three workers' pages whose scripts never end hold their renderers (for
    // as long as the test runs: their budget is their own); a fourth
    // worker's honest page is read beside them, in a renderer of its own,
    // before any of them ends, and the renderers stay within their bound.
    std::atomic<int> stop{0};
    std::vector<std::unique_ptr<CAnalystWinHost>> hosts;
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    ScriptPageResult read;
    std::atomic<bool> done{false};
    int endedBefore = -1;  // endless pages failed before the honest one was read
    // However the test ends (a failed assertion, an exception), the workers
    // are stopped and joined before what they use goes.
    std::vector<std::thread> workers;
    struct StopAndJoin {
        std::atomic<int>& stop;
        std::vector<std::thread>& workers;
        ~StopAndJoin()
        {
            stop = 1;
            for (std::thread& t : workers)
                if (t.joinable())
                    t.join();
        }
    } joinOnExit{stop, workers};

    for (int i = 0; i < 3; ++i) {
        hosts.push_back(std::make_unique<CAnalystWinHost>(pages));
        hosts.back()->SetWriteBudgetMs(600000);
        workers.emplace_back([&, host = hosts.back().get()] {
            host->RunTold("<script>while (true) {}</script>", net.Url("/loop.html"), stop,
                          [&](ScriptPageProgress progress) { begun += progress == ScriptPageProgress::Begun; });
            ++ended;
        });
    }
    int most = 0;
    const auto count = [&] {
        most = std::max(most, kvtest::RendererProcessCount());
        return true;
    };
    ASSERT_TRUE(kvtest::SpinUntil([&] { return count() && begun.load() == 3; }, 120000));

    workers.emplace_back([&] {
        read = host.Run("<script>document.write('<a href=\"next.html\">n</a>')</script>", net.Url("/p.html"), stop);
        endedBefore = ended.load();
        done = true;
    });
    ASSERT_TRUE(kvtest::SpinUntil([&] { return count() && done.load(); }, 120000));
    ASSERT_TRUE(read.loaded);
    EXPECT_EQ(UrlsOf(read), std::vector<std::string>{net.Url("/next.html")});
    EXPECT_EQ(endedBefore, 0);  // it did not wait for a renderer that an endless page held
    EXPECT_LE(most, kv::kMaxRendererProcesses);
}

TEST_F(HiddenBrowser, APageWhoseRendererGrowsPastTheBoundFailsAloneWhileItRuns)
{
    // Some 400 MB of numbers, kept while the script goes on for a while: with
    // a bound of 300 MB the renderer is ended under the running page, which
    // is tried again in a fresh renderer, grows that one past the bound too,
    // and fails as too large; a neighbour's page is read, and the next page
    // of the same host too.
    kv::CRendererWatch::Instance().SetBoundKB(300 * 1024);
    const int endedBefore = kv::CRendererWatch::Instance().Ended();
    std::atomic<int> stop{0};
    CAnalystWinHost neighbour(pages);
    ScriptPageResult grown;
    std::vector<ScriptPageProgress> told;
    std::atomic<bool> done{false};
    std::thread growing([&] {
        grown = host.RunTold(
            "<script>var keep = []; for (var i = 0; i < 50; i++) keep.push(new Array(1 << 20).fill(i + 0.5));"
            "var t = Date.now() + 3000; while (Date.now() < t) {}</script><a href='grown.html'>g</a>",
            net.Url("/grow.html"), stop, [&](ScriptPageProgress progress) { told.push_back(progress); });
        done = true;
    });
    ScriptPageResult beside;
    std::thread other([&] { beside = neighbour.Run("<a href='beside.html'>b</a>", net.Url("/b.html"), stop); });
    ASSERT_TRUE(kvtest::SpinUntil([&] { return done.load(); }, 120000));
    growing.join();
    other.join();
    kv::CRendererWatch::Instance().SetBoundKB(0);
    EXPECT_FALSE(grown.loaded);
    EXPECT_EQ(grown.failure, ScriptPageFailure::TooLarge);
    EXPECT_EQ(told, (std::vector<ScriptPageProgress>{ScriptPageProgress::Begun, ScriptPageProgress::Waiting,
                                                     ScriptPageProgress::Begun}));
    EXPECT_EQ(kv::CRendererWatch::Instance().Ended(), endedBefore + 2);
    ASSERT_TRUE(beside.loaded);
    EXPECT_EQ(UrlsOf(beside), std::vector<std::string>{net.Url("/beside.html")});
    const ScriptPageResult next = RunPage("<a href='after.html'>a</a>", net.Url("/a.html"));
    ASSERT_TRUE(next.loaded);
    EXPECT_EQ(UrlsOf(next), std::vector<std::string>{net.Url("/after.html")});
}

TEST_F(HiddenBrowser, GrowingPagesAreHeldToTheBoundOfTheRenderersTogetherAndTheHonestPagesBesideThemAreRead)
{
    // Eight pages whose scripts grow their renderers by 4 MB every 20 ms for
    // good, beside four honest pages, each worker's page in a renderer of
    // its own: the renderers together are bounded at 1.2 GB here (each
    // alone at its own bound, far above what they reach). The renderers
    // that grew the sum past the bound are ended and their pages tried again
    // alone, and fail when they grow it past again (or when, sharing a
    // renderer once the engine's limit of renderers is reached, they were
    // ended with it as often as a page is loaded again); the honest pages
    // are read; and the renderers never hold much more than the bound
    // (what they grow between two samples, and the renderers of pages not
    // at work), where the growing pages would take some 6 GB to their own
    // bounds.
    kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
    constexpr long kBoundKB = 1200 * 1024;
    watch.SetTotalBoundKB(kBoundKB);
    const int endedForTotalBefore = watch.EndedForTotal();
    std::atomic<int> stop{0};
    std::vector<std::unique_ptr<CAnalystWinHost>> hosts;
    std::vector<ScriptPageResult> results(12);
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    struct StopAndJoin {
        std::atomic<int>& stop;
        std::vector<std::thread>& workers;
        ~StopAndJoin()
        {
            stop = 1;
            for (std::thread& t : workers)
                if (t.joinable())
                    t.join();
            kv::CRendererWatch::Instance().SetTotalBoundKB(0);
        }
    } joinOnExit{stop, workers};
    for (int i = 0; i < 12; ++i) {
        const bool growing = i % 3 != 2;
        const std::string page =
            growing ? "<script>var keep = []; while (true) { keep.push(new Uint8Array(4 << 20).fill(1));"
                      " var t = Date.now() + 20; while (Date.now() < t) {} }</script>"
                    : "<script>document.write('<a href=\"next" + std::to_string(i) + ".html\">n</a>')</script>";
        hosts.push_back(std::make_unique<CAnalystWinHost>(pages));
        workers.emplace_back([&, i, page, host = hosts.back().get()] {
            results[size_t(i)] = host->Run(page, net.Url("/p" + std::to_string(i) + ".html"), stop);
            ++done;
        });
    }
    long highest = 0;
    ASSERT_TRUE(kvtest::SpinUntil(
        [&] {
            highest = std::max(highest, kvtest::RendererResidentKB());
            return done.load() == 12;
        },
        300000));
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        if (i % 3 != 2) {
            EXPECT_FALSE(results[size_t(i)].loaded);
        } else {
            ASSERT_TRUE(results[size_t(i)].loaded);
            EXPECT_EQ(UrlsOf(results[size_t(i)]), std::vector<std::string>{net.Url("/next" + std::to_string(i) + ".html")});
        }
    }
    // Each growing page was ended at least once for the sum.
    EXPECT_GE(watch.EndedForTotal() - endedForTotalBefore, 8);
    EXPECT_LT(highest, kBoundKB + 800 * 1024);
}

TEST_F(HiddenBrowser, HonestPagesThatBuildLargeDocumentsAreRead)
{
    // Scripts that build 63,000 and 84,000 elements, 12 and 16 MB of text
    // (the larger some 530 MB of renderer when measured), one page at a time
    // with the bound of the program and time enough for their writes on a
    // slow machine: both are read whole.
    host.SetWriteBudgetMs(120000);
    for (const int elements : {63000, 84000}) {
        SCOPED_TRACE(elements);
        const std::string page =
            "<html><body><script>var b = document.body; for (var i = 0; i < " + std::to_string(elements) +
            "; i++) { var e = document.createElement('div'); e.textContent = 'abcdefghij'.repeat(6) + i;"
            " e.title = 'abcdefghij'.repeat(12); b.appendChild(e); }"
            "document.write('<a href=\"last.html\">' + document.body.children.length + '</a>');</script>"
            "</body></html>";
        const ScriptPageResult result = RunPage(page, net.Url("/large.html"));
        ASSERT_TRUE(result.loaded) << static_cast<int>(result.failure);
        ASSERT_EQ(result.links.size(), 1u);
        EXPECT_EQ(result.links[0].url, net.Url("/last.html"));
        EXPECT_EQ(result.links[0].title, std::to_string(elements + 1));
    }
    host.SetWriteBudgetMs(0);
}

TEST_F(HiddenBrowser, AWorkerWaitsWithoutBlockingTheGuiAndStopsOnItsFlag)
{
    std::atomic<int> stop{0};
    ScriptPageResult fromWorker;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        fromWorker = host.Run("<a href='w.html'>w</a>", net.Url("/p.html"), stop);
        finished = true;
    });
    ASSERT_TRUE(kvtest::SpinUntil([&] { return finished.load(); }));
    worker.join();
    ASSERT_TRUE(fromWorker.loaded);
    EXPECT_EQ(UrlsOf(fromWorker), std::vector<std::string>{net.Url("/w.html")});

    // A page that loops: the stop flag ends the worker's wait at once.
    finished = false;
    std::thread stopped([&] {
        fromWorker = host.Run("<script>while (true) {}</script>", net.Url("/loop.html"), stop);
        finished = true;
    });
    QTest::qWait(500);
    EXPECT_FALSE(finished.load());
    stop = 1;
    ASSERT_TRUE(kvtest::SpinUntil([&] { return finished.load(); }, 2000));
    stopped.join();
    EXPECT_FALSE(fromWorker.loaded);
}

TEST_F(HiddenBrowser, SmallAndLargePagesKeepTheirUrlScriptsAndCaptures)
{
    // Small or past what a data URL carries, a page is written whole into a
    // document that has the page's URL: its scripts run, and the navigations
    // and forms it starts are captured.
    for (const size_t filler : {size_t(0), (size_t(2) << 20) + 100000}) {
        SCOPED_TRACE(filler);
        const std::string page =
            "<html><body><p>" + std::string(filler, 'x') + "</p>"
            "<form method='post' action='post.php'><input name='a' value='1'></form>"
            "<script>document.write('<a href=\"' + document.URL.split('/').pop() + '.next\">n</a>');"
            "window.open('popup.html'); location = 'moved.html';</script>"
            "<a href='end.html'>end</a></body></html>";
        const ScriptPageResult result = RunPage(page, net.Url("/dir/big.html"));
        ASSERT_TRUE(result.loaded);
        EXPECT_EQ(UrlsOf(result),
                  (std::vector<std::string>{net.Url("/dir/popup.html"), net.Url("/dir/moved.html"),
                                            net.Url("/dir/post.php"), net.Url("/dir/big.html.next"),
                                            net.Url("/dir/end.html")}));
        const CapturedLink* post = Find(result, net.Url("/dir/post.php"));
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(post->post, "a=1");
    }
    EXPECT_EQ(net.hits.load(), 0);
}

TEST_F(HiddenBrowser, APageThatStopsItsOwnLoadingIsAnalysedAsItStands)
{
    for (const size_t filler : {size_t(0), (size_t(2) << 20) + 100000}) {
        SCOPED_TRACE(filler);
        const ScriptPageResult result =
            RunPage("<html><body><p>" + std::string(filler, 'x') + "</p><a href='a.html'>a</a>"
                    "<script>window.stop();</script><a href='b.html'>b</a></body></html>",
                    net.Url("/p.html"));
        ASSERT_TRUE(result.loaded);
        EXPECT_EQ(UrlsOf(result), std::vector<std::string>{net.Url("/a.html")});  // parsing stopped there
    }
}

// The processes under this one (the browser engine's): their nice values.
std::vector<std::pair<pid_t, int>> DescendantNiceValues()
{
    std::map<pid_t, std::pair<pid_t, int>> processes;  // pid -> (parent, nice)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() > 16)  // state ppid ... nice is the 17th field after the name
            processes[std::stoi(name)] = {std::stoi(f[1]), std::stoi(f[16])};
    }
    std::vector<std::pair<pid_t, int>> found;
    for (const auto& [pid, info] : processes) {
        for (pid_t up = info.first; up > 1 && processes.count(up); up = processes[up].first) {
            if (up == ::getpid()) {
                found.emplace_back(pid, info.second);
                break;
            }
        }
    }
    return found;
}

TEST_F(HiddenBrowser, HiddenPagesRunAtTheProgramsPriority)
{
    // Chromium lowers the priority of a renderer whose pages are all hidden;
    // the hidden pages of a run would then wait behind everything else on a
    // busy machine.
    ASSERT_TRUE(RunPage("<script>document.write('<a href=a.html>a</a>')</script>", net.Url("/p.html")).loaded);
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const auto processes = DescendantNiceValues();
    ASSERT_FALSE(processes.empty());
    for (const auto& [pid, nice] : processes)
        EXPECT_EQ(nice, own) << "process " << pid;
}

} // namespace
