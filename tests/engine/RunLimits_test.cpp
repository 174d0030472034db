// The user's limits on a run: each one alone, told of a run the test stands
// in for; each one at its boundary, told to the run controller with no
// worker in the run, and on whole runs against a local
// site (the free space looked at as each picture is saved, a picture that
// could not be written for want of space kept for the next run, and a limit
// pause that keeps in its queue only the links still to fetch). And the
// close of a run's window and the controller's end: the run's threads are
// waited for within the close's bound, a worker that will not stop is left
// running, one that heeds the stop is joined.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/RunSession.h"
#include "platform/file/CoreFile.h"
#include "platform/image/ImageFormat.h"
#include "platform/messages/Pumps.h"
#include "platform/progress/IProgress.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/GallerySite.h"
#include "tests/support/HeldWorker.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestServer.h"

namespace {

// A site whose index page shows `count` distinct pictures, /p0.jpg on. Closed,
// it holds every picture back (up to 30 s) until it is opened.
class PictureSite {
public:
    explicit PictureSite(int count, bool open = true) : m_open(open)
    {
        std::string index = "<html><body>";
        for (int i = 0; i < count; ++i) {
            m_pictures.push_back(
                kvtest::EncodePicture(kvtest::MakeColorPicture(40 + i % 60, 30 + i / 60), kv::ImageFormatJpg));
            index += "<img src=\"p" + std::to_string(i) + ".jpg\">";
        }
        index += "</body></html>";
        auto& server = m_http.Server();
        server.Get("/index.html", [index](const httplib::Request&, httplib::Response& res) {
            res.set_content(index, "text/html");
        });
        server.Get(R"(/p(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!m_open.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const size_t i = std::stoul(req.matches[1].str());
            if (i < m_pictures.size())
                res.set_content(m_pictures[i], "image/jpeg");
            else
                res.status = 404;
        });
        m_http.Start();
    }
    std::string IndexUrl() const { return m_http.BaseUrl() + "/index.html"; }
    void Open() { m_open = true; }

private:
    std::vector<std::string> m_pictures;
    std::atomic<bool> m_open;
    kvtest::TestServer m_http;
};

class RunLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        theOptions.delay = 0;
        theOptions.retry = 1;
        theOptions.timeout = 30;
        theOptions.freeSpace = 0;
        theOptions.maxPicture = 0;
        // The checker stays still: only the checks a test means are made.
        run.Meter().SetAutoTick(false);
        run.Limits().SetDiskFreeSource([this](const std::string&) { return freeMB(); });
        // The run's end notice goes to the controller, which ends the run.
        window.onFinished = [this] { run.OnRunFinished(); };
    }
    void TearDown() override { theProject.Reset(); }

    // A one-folder project in the test's folder, with a task for url.
    void OpenProject(const std::string& url)
    {
        RunSessionOptions options;
        options.project = dir.file("limits.kvp");
        options.url = url;
        std::string error;
        ASSERT_TRUE(OpenOrCreateRunProject(options, error)) << error;
        AddRunStartTask(options);
        ASSERT_EQ(theProject.GetFolderMode(), CProject::FOLDER_ONE);
        kv::CreateDirs(theProject.GetPictureFolder());
    }
    std::string PauseBase() const { return theProject.DataFolder() + "Pause"; }

    // A run started from the project as it stands, as the program starts it.
    void StartRun(int workers)
    {
        CRunController::StartOptions options;
        options.workers = workers;
        options.monitorWindow = window.hwnd;
        run.LoadPausedQueue(PauseBase());
        options.prepare = CRunController::Preparation{RunStartHooks(), nullptr};
        options.hooks = EndHooks();
        window.finished = 0;
        ASSERT_TRUE(run.Start(std::move(options)).Started());
    }
    // Once the index page is read, every picture link is queued. (The count
    // comes with no message: the pump is served in short waits.)
    void WaitForTheIndex()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (g_nPagesRead.load() < 1 && std::chrono::steady_clock::now() < until)
            kv::PumpUntil([] { return false; }, 5);
        ASSERT_GE(g_nPagesRead.load(), 1);
    }
    // Serves this thread's messages until done, for up to 30 s (done may
    // turn true with no message to wake the pump).
    static bool ServeUntil(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until)
            kv::PumpUntil([] { return false; }, 5);
        return done();
    }
    // The run has ended (its end notice handed to the controller).
    void WaitForEnd() { ASSERT_TRUE(kv::PumpUntil([this] { return window.finished > 0; }, 60000)); }
    struct RunEnd {
        CRunController::Outcome outcome;
        RunStatus status;
    };
    // The outcome and the status as the run's owner is shown them at its end.
    CRunController::Hooks EndHooks()
    {
        m_end = RunEnd();
        CRunController::Hooks hooks;
        hooks.showOutcome = [this](const CRunController::Outcome& outcome) {
            m_end.outcome = outcome;
            m_end.status = run.GetStatus();
        };
        return hooks;
    }
    RunEnd EndRun()
    {
        EXPECT_FALSE(run.GetStatus().active);
        return m_end;
    }
    // A whole run. A site given lets its pictures go once the index is read.
    RunEnd RunToEnd(int workers, PictureSite* site = nullptr)
    {
        StartRun(workers);
        if (site) {
            WaitForTheIndex();
            site->Open();
        }
        WaitForEnd();
        return EndRun();
    }
    // The links the pause files keep.
    int32_t KeptLinks()
    {
        CLinkBase kept;
        return kept.LoadQueue(PauseBase(), nullptr) == CLinkBase::PAUSE_LOADED ? kept.QueuedCount() : -1;
    }

    kvtest::RunGlobals globals;
    kvtest::TempDir dir;
    kvtest::RunWindow window;
    CRunController run;
    RunEnd m_end;
    std::function<uint32_t()> freeMB = [] { return 100000u; };
};

