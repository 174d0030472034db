#include <gtest/gtest.h>

#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/RunSession.h"
#include "engine/RunStart.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/qt/MonitorView.h"
#include "shell/qt/ProgressTree.h"
#include "browser/qt/XProgress.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/support/HeldWorker.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/ErrorRows.h"
#include "tests/support/GallerySite.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "engine/XInternet.h"
#include "shell/qt/ProjectRunStart.h"

#include <filesystem>

namespace kv {
namespace {

// Stands in for the main window: records the commands posted to it and the
// end notices sent.
class FakeFrame : public MessageTarget {
public:
    FakeFrame() : hwnd(CreateWindowHandle(this)) {}
    ~FakeFrame() override { DestroyWindowHandle(hwnd); }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_COMMAND)
            commands.push_back(uint32_t(wParam & 0xFFFF));
        if (message == WM_RUN_FINISHED)
            ++finished;
        return 0;
    }
    const HWND hwnd;
    std::vector<uint32_t> commands;
    int finished = 0;
};

// A local site: a start page linking `pages` pages that each take `delayMs`.
class Site {
public:
    Site(int pages, int delayMs)
    {
        http.Server().Get(R"(/(.*))", [=](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/index.html") {
                std::string body = "<html><body>";
                for (int i = 0; i < pages; ++i)
                    body += "<a href=\"page" + std::to_string(i) + ".html\">p</a>";
                res.set_content(body + "</body></html>", "text/html");
            } else if (req.path.rfind("/page", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                res.set_content("<html><body>page</body></html>", "text/html");
            } else {
                res.status = 404;
            }
        });
        http.Start();
    }
    kvtest::TestServer http;
};

class MonitorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        saved = theOptions;
        theOptions.freeSpace = 0;
        theLinkBase.Clear();
        ResetRunCounters();
        theRunController.LoadPausedQueue(dir.file("Pause"));  // none: no paused queue
    }
    void TearDown() override
    {
        theRunningTaskList.FreeRecords();
        theLinkBase.Clear();
        theProject.Reset();
        theOptions = saved;
    }
    // A project with one task for the site, its queue prepared.
    int32_t Prepare(const Site& site)
    {
        RunSessionOptions options;
        options.project = dir.file("run.kvp");
        options.url = site.http.BaseUrl() + "/index.html";
        std::string error;
        EXPECT_TRUE(OpenOrCreateRunProject(options, error)) << error;
        AddRunStartTask(options);
        return PrepareRunQueue(false, RunStartHooks());
    }
    std::string PauseBase() const { return theProject.DataFolder() + "Pause"; }

    // A new project with one task for the gallery, its monitor view and the
    // project pane's start, as the program has them.
    struct ProgramRun {
        FakeFrame frame;
        CMonitorView view;
        ProjectRunStart start;
    };
    std::unique_ptr<ProgramRun> MakeProgramRun(const kvtest::GallerySite& gallery, const std::string& name,
                                               uint32_t threads)
    {
        RunSessionOptions options;
        options.project = dir.file(name);
        options.url = gallery.IndexUrl();
        std::string error;
        EXPECT_TRUE(OpenOrCreateRunProject(options, error)) << error;
        AddRunStartTask(options);
        auto run = std::make_unique<ProgramRun>();
        run->view.SetFrameWindow(run->frame.hwnd);
        run->start.monitor = &run->view;
        run->start.saveProject = [] { return theProject.Save() == 1 ? 1 : 0; };
        theOptions.threadCount = threads;
        return run;
    }

    kvtest::TempDir dir{"kv-monitor"};
    kvtest::FakeCoreUi ui;
    CAppOptions saved;
};

