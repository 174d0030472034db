#include "engine/RunController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/CtrlThread.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/PictureAnnouncer.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/RunStart.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/shellops/SysInfo.h"

CRunController theRunController;

namespace {

// Message ids of a run's end.
constexpr int kMsgNothingRead = 60124;
constexpr int kMsgCompleted = 60044;
constexpr int kMsgCompletedWithErrors = 60125;
constexpr int kMsgAborted = 60045;
constexpr int kMsgOneFolderAborted = 60117;
constexpr int kMsgPictureLimit = 60114;
constexpr int kMsgDiskShort = 60046;
constexpr int kMsgPaused = 60048;

} // namespace

void ApplyConnectionOptions(CXInternet& client, const CAppOptions& options)
{
    if (options.useProxy != 0) {
        char proxy[320];
        std::snprintf(proxy, sizeof proxy, "%s:%u", options.proxyAddress.c_str(), options.proxyPort);
        client.SetProxy(proxy, options.proxyUser, options.proxyPassword);
    } else {
        client.SetDirect();
    }
    client.SetAgent(options.agent);
    client.SetTimeout(options.timeout * 1000u);
    client.SetRequestAttempts(1);
}

CRunController::CRunController()
{
    SetDiskFreeSource(nullptr);
}

CRunController::~CRunController()
{
    StopChecker();
    if (m_thread) {
        m_thread->StopDownload();
        m_thread->Join();
    }
    for (auto& run : m_abandoned)
        run.thread->Join();
}

void CRunController::SetDiskFreeSource(std::function<uint32_t(const std::string& folder)> diskFreeMB)
{
    if (!diskFreeMB)
        diskFreeMB = [](const std::string& folder) { return kv::CSysInfo().GetDiskFreeMB(folder); };
    m_diskFreeMB = std::move(diskFreeMB);
}

uint32_t CRunController::Now() const
{
    return static_cast<uint32_t>(kv::MessageClockNow());
}

void CRunController::SetTotalKBytes(double kb)
{
    g_dTotalKBytes = kb;
}

void CRunController::OpenSession()
{
    if (g_hInternetSession.load())
        CXInternet::CloseSession();
    ApplyConnectionOptions(m_session, theOptions);
    m_session.OpenSession();
}

CRunController::StartResult CRunController::Start(StartOptions options)
{
    StartResult result;
    ReapAbandoned();
    if (!m_abandoned.empty() || m_thread) {
        result.code = StartResult::BUSY;  // workers of an earlier run may still use the link base
        return result;
    }
    // The start may ask its questions (a login, the error database) and save
    // the project: the run counts as busy meanwhile.
    m_starting = true;
    struct StartingEnds {
        std::atomic<bool>& flag;
        ~StartingEnds() { flag = false; }
    } startingEnds{m_starting};

    const bool prepared = options.prepare.has_value();
    if (prepared) {
        result.code = PrepareProject(*options.prepare, result.refusal);
        if (result.code != StartResult::STARTED)
            return result;
        result.code = StartResult::FAILED;
    }
    const std::string dataFolder = theProject.DataFolder();
    if (!OpenErrorLog(dataFolder, options.goOnWithoutErrorLog)) {
        RefuseStart(prepared, false);
        result.code = StartResult::NO_ERROR_LOG;
        return result;
    }
    const int workers = std::min(options.workers, CCtrlThread::kMaxWorkers);
    ResetRun(dataFolder);

    if (m_announcer)
        m_announcer->Close();
    CPictureDatabase* database = options.database ? options.database : &theProject.GetPictureDatabase();
    auto announcer = std::make_shared<PictureAnnouncer>(options.picturesWindow, database);
    std::unique_ptr<CCtrlThread> thread = MakeThread(options, workers, announcer);
    if (workers < 1 || !thread->Create()) {
        RefuseStart(prepared, true);
        return result;
    }
    BeginRun(std::move(thread), options, workers, std::move(announcer), database);
    result.code = StartResult::STARTED;
    return result;
}