// A run with no worker (its services make no client): the controller is
// told of each count by the test alone.
class IdleRun : public RunLimits {
protected:
    void SetUp() override
    {
        RunLimits::SetUp();
        OpenProject("http://127.0.0.1:1/index.html");
    }
    void StartIdle(CPictureDatabase* database, std::optional<CRunController::Hooks> hooks = std::nullopt)
    {
        CRunController::StartOptions options;
        options.workers = 1;
        options.monitorWindow = window.hwnd;
        options.database = database;
        options.makeServices = [](std::shared_ptr<PictureAnnouncer>) { return std::make_shared<RunServices>(); };
        options.hooks = hooks ? std::move(*hooks) : EndHooks();
        window.finished = 0;
        ASSERT_TRUE(run.Start(std::move(options)).Started());
    }
    void EndIdle()
    {
        WaitForEnd();
        if (run.GetStatus().active)
            run.Abort();
        EndRun();
    }
};

void AddPictures(CPictureDatabase& database, int count)
{
    for (int i = 0; i < count; ++i) {
        NewPicture picture;
        picture.taskId = 1;
        picture.localName = "p" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(database.AddPicture(picture, nullptr).has_value()) << i;
    }
}

// The limits alone, told of a run that a test stands in for: no project
// run, no thread. What each limit found asks of the run, and what it leaves.
class LimitsAlone : public ::testing::Test, public CRunLimits::IRun {
protected:
    void SetUp() override
    {
        theOptions.freeSpace = 0;
        theOptions.maxPicture = 0;
        theProject.Reset();
        limits.SetDiskFreeSource([this](const std::string& folder) {
            ++measured;
            EXPECT_EQ(folder, "/pictures/");
            return free;
        });
    }
    void TearDown() override { theProject.Reset(); }

    bool Running() const override { return running; }
    void StopForLimit(int state, CRunLimits::Check check) override
    {
        stops.push_back({state, check});
        running = false;  // as the controller takes it out of running
    }
    struct Stop {
        int state;
        CRunLimits::Check check;
        bool operator==(const Stop&) const = default;
    };

    kvtest::RunGlobals globals;
    kvtest::TempDir dir;
    bool running = true;
    uint32_t free = 1000;
    int measured = 0;
    std::vector<Stop> stops;
    CRunLimits limits{*this};
};