TEST_F(MonitorRun, ARunToItsEndReportsAndLeavesNoPauseFiles)
{
    Site site(6, 0);
    ASSERT_EQ(Prepare(site), 1);
    FakeFrame frame;
    CMonitorView view;
    view.SetFrameWindow(frame.hwnd);
    view.resize(800, 400);
    std::shared_ptr<RunServices> services;
    view.m_makeServices = [&](std::shared_ptr<PictureAnnouncer> announcer) {
        return services = MakeProjectRunServices(std::move(announcer));
    };
    // While the completion message waits, the figures stand still: an hour
    // more on the clock the run's time is read from changes no elapsed time,
    // and nothing is received. A late second end notice then ends nothing
    // again (one message, the frame told once).
    std::string elapsedAtEnd, elapsedLater, speedLater;
    ui.whileShown = [&] {
        SendMessage(view.GetSafeHwnd(), WM_RUN_FINISHED, 0, 0);
        elapsedAtEnd = view.CounterText(1031);
        ManualClock clock(MessageClockNow());
        SetMessageClock(&clock);
        clock.Advance(3600 * 1000);
        for (int tick = 0; tick < 3; ++tick)
            SendMessage(view.GetSafeHwnd(), WM_TIMER, CMonitorView::kTimerId, 0);
        elapsedLater = view.CounterText(1031);
        speedLater = view.CounterText(1020);
        SetMessageClock(nullptr);
    };
    ASSERT_EQ(view.StartRun(3, nullptr), 1);
    EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_RUNNING);
    EXPECT_EQ(view.ConnectionNodeCount(), 3);
    // Every worker has an analysis window of its own, and a bar to report to.
    ASSERT_TRUE(services && services->scriptRunner && services->progressFeed);
    EXPECT_NE(services->scriptRunner(0), nullptr);
    EXPECT_NE(services->scriptRunner(2), nullptr);
    EXPECT_NE(services->scriptRunner(0), services->scriptRunner(2));
    EXPECT_EQ(services->scriptRunner(3), nullptr);
    EXPECT_NE(services->progressFeed(2), nullptr);
    EXPECT_EQ(services->progressFeed(3), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !view.Run().GetStatus().active; }, 30000));

    EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_IDLE);
    EXPECT_EQ(view.ConnectionNodeCount(), 0);
    EXPECT_EQ(frame.finished, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "Project Completed: 7 web page(s) were read and 0 picture(s) were saved to disk.");
    EXPECT_EQ(elapsedAtEnd.rfind("0:00:", 0), 0u) << elapsedAtEnd;
    EXPECT_EQ(elapsedLater, elapsedAtEnd);
    EXPECT_EQ(speedLater, "0.00");
    EXPECT_FALSE(FileExists(PauseBase() + ".m01"));
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
    EXPECT_FALSE(theRunController.GetStatus().resumeQueue);
    // A late second notice changes nothing.
    EXPECT_EQ(view.OnRunFinished(), 0);
    EXPECT_EQ(frame.finished, 1);
}

TEST_F(MonitorRun, PauseKeepsTheQueueAndAStopInsideTheWaitDoesNotNest)
{
    Site site(40, 300);
    ASSERT_EQ(Prepare(site), 1);
    FakeFrame frame;
    CMonitorView view;
    view.SetFrameWindow(frame.hwnd);
    int waits = 0;
    std::vector<int> modes;
    view.m_waitForThread = [&](int mode, int) {
        ++waits;
        modes.push_back(mode);
        // The user presses Pause and Abort again while the run stops.
        view.PauseRun();
        view.AbortRun();
        PumpUntil([&] { return !view.Run().GetStatus().active; }, 30000);
        return true;
    };
    ASSERT_EQ(view.StartRun(2, nullptr), 1);
    ASSERT_TRUE(PumpUntil([] { return g_nQueuedPages.load() > 10 && g_nPagesRead.load() >= 1; }, 30000));
    // Each worker's status line reaches its node's bar on this thread.
    auto* tree = view.findChild<CProgressTree*>(QStringLiteral("1022"));
    ASSERT_NE(tree, nullptr);
    auto barTexts = [&] {
        std::vector<std::string> texts;
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (CXProgress* bar = tree->GetItemBar(root->child(i)))
                texts.push_back(bar->GetWindowText());
        return texts;
    };
    // (The bars take their copies in Qt's own event loop.)
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto texts = barTexts();
        return texts.size() == 2 && std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
                   return text.rfind("Connecting <" + site.http.BaseUrl() + "/page", 0) == 0
                          || text.rfind("Receiving <", 0) == 0 || text.rfind("Start download <", 0) == 0
                          || text.rfind("Analysing", 0) == 0 || text == "Waiting...";
               });
    }, 10000)) << (barTexts().empty() ? "" : barTexts()[0]);
    EXPECT_EQ(view.PauseRun(), 1);

    EXPECT_LE(waits, 1);
    EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_IDLE);
    EXPECT_FALSE(view.Run().GetStatus().active);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Project Paused by user: ", 0), 0u) << ui.messages[0];
    EXPECT_TRUE(FileExists(PauseBase() + ".m01"));
    EXPECT_TRUE(FileExists(PauseBase() + ".m02"));
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
    EXPECT_EQ(frame.finished, 1);
}