// The start refusal, the project saved, the session opened, the running
// tasks and the queue. STARTED: the start goes on.
CRunController::StartResult::Code CRunController::PrepareProject(Preparation& prepare, std::string& refusal)
{
    refusal = RunStartRefusal();
    if (!refusal.empty())
        return StartResult::REFUSED;
    if (prepare.saveProject && !prepare.saveProject())
        return StartResult::NOT_SAVED;
    theRunningTaskList.FreeRecords();
    theRunningTaskList.SetChanged(false);
    OpenSession();
    if (PrepareRunQueue(prepare.reseed, prepare.hooks) < 1) {
        RefuseStart(true, false);
        return StartResult::NOTHING_QUEUED;
    }
    return StartResult::STARTED;
}

// The error database in the data folder; false when it could not be made
// and the caller does not go on without it.
bool CRunController::OpenErrorLog(const std::string& dataFolder, const std::function<bool()>& goOn)
{
    kv::CreateDirs(dataFolder);
    return theLinkBase.OpenErrorLog(dataFolder + "Project.log") || !goOn || goOn();
}

// The run counters, the figures, the limit flags and the abort flag zeroed;
// the run's files and folder taken from the project.
void CRunController::ResetRun(const std::string& dataFolder)
{
    for (auto* counter : {&g_nActiveItems, &g_nPicturesSaved, &g_nDuplicates, &g_nPictureErrors, &g_nFiltered,
                          &g_nPagesRead, &g_nPageErrors, &g_nBytesReceived})
        counter->store(0);
    {
        std::lock_guard lock(m_figuresLock);
        SetTotalKBytes(0);
        m_dSpeed = 0;
        m_nSpeedTicks = 0;
        m_nTicks = 0;
        m_ended = false;
        m_nEndTick = m_nLastQueueSaveTick = Now();
    }
    m_bDiskShort = m_bLimitReached = m_bOneFolderFull = false;
    m_limitStop = RUN_IDLE;
    g_bAbortRequested.store(0);
    m_pauseBase = dataFolder + "Pause";
    m_pictureFolder = theProject.GetPictureFolder();
}

// The run's services (each worker's progress feed and script runner, the
// controller told of each picture) and its control thread, not yet made.
std::unique_ptr<CCtrlThread> CRunController::MakeThread(StartOptions& options, int workers,
                                                        std::shared_ptr<PictureAnnouncer> announcer)
{
    std::shared_ptr<RunServices> services =
        options.makeServices ? options.makeServices(std::move(announcer)) : MakeProjectRunServices(std::move(announcer));
    if (services) {
        if (!options.progressFeeds.empty())
            services->progressFeed = [feeds = std::move(options.progressFeeds)](int worker) {
                return worker >= 0 && size_t(worker) < feeds.size() ? feeds[size_t(worker)] : nullptr;
            };
        if (!services->scriptRunner)
            services->scriptRunner = std::move(options.scriptRunner);
        // The controller outlives every worker of its runs (it joins them).
        services->pictureCounted = [this] { PictureCounted(); };
        services->pictureNotWritten = [this] { return PictureNotWritten(); };
    }
    auto thread = std::make_unique<CCtrlThread>(std::move(services));
    thread->SetWorkerCount(workers);
    thread->SetMonitorWindow(options.monitorWindow);
    thread->SetThumbBox(int32_t(theOptions.thumbWidth) - 10, int32_t(theOptions.thumbHeight) - 10);
    return thread;
}

// The run is on: its thread, hooks and figures kept, the limits checked once,
// the workers let go and the checker started.
void CRunController::BeginRun(std::unique_ptr<CCtrlThread> thread, StartOptions& options, int workers,
                              std::shared_ptr<PictureAnnouncer> announcer, CPictureDatabase* database)
{
    m_announcer = std::move(announcer);
    m_database = database;
    m_thread = std::move(thread);
    m_keepAlive = std::move(options.keepAlive);
    m_hooks = std::move(options.hooks);
    m_nWorkers = workers;
    m_state = RUN_RUNNING;
    m_active = true;
    {
        std::lock_guard lock(m_figuresLock);
        const uint32_t now = Now();
        g_nRunStartTick = now;  // the run's time counts from here
        m_nEndTick = m_nLastQueueSaveTick = now;
    }
    // Every limit once before the workers start: a run begun past one of them
    // stops before it fetches anything (its workers find the link base
    // stopped and end), and ends as a pause or an abort with its message.
    CheckLimits(LimitCheck::BeforeWorkers);
    m_thread->Resume();
    if (m_autoTick)
        StartChecker();
}