TEST_F(LimitsAlone, EachLimitFoundStopsTheRunOnceAndSaysWhichItWas)
{
    CPictureDatabase three;
    ASSERT_EQ(three.Create(dir.file("three.dat")), 1);
    AddPictures(three, 3);
    limits.SetOneFolderLimit(2);
    enum : int { PAUSE = CRunController::RUN_PAUSING, ABORT = CRunController::RUN_ABORTING, NONE = 0 };
    struct Case {
        const char* name;
        uint32_t freeSpace;  // the FREESPACE option; 1000 MB are free
        uint32_t maxPicture;
        uint8_t folderMode;
        int stop;
        bool diskShort, pictureLimit, oneFolderFull;
    };
    const Case cases[] = {
        {"every limit with room to spare", 900, 10, CProject::FOLDER_BY_TASK, NONE, false, false, false},
        {"FREESPACE 1001", 1001, 0, CProject::FOLDER_BY_TASK, PAUSE, true, false, false},
        {"MAXPICTURE 4, 5 saved", 0, 4, CProject::FOLDER_BY_TASK, PAUSE, false, true, false},
        {"one folder, 3 of 2 pictures", 0, 0, CProject::FOLDER_ONE, ABORT, false, false, true},
        {"one folder full and short of disk: the pause keeps the queue", 1001, 0, CProject::FOLDER_ONE, PAUSE, true,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theOptions.freeSpace = c.freeSpace;
        theOptions.maxPicture = c.maxPicture;
        g_nPicturesSaved = 5;
        theProject.SetFolderMode(c.folderMode);
        running = true;
        stops.clear();
        limits.Start("/pictures/", &three);
        limits.PictureCounted();
        limits.PictureCounted();  // once stopped, nothing more is asked
        if (c.stop == NONE)
            EXPECT_TRUE(stops.empty());
        else
            EXPECT_EQ(stops, (std::vector<Stop>{{c.stop, CRunLimits::Check::Running}}));
        EXPECT_EQ(limits.DiskShort(), c.diskShort);
        EXPECT_EQ(limits.PictureLimit(), c.pictureLimit);
        EXPECT_EQ(limits.OneFolderFull(), c.oneFolderFull);
    }
    // A new run has found nothing yet.
    limits.Start("/pictures/", nullptr);
    EXPECT_FALSE(limits.DiskShort() || limits.PictureLimit() || limits.OneFolderFull());
}

TEST_F(LimitsAlone, NothingIsMeasuredOrAskedOfARunThatIsNotRunning)
{
    limits.Start("/pictures/", nullptr);
    theOptions.freeSpace = 2000;
    running = false;
    limits.CheckLimits(CRunLimits::Check::Running);
    limits.PictureCounted();
    EXPECT_EQ(measured, 0);
    EXPECT_TRUE(stops.empty());
    EXPECT_FALSE(limits.DiskShort());

    // The start's own check is told as such: the workers are not stopped by it.
    running = true;
    limits.CheckLimits(CRunLimits::Check::BeforeWorkers);
    EXPECT_EQ(stops, (std::vector<Stop>{{CRunController::RUN_PAUSING, CRunLimits::Check::BeforeWorkers}}));
}

TEST_F(LimitsAlone, APictureNotWrittenPausesTheRunOnlyOnAShortDisk)
{
    struct Case {
        const char* name;
        uint32_t freeSpace;
        uint32_t freeMB;
        bool noRoom;
    };
    const Case cases[] = {
        {"FREESPACE 20, 20 MB free: another failure", 20, 20, false},
        {"FREESPACE 20, 19 MB free", 20, 19, true},
        {"no limit, 1 MB free: another failure", 0, 1, false},
        {"no limit, under a megabyte free", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theOptions.freeSpace = c.freeSpace;
        free = c.freeMB;
        running = true;
        stops.clear();
        limits.Start("/pictures/", nullptr);
        EXPECT_EQ(limits.PictureNotWritten(), c.noRoom);
        if (c.noRoom)
            EXPECT_EQ(stops, (std::vector<Stop>{{CRunController::RUN_PAUSING, CRunLimits::Check::NoRoom}}));
        else
            EXPECT_TRUE(stops.empty());
        EXPECT_EQ(limits.DiskShort(), c.noRoom);
    }
}

TEST_F(IdleRun, EachLimitHoldsAtItsBoundary)
{
    CPictureDatabase empty;
    ASSERT_EQ(empty.Create(dir.file("empty.dat")), 1);
    CPictureDatabase full;
    ASSERT_EQ(full.Create(dir.file("full.dat")), 1);
    AddPictures(full, CRunLimits::kOneFolderLimit);

    struct Case {
        const char* name;
        CPictureDatabase* database;
        std::function<void(bool past)> reach;  // the limit itself, or one past it
        int stop;
        bool RunStatus::*flag;
    };
    const Case cases[] = {
        {"MAXPICTURE 100: the 100th picture, then the 101st", &empty,
         [](bool past) {
             theOptions.maxPicture = 100;
             g_nPicturesSaved = past ? 101 : 100;
         },
         CRunController::RUN_PAUSING, &RunStatus::pictureLimit},
        {"one folder: 20,000 pictures, then 20,001", &full,
         [&](bool past) {
             if (past)
                 AddPictures(full, 1);
         },
         CRunController::RUN_ABORTING, &RunStatus::oneFolderFull},
        {"FREESPACE 20: 20 MB free, then 19", &empty,
         [this](bool past) {
             theOptions.freeSpace = 20;
             freeMB = [past] { return past ? 19u : 20u; };
         },
         CRunController::RUN_PAUSING, &RunStatus::diskShort},
        // The pause files of 1,024 queued links take 1.7 MB: 2 MB are kept
        // for them.
        {"FREESPACE 20, 1,024 links queued: 22 MB free, then 21", &empty,
         [this](bool past) {
             theOptions.freeSpace = 20;
             for (int i = 0; !past && i < 1024; ++i) {
                 LinkItem link;
                 link.url = "http://www.example.com/p" + std::to_string(i) + ".jpg";
                 link.taskId = 1;
                 theLinkBase.PutBackLink(link);
             }
             freeMB = [past] { return past ? 21u : 22u; };
         },
         CRunController::RUN_PAUSING, &RunStatus::diskShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theOptions.maxPicture = 0;
        theOptions.freeSpace = 0;
        freeMB = [] { return 100000u; };
        // As a run's start leaves the link base.
        theLinkBase.SetStopped(false);
        theLinkBase.Clear();
        StartIdle(c.database);
        c.reach(false);
        run.Limits().PictureCounted();
        RunStatus status = run.GetStatus();
        EXPECT_EQ(status.state, CRunController::RUN_RUNNING);
        EXPECT_EQ(status.limitStop, CRunController::RUN_IDLE);
        EXPECT_FALSE(status.*c.flag);

        c.reach(true);
        run.Limits().PictureCounted();
        status = run.GetStatus();
        EXPECT_EQ(status.state, c.stop);
        EXPECT_EQ(status.limitStop, c.stop);
        EXPECT_TRUE(status.*c.flag);
        EXPECT_TRUE(theLinkBase.IsStopped()) << "no link is handed out past a limit";
        EndIdle();
    }
}

// Pause and Abort end the run in one order, the controller's: the stop, the
// wait for the workers, the run ended, the outcome shown, the owner
// told, and the run closed; a stop asked again meanwhile changes nothing.
TEST_F(IdleRun, APauseOrAnAbortEndsTheRunInOneOrderThroughTheOwnersHooks)
{
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause" : "abort");
        std::vector<std::string> events;
        CRunController::Hooks hooks;
        hooks.waitForThread = [&](int mode, int workers) {
            EXPECT_EQ(mode, pause ? 0 : 1);
            EXPECT_EQ(workers, 1);
            run.Pause();
            run.Abort();
            return kv::PumpUntil([&] {
                const RunStatus status = run.GetStatus();
                return !status.active || !status.threadRunning;
            }, 30000);
        };
        hooks.showOutcome = [&](const CRunController::Outcome& outcome) {
            const RunStatus status = run.GetStatus();
            events.push_back(std::string("outcome") + (outcome.paused ? " paused" : "")
                             + (outcome.aborted ? " aborted" : "") + (status.active ? " active" : ""));
        };
        hooks.ended = [&] {
            const int state = run.GetStatus().state;
            events.push_back(std::string("ended") + (state == CRunController::RUN_PAUSING ? " pausing" : "")
                             + (state == CRunController::RUN_ABORTING ? " aborting" : ""));
        };
        window.onFinished = [this] { run.OnRunFinished(); };
        StartIdle(nullptr, hooks);
        if (pause)
            run.Pause();
        else
            run.Abort();
        EXPECT_EQ(events, (pause ? std::vector<std::string>{"outcome paused", "ended pausing"}
                                 : std::vector<std::string>{"outcome aborted", "ended aborting"}));
        const RunStatus status = run.GetStatus();
        EXPECT_FALSE(status.active);
        EXPECT_FALSE(status.threadRunning);
        EXPECT_EQ(status.state, CRunController::RUN_IDLE);
        EXPECT_EQ(status.resumeQueue, pause);
        EXPECT_EQ(g_bAbortRequested.load(), 0);
        // The notice that comes late finds the run ended.
        EXPECT_FALSE(run.OnRunFinished());
    }
}

// The paused queue is loaded by the controller, which then knows by itself
// that the next start seeds the start URLs again; whatever the link base
// held before (another project's queue) goes.
TEST_F(IdleRun, APausedQueueIsLoadedByTheControllerWhichKeepsItsOwnResumeFlag)
{
    const auto put = [](const std::string& url) {
        LinkItem link;
        link.url = url;
        link.taskId = 1;
        theLinkBase.PutBackLink(link);
    };
    put("http://www.example.com/a.jpg");
    put("http://www.example.com/b.jpg");
    ASSERT_TRUE(SaveOrDropRunQueue(PauseBase(), true));
    struct Case {
        const char* name;
        std::function<bool()> resume;
        int result;
        int32_t queued;
    };
    const Case cases[] = {
        {"not asked: loaded", nullptr, CLinkBase::PAUSE_LOADED, 2},
        {"the user declines", [] { return false; }, CLinkBase::PAUSE_MISSING, 0},
        {"the user resumes", [] { return true; }, CLinkBase::PAUSE_LOADED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theLinkBase.Clear();
        put("http://other.example.com/stray.jpg");
        int progressShown = 0;
        CRunController::QueueLoadHooks hooks;
        hooks.resume = c.resume;
        hooks.progress = [&] {
            ++progressShown;
            return std::unique_ptr<kv::IProgress>();
        };
        EXPECT_EQ(run.LoadPausedQueue(PauseBase(), hooks), c.result);
        EXPECT_EQ(run.GetStatus().resumeQueue, c.result == CLinkBase::PAUSE_LOADED);
        EXPECT_EQ(progressShown, c.result == CLinkBase::PAUSE_LOADED ? 1 : 0);
        EXPECT_EQ(theLinkBase.QueuedCount(), c.queued);
        EXPECT_TRUE(kv::FileExists(PauseBase() + ".m01"));
    }
    // Without both files there is nothing to resume.
    kv::DeleteFile(PauseBase() + ".m02");
    EXPECT_EQ(run.LoadPausedQueue(PauseBase()), CLinkBase::PAUSE_MISSING);
    EXPECT_FALSE(run.GetStatus().resumeQueue);
    EXPECT_EQ(theLinkBase.QueuedCount(), 0);
}

// A picture that could not be written failed for want of space when the disk
// is short by the user's limit, or has less than a megabyte left whatever
// the limit: the run then pauses as for the free-space limit.
TEST_F(IdleRun, APictureNotWrittenIsForWantOfSpaceOnlyOnAShortDisk)
{
    struct Case {
        const char* name;
        uint32_t freeSpace;
        uint32_t roomy;  // free megabytes: a failure of another kind
        uint32_t shortMB;
    };
    const Case cases[] = {
        {"FREESPACE 20", 20, 20, 19},
        {"no free-space limit", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theOptions.freeSpace = c.freeSpace;
        uint32_t free = c.roomy;
        freeMB = [&free] { return free; };
        StartIdle(nullptr);
        EXPECT_FALSE(run.Limits().PictureNotWritten());
        EXPECT_EQ(run.GetStatus().state, CRunController::RUN_RUNNING);
        EXPECT_FALSE(run.GetStatus().diskShort);

        free = c.shortMB;
        EXPECT_TRUE(run.Limits().PictureNotWritten());
        EXPECT_EQ(run.GetStatus().state, CRunController::RUN_PAUSING);
        EXPECT_EQ(run.GetStatus().limitStop, CRunController::RUN_PAUSING);
        EXPECT_TRUE(run.GetStatus().diskShort);
        EndIdle();
    }
}

// A limit's stop is finished by the controller on its own, on this thread:
// with no timer of the owner's and a worker that will not stop, the owner's
// wait is asked for in the limit's mode, and the run ends as the limit has it.
TEST_F(RunLimits, ALimitsStopIsWaitedForByTheControllerItself)
{
    kvtest::GallerySite gallery(30, false, 100);
    OpenProject(gallery.IndexUrl());
    kvtest::HeldWorker held;
    std::vector<int> modes;
    int stateInWait = -1;
    CRunController::StartOptions options;
    options.workers = 2;
    options.monitorWindow = window.hwnd;
    options.makeServices = [&](std::shared_ptr<PictureAnnouncer> announcer) {
        return held.Services(std::move(announcer));
    };
    options.prepare = CRunController::Preparation{RunStartHooks(), nullptr};
    options.hooks = EndHooks();
    options.hooks.waitForThread = [&](int mode, int) {
        modes.push_back(mode);
        stateInWait = run.GetStatus().state;
        held.Release();
            const bool r = kv::PumpUntil([&] { return !run.GetStatus().threadRunning; }, 30000);
            return r;
    };
    // Whatever happens, the held worker goes and the run's thread ends.
    struct Cleanup {
        kvtest::HeldWorker& held;
        CRunController& run;
        ~Cleanup()
        {
            held.Release();
            if (run.GetStatus().active)
                run.StopAndJoin();
        }
    } cleanup{held, run};
    run.LoadPausedQueue(PauseBase());
    ASSERT_TRUE(run.Start(std::move(options)).Started());
    ASSERT_TRUE(ServeUntil([&] { return held.Held() && g_nPicturesSaved.load() >= 1; }));

    // A worker counts a picture on a disk that has become short.
    theOptions.freeSpace = 100;
    freeMB = [] { return 50u; };
    run.Limits().PictureCounted();
    ASSERT_TRUE(ServeUntil([&] { return !run.GetStatus().active; }));
    EXPECT_EQ(modes, std::vector<int>{0});
    EXPECT_EQ(stateInWait, CRunController::RUN_PAUSING);
    const RunEnd end = EndRun();
    EXPECT_TRUE(end.outcome.paused);
    EXPECT_EQ(end.outcome.messageId, 60046);  // short of disk
    EXPECT_TRUE(run.GetStatus().diskShort);
    EXPECT_GT(KeptLinks(), 0);
}

// Nothing is handed out after a run, however it ended: a worker of a
// given-up thread finds the link base stopped.
TEST_F(RunLimits, ACompletedRunHandsOutNothingAfterItsEnd)
{
    PictureSite site(2);
    OpenProject(site.IndexUrl());
    const RunEnd end = RunToEnd(2);
    EXPECT_EQ(end.outcome.messageId, 60044);  // completed
    EXPECT_EQ(end.status.picturesSaved, 2);
    EXPECT_TRUE(theLinkBase.IsStopped());
}

TEST_F(RunLimits, APictureLimitPauseKeepsOnlyTheLinksStillToFetch)
{
    constexpr int kPictures = 40;
    PictureSite site(kPictures, false);
    OpenProject(site.IndexUrl());
    theOptions.maxPicture = 3;
    const RunEnd first = RunToEnd(4, &site);
    ASSERT_TRUE(first.outcome.paused);
    EXPECT_TRUE(run.GetStatus().pictureLimit);
    const int32_t saved = first.status.picturesSaved;
    EXPECT_GT(saved, 3);
    // Every picture is saved or kept, never both.
    EXPECT_EQ(saved + KeptLinks(), kPictures);

    theOptions.maxPicture = 0;
    const RunEnd second = RunToEnd(4);
    EXPECT_FALSE(second.outcome.paused);
    EXPECT_EQ(second.status.duplicates, 0);
    EXPECT_EQ(second.status.picturesSaved, kPictures - saved);
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), kPictures);
}

TEST_F(RunLimits, TheFreeSpaceIsLookedAtAsEachPictureIsSaved)
{
    constexpr int kPictures = 40;
    constexpr int kWorkers = 4;
    PictureSite site(kPictures, false);
    OpenProject(site.IndexUrl());
    // Each saved picture takes a megabyte of 100 and the limit is 90; a
    // megabyte is kept for the pause files of the links still queued, so the
    // 10th saved leaves the disk short. No checker ticks meanwhile.
    freeMB = [] { return uint32_t(100 - g_nPicturesSaved.load()); };
    theOptions.freeSpace = 90;
    const RunEnd first = RunToEnd(kWorkers, &site);
    ASSERT_TRUE(first.outcome.paused);
    EXPECT_TRUE(run.GetStatus().diskShort);
    EXPECT_FALSE(run.GetStatus().pictureLimit);
    const int32_t saved = first.status.picturesSaved;
    EXPECT_GE(saved, 10);
    // Past the limit only the pictures the other workers had in hand.
    EXPECT_LE(saved, 10 + kWorkers - 1);
    EXPECT_EQ(saved + KeptLinks(), kPictures);

    // With room again the next start fetches the rest, each picture once.
    freeMB = [] { return 100000u; };
    const RunEnd second = RunToEnd(kWorkers);
    EXPECT_FALSE(second.outcome.paused);
    EXPECT_EQ(second.status.duplicates, 0);
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), kPictures);
}