// The view goes during a run whose worker will not stop, as when the
// program's window closes: it returns within the close's bound, the worker's
// thread left running with its analysis windows, and nothing stored lost;
// the thread is let go once it ends.
TEST_F(MonitorRun, TheViewGoesDuringARunWhoseWorkerWillNotStop)
{
    kvtest::GallerySite gallery(30, false, 100);
    RunSessionOptions options;
    options.project = dir.file("close.kvp");
    options.url = gallery.IndexUrl();
    std::string error;
    ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
    AddRunStartTask(options);
    ASSERT_EQ(PrepareRunQueue(false, RunStartHooks()), 1);
    // The left thread's end comes with no message to wake a pump: served
    // in short waits, for up to 30 s.
    const auto threadsEnd = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!theRunController.ReapAbandoned() && std::chrono::steady_clock::now() < until)
            PumpUntil([] { return false; }, 5);
        return theRunController.ReapAbandoned();
    };
    kvtest::HeldWorker held;
    struct Cleanup {
        kvtest::HeldWorker& held;
        const std::function<bool()> threadsEnd;
        ~Cleanup()
        {
            held.Release();
            threadsEnd();
            theRunController.SetCloseWait(CRunController::kCloseWaitMs);
        }
    } cleanup{held, threadsEnd};
    theRunController.SetCloseWait(50);  // the bound, small: the held worker outlasts it

    FakeFrame frame;
    auto view = std::make_unique<CMonitorView>();
    view->SetFrameWindow(frame.hwnd);
    view->m_makeServices = [&](std::shared_ptr<PictureAnnouncer> announcer) {
        return held.Services(std::move(announcer));
    };
    ASSERT_EQ(view->StartRun(2, nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return held.Held() && g_nPicturesSaved.load() >= 1; }, 30000));

    view.reset();
    const int32_t saved = g_nPicturesSaved.load();
    EXPECT_TRUE(held.StillHeld());
    EXPECT_FALSE(theRunController.GetStatus().active);
    EXPECT_FALSE(theRunController.ReapAbandoned());
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), saved);

    held.Release();
    EXPECT_TRUE(threadsEnd());
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), saved);
}

TEST_F(MonitorRun, AFailedStartIsNoRunAndItsTimerWritesNothing)
{
    Site site(3, 0);
    ASSERT_EQ(Prepare(site), 1);
    theOptions.autoSaveQueue = 1;
    FakeFrame frame;
    CMonitorView view;
    view.SetFrameWindow(frame.hwnd);

    // The controller's checker stays still while the test ticks it; every
    // tick comes a queue save's interval and more after the one before, and
    // past the picture limit, so that a run's timer would save and check.
    CRunController& run = view.Run();
    struct Restore {
        CRunController& run;
        ~Restore()
        {
            run.Meter().SetAutoTick(true);
            SetMessageClock(nullptr);
        }
    } restore{run};
    run.Meter().SetAutoTick(false);
    ManualClock clock;
    SetMessageClock(&clock);
    theOptions.maxPicture = 1;

    EXPECT_EQ(view.StartRun(0, nullptr), 0);  // no worker slot
    EXPECT_FALSE(view.Run().GetStatus().active);
    EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_IDLE);

    g_nPicturesSaved.store(2);
    for (int i = 0; i < 12; ++i) {
        clock.Advance(int64_t(theOptions.autoSaveQueue) * 60000 + 1000);
        view.OnTimer();
        run.Meter().Tick();
    }
    PumpUntil([] { return false; }, 0);
    EXPECT_FALSE(FileExists(PauseBase() + ".m01"));
    EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_IDLE);
    EXPECT_EQ(view.CounterText(1031), "0");
}