void CRunController::RefuseStart(bool prepared, bool logOpened)
{
    if (logOpened)
        theLinkBase.CloseErrorLog();
    if (prepared) {
        theRunningTaskList.FreeRecords();
        theRunningTaskList.SetChanged(false);
        CXInternet::CloseSession();
    }
}

void CRunController::Pause()
{
    Stop(RUN_PAUSING);
}

void CRunController::Abort()
{
    Stop(RUN_ABORTING);
}

bool CRunController::LimitStopToEnd() const
{
    const int limitStop = m_limitStop.load();
    return !m_stopping && m_active.load() && limitStop != RUN_IDLE && m_state.load() == limitStop;
}

void CRunController::Stop(int state, bool threadEnded)
{
    // A Pause or Abort that comes while a stop is waited for (posted, or
    // served by the wait's own message loop) leaves that stop alone.
    if (m_stopping)
        return;
    if (LimitStopToEnd()) {
        // A limit stopped the run: whatever was asked, it ends as the limit
        // has it, paused or aborted.
        state = m_limitStop.load();
    } else if (m_state.load() == RUN_ABORTING || m_state.load() == RUN_PAUSING) {
        return;  // a stop under way, or the run ended meanwhile
    }
    if (!m_thread) {
        if (m_state.load() == RUN_RUNNING)
            RequestStop(state);
        return;
    }
    m_stopping = true;
    struct StoppingEnds {
        bool& flag;
        ~StoppingEnds() { flag = false; }
    } stoppingEnds{m_stopping};
    const bool abort = state == RUN_ABORTING;
    // Also after a limit's own stop: the control thread is asked once more
    // (a stop asked twice is one stop), since a limit found before the
    // workers started left them to end by themselves.
    RequestStop(state);
    if (abort) {
        for (int i = 0; i < 6; ++i)
            kv::PumpThreadMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < 5; ++i)
            kv::PumpThreadMessage();
    } else {
        for (int i = 0; i < 11; ++i)
            kv::PumpThreadMessage();
    }
    if (ThreadRunning()) {
        // The hook is kept for the wait: the run's end may come inside it.
        const auto wait = m_hooks.waitForThread;
        if (wait && !wait(abort ? 1 : 0, m_nWorkers)) {
            // Given up: the run ends now on this side; the thread is kept
            // until it ends, so its workers never find the run's objects gone.
            if (ThreadRunning())
                AbandonThread();
            End();
        } else if (!wait) {
            while (m_active.load() && ThreadRunning())
                kv::PumpUntil([this] { return !m_active.load() || !ThreadRunning(); }, 20);
        }
    }
    // The end notice: the one being handled, or that of a thread that ended
    // while we waited.
    if (threadEnded)
        End();
    else if (m_thread && !ThreadRunning())
        kv::PumpUntil([this] { return !m_active.load(); }, 2000);
    ReleaseThread();
    if (abort)
        g_bAbortRequested.store(0);
}

void CRunController::RequestStop(int state)
{
    m_state = state;
    if (!m_thread)
        return;
    if (state == RUN_ABORTING)
        g_bAbortRequested.store(1);  // interrupted picture files are deleted
    m_thread->StopDownload();
}

bool CRunController::Finished()
{
    if (LimitStopToEnd()) {
        // The workers of a run that a limit stopped ended before the owner's
        // timer saw the stop: it ends as a Pause's or an Abort's does.
        Stop(m_limitStop.load(), true);
        return true;
    }
    return End();
}