TEST_F(RunLimits, APictureNotWrittenForWantOfSpaceWaitsForTheNextRun)
{
    constexpr int kPictures = 12;
    PictureSite site(kPictures, false);
    OpenProject(site.IndexUrl());
    std::atomic<uint32_t> free{100000};
    freeMB = [&free] { return free.load(); };
    StartRun(4);
    WaitForTheIndex();
    // The run's end (its pause files written) waits until the disk has room
    // again: the notice is handed on after.
    window.onFinished = nullptr;
    {
        // The disk fills up: no picture file can be written.
        kvtest::FullDisk full;
        ASSERT_TRUE(full.Active());
        free = 0;
        site.Open();
        WaitForEnd();
    }
    EXPECT_TRUE(run.OnRunFinished());
    window.onFinished = [this] { run.OnRunFinished(); };
    const RunEnd first = EndRun();
    ASSERT_TRUE(first.outcome.paused);
    EXPECT_TRUE(run.GetStatus().diskShort);
    EXPECT_EQ(first.status.picturesSaved, 0);
    EXPECT_EQ(first.status.pictureErrors, 0);
    EXPECT_TRUE(kvtest::ReadErrorRows(theProject.DataFolder() + "Project.log").empty());
    EXPECT_EQ(KeptLinks(), kPictures);

    free = 100000;
    const RunEnd second = RunToEnd(4);
    EXPECT_FALSE(second.outcome.paused);
    EXPECT_EQ(second.status.pictureErrors, 0);
    EXPECT_EQ(second.status.duplicates, 0);
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), kPictures);
}