// The limits the user set hold on a run of any length: checked before the
// workers start, every second, and as each saved picture is counted. A
// limit stops the run at once (the controller pauses or aborts it itself, and
// its status says so); the run ends with the limit's message, a pause keeping
// its queue.
class MonitorLimits : public MonitorRun {
protected:
    void SetUp() override
    {
        MonitorRun::SetUp();
        view.SetFrameWindow(frame.hwnd);
        // The checker stays still: the test ticks it when it means to.
        run.Meter().SetAutoTick(false);
        run.Limits().SetDiskFreeSource([this](const std::string&) { return freeMB.load(); });
    }
    void TearDown() override
    {
        run.Meter().SetAutoTick(true);
        run.Limits().SetDiskFreeSource(nullptr);  // the volume's own
        run.Limits().SetOneFolderLimit(CRunLimits::kOneFolderLimit);
        MonitorRun::TearDown();
    }
    int32_t PrepareUrl(const std::string& url)
    {
        RunSessionOptions options;
        options.project = dir.file("limits.kvp");
        options.url = url;
        std::string error;
        EXPECT_TRUE(OpenOrCreateRunProject(options, error)) << error;
        AddRunStartTask(options);
        return PrepareRunQueue(false, RunStartHooks());
    }
    // The queued links the pause files keep.
    int32_t KeptLinks()
    {
        CLinkBase kept;
        return kept.LoadQueue(PauseBase(), nullptr) == CLinkBase::PAUSE_LOADED ? kept.QueuedCount() : -1;
    }

    bool app_ = (kvtest::TestApp(), true);  // before the view
    FakeFrame frame;
    CMonitorView view;
    CRunController& run = view.Run();
    std::atomic<uint32_t> freeMB{1000};
};

TEST_F(MonitorLimits, ARunStartedShortOfDiskPausesBeforeItFetches)
{
    Site site(10, 0);
    ASSERT_EQ(Prepare(site), 1);
    theOptions.freeSpace = 100;
    freeMB = 50;
    ASSERT_EQ(view.StartRun(2, nullptr), 1);
    EXPECT_TRUE(view.Run().GetStatus().diskShort);
    EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_PAUSING);
    ASSERT_TRUE(PumpUntil([&] { return !view.Run().GetStatus().active; }, 30000));
    EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_PAUSING);
    EXPECT_EQ(g_nPagesRead.load(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Disk space less than the limit, Project Paused.\n"
                              "0 web page(s) were read and 0 picture(s) were saved to disk.");
    EXPECT_EQ(KeptLinks(), 1);  // the start page waits for the next run
}

TEST_F(MonitorLimits, FreeSpaceIsCheckedEverySecond)
{
    Site site(40, 300);
    ASSERT_EQ(Prepare(site), 1);
    theOptions.freeSpace = 100;
    ASSERT_EQ(view.StartRun(2, nullptr), 1);
    run.Meter().Tick();
    PumpUntil([] { return false; }, 0);
    EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_IDLE);

    freeMB = 50;
    run.Meter().Tick();
    EXPECT_TRUE(view.Run().GetStatus().diskShort);
    EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_PAUSING) << "stopped at once";
    ASSERT_TRUE(PumpUntil([&] { return !view.Run().GetStatus().active; }, 30000));
    EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_PAUSING);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Disk space less than the limit, Project Paused.", 0), 0u) << ui.messages[0];
    EXPECT_GT(KeptLinks(), 0);
}

TEST_F(MonitorLimits, ThePictureLimitPausesAsTheNextPictureIsCounted)
{
    kvtest::GallerySite gallery(30, false, 0);
    ASSERT_EQ(PrepareUrl(gallery.IndexUrl()), 1);
    theOptions.maxPicture = 3;
    constexpr int kWorkers = 2;
    ASSERT_EQ(view.StartRun(kWorkers, nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return !view.Run().GetStatus().active; }, 30000));

    EXPECT_TRUE(view.Run().GetStatus().pictureLimit);
    EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_PAUSING);
    // Past the limit only the pictures already on their way.
    EXPECT_GT(g_nPicturesSaved.load(), 3);
    EXPECT_LE(g_nPicturesSaved.load(), 3 + 1 + kWorkers);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], LoadString(60114));
    EXPECT_GT(KeptLinks(), 0);
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);

    // The run that stopped itself let go of its thread: the next one starts.
    theOptions.maxPicture = 0;
    ASSERT_GT(PrepareRunQueue(false, RunStartHooks()), 0);
    ASSERT_EQ(view.StartRun(kWorkers, nullptr), 1);
    EXPECT_EQ(view.PauseRun(), 1);
    EXPECT_FALSE(view.Run().GetStatus().active);
}