void CRunController::FollowLimitStop()
{
    if (LimitStopToEnd())
        Stop(m_limitStop.load());
}

bool CRunController::AbortForClose()
{
    const bool aborted = m_thread != nullptr;
    if (aborted)
        Abort();
    if (m_announcer)
        m_announcer->Close();
    return aborted;
}

bool CRunController::End()
{
    if (!m_active.load()) {
        // A late notice of a run already ended: let go of a given-up thread
        // that has ended since.
        ReapAbandoned();
        return false;
    }
    // The hooks go with the run: taken before they are called, so that a
    // notice that comes meanwhile finds none.
    const Hooks hooks = std::move(m_hooks);
    m_hooks = Hooks();
    const Outcome outcome = EndRun();
    m_bResumeQueue = outcome.paused;  // a paused run's queue is in the pause files
    if (hooks.showOutcome)
        hooks.showOutcome(outcome);
    if (hooks.ended)
        hooks.ended();
    CloseRun();
    return true;
}

bool CRunController::ThreadRunning() const
{
    return m_thread && !m_thread->IsFinished();
}

void CRunController::WaitForThreadEnd()
{
    while (m_thread && !m_thread->Join(0)) {
        for (int i = 0; i < 3; ++i)
            kv::PumpThreadMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 2; ++i)
            kv::PumpThreadMessage();
    }
    std::lock_guard lock(m_threadLock);
    m_thread.reset();
    m_keepAlive.clear();
}

void CRunController::ReleaseThread()
{
    if (m_thread && m_thread->IsFinished()) {
        m_thread->Join();
        std::lock_guard lock(m_threadLock);
        m_thread.reset();
        m_keepAlive.clear();
    }
}

void CRunController::AbandonThread()
{
    std::lock_guard lock(m_threadLock);
    if (m_thread && !m_thread->IsFinished())
        m_abandoned.push_back({std::move(m_thread), std::move(m_keepAlive)});
    m_thread.reset();
    m_keepAlive.clear();
}

bool CRunController::ReapAbandoned()
{
    std::erase_if(m_abandoned, [](GivenUpRun& run) { return run.thread->IsFinished() && run.thread->Join(0); });
    if (m_closeDeferred && m_abandoned.empty()) {
        m_closeDeferred = false;
        theLinkBase.CloseErrorLog();
        theRunningTaskList.FreeRecords();
        CXInternet::CloseSession();
    }
    return m_abandoned.empty();
}

bool CRunController::WorkersLeft() const
{
    for (const auto& run : m_abandoned) {
        if (!run.thread->IsFinished())
            return true;
    }
    return false;
}

CRunController::Outcome CRunController::EndRun()
{
    StopChecker();
    // The run's end notice came (or its thread was given up): the thread is
    // ending, and goes here, also after a stop that a limit made on its own.
    if (m_thread)
        WaitForThreadEnd();
    {
        // The last bytes count too; the time stops here.
        std::lock_guard lock(m_figuresLock);
        SetTotalKBytes(g_dTotalKBytes.load() + double(uint32_t(g_nBytesReceived.exchange(0))) / 1024.0);
        m_dSpeed = 0;  // nothing comes after the end
        m_nEndTick = Now();
        m_ended = true;
    }

    Outcome outcome;
    outcome.pages = g_nPagesRead.load();
    outcome.saved = g_nPicturesSaved.load();
    outcome.errors = long(g_nPictureErrors.load()) + g_nPageErrors.load();
    auto dropQueue = [&] {
        outcome.queueSaved = EndRunFiles(m_pauseBase, false);
        g_nQueuedPages.store(0);
        g_nQueuedPictures.store(0);
    };
    switch (m_state.load()) {
    case RUN_RUNNING:
        if (outcome.saved == 0 && outcome.pages == 0 && g_nDuplicates.load() == 0 && g_nFiltered.load() == 0)
            outcome.messageId = kMsgNothingRead;
        else
            outcome.messageId = outcome.errors < 1 ? kMsgCompleted : kMsgCompletedWithErrors;
        dropQueue();
        break;
    case RUN_ABORTING:
        outcome.aborted = true;
        outcome.messageId = m_bOneFolderFull ? kMsgOneFolderAborted : kMsgAborted;
        dropQueue();
        break;
    case RUN_PAUSING:
        outcome.queueSaved = EndRunFiles(m_pauseBase, true);
        outcome.paused = true;
        outcome.messageId = m_bLimitReached ? kMsgPictureLimit : m_bDiskShort ? kMsgDiskShort : kMsgPaused;
        break;
    default: break;
    }
    m_active = false;
    return outcome;
}