// A run whose worker 0 will not stop (held) or whose workers all heed the
// stop (their pictures held back by the site), closed as the window that
// showed it goes: the close returns within its bound, leaving only the held
// worker's thread running, and loses nothing stored; the left thread is let
// go once it ends.
class RunClose : public RunLimits {
protected:
    CRunController::StartOptions Options(kvtest::HeldWorker* held)
    {
        CRunController::StartOptions options;
        options.workers = 2;
        options.monitorWindow = window.hwnd;
        if (held)
            options.makeServices = [held](std::shared_ptr<PictureAnnouncer> announcer) {
                return held->Services(std::move(announcer));
            };
        options.prepare = CRunController::Preparation{RunStartHooks(), nullptr};
        options.hooks = EndHooks();
        return options;
    }
};

TEST_F(RunClose, TheWindowsCloseLeavesOnlyAWorkerThatWillNotStop)
{
    for (const bool willNotStop : {true, false}) {
        SCOPED_TRACE(willNotStop ? "a worker that will not stop" : "workers that heed the stop");
        kvtest::GallerySite gallery(30, false, 100);
        PictureSite held_back(4, false);
        OpenProject(willNotStop ? gallery.IndexUrl() : held_back.IndexUrl());
        const int32_t listed = theProject.GetPictureDatabase().GetCount();
        kvtest::HeldWorker held;
        struct Cleanup {
            kvtest::HeldWorker& held;
            PictureSite& site;
            CRunController& run;
            ~Cleanup()
            {
                held.Release();
                site.Open();
                ServeUntil([this] { return run.ReapAbandoned(); });
                theProject.Reset();
            }
        } cleanup{held, held_back, run};
        run.LoadPausedQueue(PauseBase());
        ASSERT_TRUE(run.Start(Options(willNotStop ? &held : nullptr)).Started());
        if (willNotStop) {
            ASSERT_TRUE(ServeUntil([&] { return held.Held() && g_nPicturesSaved.load() >= 1; }));
            run.SetCloseWait(50);  // the bound, small: the held worker outlasts it
        } else {
            WaitForTheIndex();
            // The workers wait for pictures the site holds back; the close
            // keeps its own bound.
            run.SetCloseWait(CRunController::kCloseWaitMs);
        }

        run.StopAndJoin();
        const int32_t saved = g_nPicturesSaved.load();
        // Returned while the worker that will not stop is still held: its
        // thread is left running; the others were joined.
        EXPECT_EQ(held.StillHeld(), willNotStop);
        EXPECT_EQ(run.ReapAbandoned(), !willNotStop);
        EXPECT_FALSE(run.GetStatus().active);
        EXPECT_EQ(run.GetStatus().state, CRunController::RUN_IDLE);
        // Every picture stored is in the picture list.
        EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), listed + saved);

        // Let go, the left worker ends, stores nothing more and its thread
        // is joined.
        held.Release();
        EXPECT_TRUE(ServeUntil([&] { return run.ReapAbandoned(); }));
        EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), listed + saved);
        EXPECT_EQ(g_nPicturesSaved.load(), saved);
    }
}