TEST_F(MonitorLimits, TheOneFolderLimitAbortsAsThePictureIsCounted)
{
    kvtest::GallerySite gallery(30, false, 0);
    ASSERT_EQ(PrepareUrl(gallery.IndexUrl()), 1);
    ASSERT_EQ(theProject.GetFolderMode(), CProject::FOLDER_ONE);
    run.Limits().SetOneFolderLimit(2);
    constexpr int kWorkers = 2;
    ASSERT_EQ(view.StartRun(kWorkers, nullptr), 1);
    ASSERT_TRUE(PumpUntil([&] { return !view.Run().GetStatus().active; }, 30000));

    EXPECT_TRUE(view.Run().GetStatus().oneFolderFull);
    EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_ABORTING);
    EXPECT_GT(theProject.GetPictureDatabase().GetCount(), 2);
    EXPECT_LE(theProject.GetPictureDatabase().GetCount(), 2 + 1 + kWorkers);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("This is a lite project, can only save 20,000 pictures, Project Aborted.", 0), 0u)
        << ui.messages[0];
    EXPECT_FALSE(FileExists(PauseBase() + ".m02"));
    EXPECT_EQ(g_bAbortRequested.load(), 0);
}

// However the run stops, by the user's Pause or Abort or by a limit the
// controller found, a worker that will not stop is waited for with the wait
// dialog in the stop's mode, and its Cancel ends the run at once on this side
// with the stop's own message. A Pause, an Abort or a timer tick meanwhile
// starts no second wait.
TEST_F(MonitorLimits, EveryStopWaitsForAWorkerThatWillNotStopAsAPauseDoes)
{
    kvtest::GallerySite gallery(30, false, 100);
    constexpr int kWorkers = 2;
    enum Stop { USER_PAUSE, USER_ABORT, PICTURE_LIMIT, DISK_SHORT, ONE_FOLDER };
    struct Case {
        const char* name;
        Stop stop;
        bool cancel;  // the user gives up the wait; else the worker lets go
        int mode;     // the wait dialog's: 0 pause, 1 abort
        std::string message;  // the start of the run's one message
        bool paused;
    };
    const Case cases[] = {
        {"the user's pause, cancelled", USER_PAUSE, true, 0, "Project Paused by user: ", true},
        {"the user's abort, waited out", USER_ABORT, false, 1, "Project Aborted by user: ", false},
        {"the picture limit, cancelled", PICTURE_LIMIT, true, 0, LoadString(60114), true},
        {"the picture limit, waited out", PICTURE_LIMIT, false, 0, LoadString(60114), true},
        {"short of disk, cancelled", DISK_SHORT, true, 0, "Disk space less than the limit, Project Paused.\n", true},
        {"the one-folder limit, cancelled", ONE_FOLDER, true, 1,
         "This is a lite project, can only save 20,000 pictures, Project Aborted.\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue an earlier case paused is not this project's.
        theRunController.LoadPausedQueue(dir.file("Pause"));
        RunSessionOptions options;
        options.project = dir.file(std::string("held") + std::to_string(&c - cases) + ".kvp");
        options.url = gallery.IndexUrl();
        std::string error;
        ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
        AddRunStartTask(options);
        ASSERT_EQ(PrepareRunQueue(false, RunStartHooks()), 1);
        theOptions.maxPicture = c.stop == PICTURE_LIMIT ? 2 : 0;
        theOptions.freeSpace = c.stop == DISK_SHORT ? 100 : 0;
        freeMB = 1000;
        run.Limits().SetOneFolderLimit(c.stop == ONE_FOLDER ? 2 : CRunLimits::kOneFolderLimit);
        ui.messages.clear();
        frame.finished = 0;

        kvtest::HeldWorker held;
        view.m_makeServices = [&](std::shared_ptr<PictureAnnouncer> announcer) {
            return held.Services(std::move(announcer));
        };
        std::vector<int> modes;
        int workers = 0;
        int stateInWait = -1;
        view.m_waitForThread = [&](int mode, int count) {
            modes.push_back(mode);
            workers = count;
            stateInWait = view.Run().GetStatus().state;
            // The user presses Pause and Abort again, and the view's timer
            // ticks: the wait goes on alone.
            EXPECT_EQ(view.PauseRun(), 1);
            EXPECT_EQ(view.AbortRun(), 1);
            SendMessage(view.GetSafeHwnd(), WM_TIMER, CMonitorView::kTimerId, 0);
            EXPECT_EQ(modes.size(), 1u);
            EXPECT_TRUE(view.Run().GetStatus().active);
            if (c.cancel)
                return false;
            held.Release();  // the worker lets go; the dialog sees the thread end
            PumpUntil([&] { return !run.GetStatus().threadRunning; }, 30000);
            return true;
        };
        // Whatever happens, the held worker goes and the run's thread ends
        // before the next case.
        struct Cleanup {
            kvtest::HeldWorker& held;
            CMonitorView& view;
            ~Cleanup()
            {
                held.Release();
                if (view.Run().GetStatus().active)
                    view.Run().StopAndJoin();
                PumpUntil([&] { return view.Run().ReapAbandoned(); }, 30000);
            }
        } cleanup{held, view};

        ASSERT_EQ(view.StartRun(kWorkers, nullptr), 1);
        ASSERT_TRUE(PumpUntil([&] { return held.Held() && g_nPicturesSaved.load() >= 1; }, 30000));
        if (c.stop == USER_PAUSE)
            view.PauseRun();
        else if (c.stop == USER_ABORT)
            view.AbortRun();
        else if (c.stop == DISK_SHORT) {
            freeMB = 50;
            run.Meter().Tick();
        }
        // A limit's stop is taken up by the controller's own follow-up.
        ASSERT_TRUE(PumpUntil([&] { return !modes.empty() || !view.Run().GetStatus().active; }, 30000));

        EXPECT_EQ(modes, std::vector<int>{c.mode});
        EXPECT_EQ(workers, kWorkers);
        EXPECT_EQ(stateInWait, c.mode == 1 ? CRunController::RUN_ABORTING : CRunController::RUN_PAUSING);
        ASSERT_FALSE(view.Run().GetStatus().active);
        EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_IDLE);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind(c.message, 0), 0u) << ui.messages[0];
        EXPECT_EQ(FileExists(PauseBase() + ".m01"), c.paused);
        EXPECT_EQ(theRunController.GetStatus().resumeQueue, c.paused);
        EXPECT_EQ(frame.finished, 1);
        EXPECT_EQ(view.ConnectionNodeCount(), 0);
        EXPECT_EQ(g_bAbortRequested.load(), 0);
    }
}

