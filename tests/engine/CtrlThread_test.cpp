/*
 * Drives CCtrlThread against a fake web. It creates workers through RunServices::makeClient, runs
 * them on the shared link base, posts a finished message to the monitor window and handles stops.
 * Each test sets the monitor window, then calls Create, then Resume. WaitFinished pumps messages
 * until the window has counted a finish. clientsLeft caps how many download clients can be made,
 * which lets a test fail worker creation at a chosen point.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/RunningTaskList.h"
#include "engine/CtrlThread.h"
#include "engine/DownloadThread.h"
#include "engine/RunServices.h"
#include "platform/messages/Pumps.h"
#include "tests/engine/FakeDownloadClient.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using kvtest::FakeAnswer;

constexpr const char* kStart = "http://www.example.com/index.html";

// Result and content length are both the body's size, so the answer is whole. For "<html></html>"
// both are 13.
FakeAnswer Page(std::string html)
{
    FakeAnswer a;
    a.result = static_cast<int32_t>(html.size());
    a.contentLength = a.result;
    a.data = std::move(html);
    return a;
}

class CtrlThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no delay and one try, a failed fetch is neither waited out nor repeated.
        theOptions.delay = 0;
        theOptions.retry = 1;
        tasks.Add(kvtest::MakeRunningTask(1, kStart));
        web->saveRoot = dir.path().string() + "/";
        services->makeClient = [this]() -> std::unique_ptr<IDownloadClient> {
            // fetch_sub returns the value before the decrement. With clientsLeft at 3, the calls
            // see 3, 2 and 1 and get clients. The fourth call sees 0 and gets nullptr.
            if (clientsLeft.fetch_sub(1) <= 0)
                return nullptr;
            return std::make_unique<kvtest::FakeDownloadClient>(web);
        };
        services->announcer = window.announcer;
        services->showMessage = [this](const std::string& text) { message = text; };
    }

    void Seed(const std::string& url)
    {
        LinkItem link;
        link.url = url;
        link.taskId = 1;
        // AddLink returns 1 when the link is queued. A failed ASSERT here ends only this helper,
        // not the test.
        ASSERT_EQ(theLinkBase.AddLink(link), 1);
    }
    bool WaitFinished(unsigned ms = 20000)
    {
        return kv::PumpUntil([&] { return window.finished > 0; }, ms);
    }

    kvtest::RunGlobals globals;
    kvtest::RunningTasks tasks;
    kvtest::TempDir dir;
    kvtest::RunWindow window;
    std::shared_ptr<kvtest::FakeWeb> web = std::make_shared<kvtest::FakeWeb>();
    std::shared_ptr<RunServices> services = std::make_shared<RunServices>();
    std::atomic<int> clientsLeft{1000};
    std::string message;
};

TEST_F(CtrlThreadTest, NoWorkerShowsTheMessageAndStillFinishesTheRun)
{
    // The first call already sees 0, so no worker is made. The run must still post its finish.
    clientsLeft = 0;
    Seed(kStart);
    CCtrlThread ctrl(services);
    ctrl.SetMonitorWindow(window.hwnd);
    ASSERT_TRUE(ctrl.Create());
    ctrl.Resume();
    ASSERT_TRUE(WaitFinished());
    EXPECT_TRUE(ctrl.Join(5000));
    EXPECT_EQ(ctrl.WorkerCount(), 0);
    EXPECT_EQ(message, "Can't create download thread,perhaps memory not enough.");
    EXPECT_TRUE(ctrl.IsRunning());
    ctrl.StopDownload();  // returns at once for a run that is over
}

TEST_F(CtrlThreadTest, WorkerCreationStopsAtTheFirstFailureAndRunsTheOthers)
{
    // Ten workers are asked for. The fourth creation fails, creation stops there, and the three
    // made still fetch the start page exactly once.
    clientsLeft = 3;
    web->Set(kStart, {Page("<html></html>")});
    Seed(kStart);
    CCtrlThread ctrl(services);
    ctrl.SetWorkerCount(10);
    ctrl.SetMonitorWindow(window.hwnd);
    ASSERT_TRUE(ctrl.Create());
    ctrl.Resume();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(ctrl.WorkerCount(), 3);
    EXPECT_EQ(web->Count(std::string("get ") + kStart), 1u);
    EXPECT_EQ(g_nPagesRead.load(), 1);
    EXPECT_TRUE(message.empty());
}

TEST_F(CtrlThreadTest, FiftyWorkersOnAnEmptyQueueAllEndAndTheRunFinishesOnce)
{
    CCtrlThread ctrl(services);
    ctrl.SetWorkerCount(80);  // at most 50
    ctrl.SetMonitorWindow(window.hwnd);
    ASSERT_TRUE(ctrl.Create());
    const auto start = std::chrono::steady_clock::now();
    ctrl.Resume();
    ASSERT_TRUE(WaitFinished());
    ASSERT_TRUE(ctrl.Join(5000));
    const auto took = std::chrono::steady_clock::now() - start;
    // 80 were requested, but 50 workers are made, and only 50 clients are taken from the 1000.
    EXPECT_EQ(ctrl.WorkerCount(), 50);
    EXPECT_EQ(clientsLeft.load(), 1000 - 50);
    // The post waits ~100 ms after the last worker (which waited 50 ms).
    EXPECT_GE(took, std::chrono::milliseconds(150));
    // The extra 50 ms of pumping gives a second finished post time to arrive. The expectation is
    // that none does.
    kv::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(window.finished, 1);
}

TEST_F(CtrlThreadTest, StopRightAfterStartWaitsForTheWorkersThenStopsThemOnce)
{
    // A page that keeps the only worker busy until the stop comes.
    FakeAnswer slow = Page("<html></html>");
    // stopDuring makes the fake web call onStopDuring while the fetch is under way, which here
    // marks the worker as inside its fetch.
    slow.stopDuring = true;
    std::atomic<bool> inFetch{false};
    web->onStopDuring = [&] { inFetch = true; };
    web->Set(kStart, {slow});
    Seed(kStart);
    CCtrlThread ctrl(services);
    ctrl.SetWorkerCount(1);
    ctrl.SetMonitorWindow(window.hwnd);
    ASSERT_TRUE(ctrl.Create());
    // Resume comes 100 ms later on another thread, so StopDownload is called before or during the
    // worker's fetch.
    std::thread resumer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ctrl.Resume();
    });
    while (!inFetch && !ctrl.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ctrl.StopDownload();  // waits for the running flag
    EXPECT_TRUE(ctrl.IsRunning());
    EXPECT_TRUE(ctrl.IsStopped());
    EXPECT_TRUE(theLinkBase.IsStopped());
    ctrl.StopDownload();  // a second call changes nothing
    resumer.join();
    ASSERT_TRUE(WaitFinished());
    // The link the worker was on went back to the queue for the pause files.
    EXPECT_EQ(theLinkBase.QueuedCount(), 1);
    EXPECT_EQ(theLinkBase.GetLinkUrlAt(0), kStart);
}

TEST_F(CtrlThreadTest, StopOfARunThatNeverStartsReturnsAfterItsBound)
{
    CCtrlThread ctrl(services);
    // Bounds how long StopDownload waits for a run to start. The timing assertion expects at least
    // 300 ms.
    ctrl.SetStartWait(300);
    ctrl.SetMonitorWindow(window.hwnd);
    ASSERT_TRUE(ctrl.Create());  // never resumed
    const auto start = std::chrono::steady_clock::now();
    ctrl.StopDownload();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    ctrl.Resume();  // lets the thread end so it can be joined
    EXPECT_TRUE(WaitFinished());
}

} // namespace