void CRunController::CloseRun()
{
    m_active = false;
    m_state = RUN_IDLE;
    // Workers of a given-up thread may still run: the error database, the
    // running tasks and the session stay until they have ended.
    m_closeDeferred = WorkersLeft();
    if (!m_closeDeferred) {
        g_bAbortRequested.store(0);  // an abort the one-folder limit made is over
        theLinkBase.CloseErrorLog();
        theRunningTaskList.FreeRecords();
        CXInternet::CloseSession();
    }
}

void CRunController::StopAndJoin()
{
    StopChecker();
    if (m_thread) {
        m_thread->StopDownload();
        m_thread->Join();
        std::lock_guard lock(m_threadLock);
        m_thread.reset();
    }
    m_keepAlive.clear();
    for (auto& run : m_abandoned)
        run.thread->Join();
    m_abandoned.clear();
    m_hooks = Hooks();
    m_active = false;
    m_state = RUN_IDLE;
}

RunStatus CRunController::GetStatus() const
{
    RunStatus f;
    f.state = m_state.load();
    f.starting = m_starting.load();
    f.limitStop = m_limitStop.load();
    f.diskShort = m_bDiskShort.load();
    f.pictureLimit = m_bLimitReached.load();
    f.oneFolderFull = m_bOneFolderFull.load();
    f.resumeQueue = m_bResumeQueue.load();
    f.activeItems = g_nActiveItems.load();
    f.picturesSaved = g_nPicturesSaved.load();
    f.pictureErrors = g_nPictureErrors.load();
    f.filtered = g_nFiltered.load();
    f.pagesRead = g_nPagesRead.load();
    f.pageErrors = g_nPageErrors.load();
    f.duplicates = g_nDuplicates.load();
    f.queuedPages = g_nQueuedPages.load();
    f.queuedPictures = g_nQueuedPictures.load();
    f.active = m_active.load();
    {
        std::lock_guard lock(m_threadLock);
        f.threadRunning = ThreadRunning();
    }
    std::lock_guard lock(m_figuresLock);
    if (const auto* announcer = m_announcer.get())
        f.picturesStored = announcer->StoredCount();
    f.totalKBytes = g_dTotalKBytes.load();
    f.speed = m_dSpeed;
    f.startTick = g_nRunStartTick.load();
    f.elapsedMs = (m_ended ? m_nEndTick : Now()) - f.startTick;
    f.ticks = m_nTicks;
    return f;
}

std::vector<StoredPicture> CRunController::TakeStoredPictures()
{
    return m_announcer ? m_announcer->TakeStored() : std::vector<StoredPicture>();
}

void CRunController::Tick()
{
    if (!m_active)
        return;
    const uint32_t now = Now();
    bool save = false;
    {
        std::lock_guard lock(m_figuresLock);
        if (m_ended)
            return;
        ++m_nTicks;
        if (theOptions.autoSaveQueue != 0 && (now - m_nLastQueueSaveTick) / 60000 >= theOptions.autoSaveQueue) {
            save = true;
            m_nLastQueueSaveTick = now;
        }
        if (++m_nSpeedTicks >= 3) {
            m_nSpeedTicks = 0;
            // Taken and zeroed in one step: bytes received meanwhile count next time.
            const double kb = double(uint32_t(g_nBytesReceived.exchange(0))) / 1024.0;
            SetTotalKBytes(g_dTotalKBytes.load() + kb);
            m_dSpeed = kb / 3;
        }
    }
    if (save)
        theLinkBase.SaveQueue(m_pauseBase);
    CheckLimits(LimitCheck::Running);
}