// Naming by template with no template would fail every picture: the run
// does not start, and the message says why.
TEST_F(MonitorRun, NamingByAnEmptyTemplateRefusesTheStart)
{
    RunSessionOptions options;
    options.project = dir.file("template.kvp");
    options.url = "http://127.0.0.1:1/index.html";
    std::string error;
    ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
    AddRunStartTask(options);
    theProject.SetNamingMode(CProject::NAME_TEMPLATE);
    theProject.SetTemplate("  ");

    FakeFrame frame;
    CMonitorView view;
    view.SetFrameWindow(frame.hwnd);
    ProjectRunStart start;
    start.monitor = &view;
    EXPECT_EQ(StartProjectRun(start), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], RunStartRefusal());
    EXPECT_NE(ui.messages[0].find("template"), std::string::npos);
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
    EXPECT_EQ(theLinkBase.QueuedCount(), 0);
    EXPECT_FALSE(view.Run().GetStatus().active);

    // With a template, or another naming mode, the run may start.
    theProject.SetTemplate("NAME+EXT");
    EXPECT_EQ(RunStartRefusal(), "");
    theProject.SetTemplate("");
    theProject.SetNamingMode(CProject::NAME_SITE);
    EXPECT_EQ(RunStartRefusal(), "");
}

// A pause whose queue cannot be written (the pause file's name is taken by a
// folder here, as a full disk would refuse it) says so with its message.
TEST_F(MonitorRun, APauseThatCannotSaveItsQueueSaysSo)
{
    kvtest::GallerySite gallery(30, true);
    const auto run = MakeProgramRun(gallery, "unsaved.kvp", 2);
    CMonitorView& view = run->view;
    ASSERT_EQ(StartProjectRun(run->start), 1);
    ASSERT_TRUE(CreateDirs(PauseBase() + ".m01"));
    ASSERT_TRUE(PumpUntil([] { return g_nPicturesSaved.load() >= 1; }, 60000));
    view.PauseRun();
    ASSERT_FALSE(view.Run().GetStatus().active);
    ASSERT_FALSE(ui.messages.empty());
    const std::string& message = ui.messages.back();
    EXPECT_EQ(message.rfind("Project Paused by user: ", 0), 0u) << message;
    EXPECT_NE(message.find("could not be saved to " + DisplayUtf8(PauseBase() + ".m01")), std::string::npos)
        << message;
}