// The controller's end (the program's exit) returns within the bound too; the
// thread it leaves runs on to its end, finding everything it uses.
TEST_F(RunClose, TheControllersEndLeavesAWorkerThatWillNotStopToTheProcess)
{
    kvtest::GallerySite gallery(30, false, 100);
    OpenProject(gallery.IndexUrl());
    kvtest::HeldWorker held;
    window.onFinished = nullptr;  // the end notice only counted
    window.finished = 0;
    auto closing = std::make_unique<CRunController>();
    closing->Meter().SetAutoTick(false);
    closing->SetCloseWait(50);
    struct Cleanup {
        kvtest::HeldWorker& held;
        ~Cleanup() { held.Release(); }
    } cleanup{held};
    closing->LoadPausedQueue(PauseBase());
    ASSERT_TRUE(closing->Start(Options(&held)).Started());
    ASSERT_TRUE(ServeUntil([&] { return held.Held() && g_nPicturesSaved.load() >= 1; }));
    const int32_t saved = g_nPicturesSaved.load();

    closing.reset();
    EXPECT_TRUE(held.StillHeld());
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), saved);

    // Let go, the left run's control thread ends and tells so.
    held.Release();
    EXPECT_TRUE(ServeUntil([&] { return window.finished > 0; }));
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), saved);
}

} // namespace