void CRunController::PictureCounted()
{
    // Each picture takes its bytes from the free space: it is looked at here,
    // so that a fast run passes the limit by no more than the pictures on
    // their way (a statvfs costs a few microseconds).
    CheckLimits(LimitCheck::Running);
}

bool CRunController::PictureNotWritten()
{
    const int64_t freeMB = m_diskFreeMB(m_pictureFolder);
    if (freeMB >= kNoRoomMB && !RunDiskShort(freeMB))
        return false;
    CheckLimits(LimitCheck::NoRoom);
    return true;
}

void CRunController::CheckLimits(LimitCheck check)
{
    if (m_state.load() != RUN_RUNNING)
        return;
    const bool diskShort = check == LimitCheck::NoRoom || RunDiskShort(m_diskFreeMB(m_pictureFolder));
    const bool pictureLimit = theOptions.maxPicture != 0 && uint32_t(g_nPicturesSaved.load()) > theOptions.maxPicture;
    const bool oneFolderFull = theProject.GetFolderMode() == CProject::FOLDER_ONE && m_database
        && m_database->GetCount() > m_oneFolderLimit;
    if (!diskShort && !pictureLimit && !oneFolderFull)
        return;
    if (diskShort)
        m_bDiskShort = true;
    if (pictureLimit)
        m_bLimitReached = true;
    if (oneFolderFull)
        m_bOneFolderFull = true;
    // The free space and the picture limit pause (the queue is kept); the
    // one-folder limit alone aborts.
    const int stop = diskShort || pictureLimit ? RUN_PAUSING : RUN_ABORTING;
    int running = RUN_RUNNING;
    if (m_state.compare_exchange_strong(running, stop)) {
        m_limitStop = stop;
        if (stop == RUN_ABORTING)
            g_bAbortRequested.store(1);  // interrupted picture files are deleted
        // No link is handed out from now on; the workers' own stop follows.
        theLinkBase.SetStopped(true);
        if (check != LimitCheck::BeforeWorkers) {
            std::lock_guard lock(m_threadLock);
            if (m_thread)
                m_thread->StopDownload();
        }
    }
}

void CRunController::StartChecker()
{
    StopChecker();
    m_checkerStop = false;
    m_checker = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(m_checkerLock);
        for (;;) {
            next += std::chrono::milliseconds(kTickMs);
            if (m_checkerWake.wait_until(lock, next, [this] { return m_checkerStop; }))
                return;
            lock.unlock();
            Tick();
            lock.lock();
        }
    });
}

void CRunController::StopChecker()
{
    if (!m_checker.joinable())
        return;
    {
        std::lock_guard lock(m_checkerLock);
        m_checkerStop = true;
    }
    m_checkerWake.notify_all();
    m_checker.join();
}

bool CRunController::EndRunFiles(const std::string& pauseBase, bool paused)
{
    // Failures that could not be recorded wait in the pause state, for the
    // next run to fetch again; so do the partial pictures of the links kept.
    if (paused || theLinkBase.HasKeptFailures()) {
        const bool queueSaved = theLinkBase.SaveQueue(pauseBase) == 1;
        return SavePartialFiles(pauseBase) && queueSaved;
    }
    theLinkBase.Clear();
    DropPartialFiles(pauseBase);
    kv::DeleteFile(pauseBase + ".m01");
    kv::DeleteFile(pauseBase + ".m02");
    return true;
}

bool RunDiskShort(int64_t freeMB)
{
    // The pause that a short disk makes writes the pause files: their room
    // is kept, in whole megabytes, so that they too leave the free space the
    // user asked for.
    constexpr int64_t kMB = int64_t(1) << 20;
    const int64_t reserve = theLinkBase.IsStopped() ? 0 : (theLinkBase.PauseFilesSize() + kMB - 1) / kMB;
    return freeMB - reserve < int64_t(theOptions.freeSpace) || reserve > freeMB;
}