// A start stopped on its way says why (a project that cannot be saved; an
// error database that cannot be made, where the user chooses), and leaves no
// running task, no session, no progress node and no run; going on without
// the error database starts the run.
TEST_F(MonitorRun, AStartStoppedOnItsWaySaysWhyAndLeavesNothing)
{
    kvtest::GallerySite gallery(4, false, 0);
    const auto run = MakeProgramRun(gallery, "stopped.kvp", 2);
    CMonitorView& view = run->view;
    const std::string log = theProject.DataFolder() + "Project.log";
    struct Case {
        const char* name;
        bool saves;
        bool logBlocked;
        int answer;
        std::vector<std::string> messages;
        std::vector<std::string> asked;
        bool starts;
    };
    const Case cases[] = {
        {"not saved", false, false, 0, {LoadString(60019)}, {}, false},
        {"no error database, stop", true, true, IDNO, {}, {LoadString(60043)}, false},
        {"no error database, go on", true, true, IDYES, {}, {LoadString(60043)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        ui.asked.clear();
        ui.askAnswer = c.answer;
        ProjectRunStart start = run->start;
        if (!c.saves)
            start.saveProject = [] { return 0; };
        std::filesystem::remove_all(log);
        if (c.logBlocked) {
            ASSERT_TRUE(CreateDirs(log + "/x"));  // the database's name is taken by a folder
        }
        EXPECT_EQ(StartProjectRun(start), c.starts ? 1 : 0);
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_EQ(ui.asked, c.asked);
        if (c.starts) {
            EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_RUNNING);
            EXPECT_EQ(view.ConnectionNodeCount(), 2);
            view.AbortRun();
        }
        EXPECT_FALSE(view.Run().GetStatus().active);
        EXPECT_EQ(view.Run().GetStatus().state, CRunController::RUN_IDLE);
        EXPECT_FALSE(view.Run().GetStatus().Busy());
        EXPECT_EQ(theRunningTaskList.Size(), 0u);
        EXPECT_FALSE(g_hInternetSession.load());
        EXPECT_EQ(view.ConnectionNodeCount(), 0);
    }
    ui.askAnswer = 0;
    std::filesystem::remove_all(log);
}

TEST_F(MonitorRun, StartPauseResumeAndAbortFromTheProgram)
{
    // 30 slow pages, each with a picture of its own; one picture is missing.
    kvtest::GallerySite gallery(30, true);
    const auto run = MakeProgramRun(gallery, "program.kvp", 3);
    CMonitorView& view = run->view;
    const ProjectRunStart& start = run->start;

    ASSERT_EQ(StartProjectRun(start), 1);
    ASSERT_TRUE(PumpUntil([] { return g_nPicturesSaved.load() >= 3; }, 60000));
    view.PauseRun();
    ASSERT_FALSE(view.Run().GetStatus().active);
    EXPECT_TRUE(FileExists(PauseBase() + ".m01"));
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
    const int32_t afterPause = theProject.GetPictureDatabase().GetCount();
    EXPECT_GE(afterPause, 3);
    EXPECT_EQ(kvtest::ReadErrorTexts(theProject.DataFolder() + "Project.log"),
              std::vector<std::string>{gallery.BaseUrl() + "/missing.jpg 404:Object not found"});

    // Resumed from the pause: the queue goes on where it stopped.
    const size_t messages = ui.messages.size();
    ASSERT_EQ(StartProjectRun(start), 1);
    ASSERT_TRUE(PumpUntil([&] { return theProject.GetPictureDatabase().GetCount() + g_nPicturesSaved.load()
                                           >= afterPause + 3; }, 60000));
    view.AbortRun();
    ASSERT_FALSE(view.Run().GetStatus().active);
    ASSERT_EQ(ui.messages.size(), messages + 1);
    EXPECT_EQ(ui.messages.back().rfind("Project Aborted by user: ", 0), 0u) << ui.messages.back();
    EXPECT_FALSE(FileExists(PauseBase() + ".m01"));
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
    EXPECT_FALSE(g_hInternetSession.load());

    // Every picture recorded has its file, and no page was read twice.
    const int32_t records = theProject.GetPictureDatabase().GetCount();
    EXPECT_GE(records, afterPause + 1);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theProject.GetPictureFolder()))
        files += entry.is_regular_file() && entry.path().extension() == ".jpg";
    EXPECT_EQ(files, size_t(records));
}

} // namespace
} // namespace kv
