#include "engine/RunController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <shared_mutex>
#include <thread>

#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectFileNames.h"
#include "core/RunningTaskList.h"
#include "engine/CtrlThread.h"
#include "engine/LinkBase.h"
#include "engine/PictureAnnouncer.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/RunStart.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"
#include "platform/progress/IProgress.h"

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

// Posted to the controller's own window when a limit has stopped the run.
constexpr kv::UINT kFinishLimitStop = kv::WM_APP + 1;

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
    m_workerLink->run = this;
}

CRunController::~CRunController()
{
    EndThreads();
    {
        std::unique_lock lock(m_workerLink->lock);
        m_workerLink->run = nullptr;
    }
    if (!m_abandoned.empty())
        LeaveToExit(std::move(m_abandoned));
    CloseSelf();
}

void CRunController::LeaveToExit(std::vector<GivenUpRun> runs)
{
    static auto* left = new std::vector<GivenUpRun>;  // never destroyed
    static std::mutex lock;
    std::lock_guard guard(lock);
    for (auto& run : runs)
        left->push_back(std::move(run));
}

void CRunController::OpenSelf()
{
    if (!m_self.load())
        m_self = kv::CreateWindowHandle(this);
}

void CRunController::CloseSelf()
{
    if (const kv::HWND self = m_self.exchange(nullptr))
        kv::DestroyWindowHandle(self);
}

kv::LRESULT CRunController::WndProc(kv::UINT message, kv::WPARAM, kv::LPARAM)
{
    if (message == kFinishLimitStop)
        FinishLimitStop();
    return 0;
}

void CRunController::OpenSession()
{
    if (g_hInternetSession.load())
        CXInternet::CloseSession();
    ApplyConnectionOptions(m_session, theOptions);
    m_session.OpenSession();
}

int CRunController::LoadPausedQueue(const CPauseState& pause, const QueueLoadHooks& hooks)
{
    m_bResumeQueue = false;
    g_nQueuedPages.store(0);
    g_nQueuedPictures.store(0);
    theLinkBase.Clear();
    // The paused run's partial pictures stay with its pause files, resumed
    // or not: declined, the queue is asked about again at the next opening.
    pause.LoadPartials();
    const bool resume = pause.HasQueue() && (!hooks.resume || hooks.resume());
    if (!resume)
        return CLinkBase::PAUSE_MISSING;
    const std::unique_ptr<kv::IProgress> progress = hooks.progress ? hooks.progress() : nullptr;
    const int loaded = pause.LoadQueue(progress.get());
    // The next start seeds the start URLs again besides the paused queue.
    m_bResumeQueue = loaded == CLinkBase::PAUSE_LOADED;
    return loaded;
}

bool CRunController::KeepQueueForNextStart()
{
    return SaveOrDropRunQueue(CPauseState::OfProject(), true);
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
    CPictureDatabase* database = options.database ? options.database : &theProject.GetPictureDatabase();
    ResetRun(dataFolder, database);

    if (m_announcer)
        m_announcer->Close();
    auto announcer = std::make_shared<PictureAnnouncer>(options.picturesWindow, database);
    std::unique_ptr<CCtrlThread> thread = MakeThread(options, workers, announcer);
    if (workers < 1 || !thread->Create()) {
        RefuseStart(prepared, true);
        return result;
    }
    BeginRun(std::move(thread), options, workers, std::move(announcer));
    m_closeDeadline.reset();  // a close after this run waits its own bound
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
    if (PrepareRunQueue(m_bResumeQueue.load(), prepare.hooks) < 1) {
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
    return theLinkBase.OpenErrorLog(dataFolder + kv::kErrorLogName) || !goOn || goOn();
}

// The run counters, the figures, the limits found and the abort flag
// zeroed; the run's files and folder taken from the project.
void CRunController::ResetRun(const std::string& dataFolder, CPictureDatabase* database)
{
    for (auto* counter : {&g_nActiveItems, &g_nPicturesSaved, &g_nDuplicates, &g_nPictureErrors, &g_nFiltered,
                          &g_nPagesRead, &g_nPageErrors, &g_nBytesReceived})
        counter->store(0);
    m_meter.Reset();
    m_limits.Start(theProject.GetPictureFolder(), database);
    m_limitStop = RUN_IDLE;
    g_bAbortRequested.store(0);
    m_pause = CPauseState::InFolder(dataFolder);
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
        // Through the link: a worker left running past the controller's end
        // finds it cut.
        services->pictureCounted = [link = m_workerLink] {
            std::shared_lock lock(link->lock);
            if (link->run)
                link->run->m_limits.PictureCounted();
        };
        services->pictureNotWritten = [link = m_workerLink] {
            std::shared_lock lock(link->lock);
            return link->run && link->run->m_limits.PictureNotWritten();
        };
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
                              std::shared_ptr<PictureAnnouncer> announcer)
{
    m_announcer = std::move(announcer);
    m_thread = std::move(thread);
    m_keepAlive = std::move(options.keepAlive);
    m_hooks = std::move(options.hooks);
    m_nWorkers = workers;
    OpenSelf();
    m_state = RUN_RUNNING;
    m_active = true;
    m_meter.Begin();
    // Every limit once before the workers start: a run begun past one of them
    // stops before it fetches anything (its workers find the link base
    // stopped and end), and ends as a pause or an abort with its message.
    m_limits.CheckLimits(CRunLimits::Check::BeforeWorkers);
    m_thread->Resume();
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
            EndRun();
        } else if (!wait) {
            while (m_active.load() && ThreadRunning())
                kv::PumpUntil([this] { return !m_active.load() || !ThreadRunning(); }, 20);
        }
    }
    // The end notice: the one being handled, or that of a thread that ended
    // while we waited.
    if (threadEnded)
        EndRun();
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

bool CRunController::OnRunFinished()
{
    if (LimitStopToEnd() && m_thread) {
        // The workers of a run that a limit stopped ended before the stop's
        // follow-up came: it ends as a Pause's or an Abort's does. (Without
        // a thread the follow-up has waited for it already: the run ends.)
        Stop(m_limitStop.load(), true);
        return true;
    }
    return EndRun();
}

bool CRunController::Running() const
{
    return m_state.load() == RUN_RUNNING;
}

void CRunController::StopForLimit(int state, CRunLimits::Check check)
{
    int running = RUN_RUNNING;
    if (!m_state.compare_exchange_strong(running, state))
        return;  // stopped meanwhile, by the user or by another limit
    m_limitStop = state;
    if (state == RUN_ABORTING)
        g_bAbortRequested.store(1);  // interrupted picture files are deleted
    // No link is handed out from now on; the workers' own stop follows.
    theLinkBase.SetStopped(true);
    if (check != CRunLimits::Check::BeforeWorkers) {
        std::lock_guard lock(m_threadLock);
        if (m_thread)
            m_thread->StopDownload();
    }
    // The wait for the workers and the run's end are the user-interface
    // thread's: this may be a worker or the checker.
    if (const kv::HWND self = m_self.load())
        kv::PostMessage(self, kFinishLimitStop);
}

void CRunController::FinishLimitStop()
{
    if (LimitStopToEnd())
        Stop(m_limitStop.load());
}

void CRunController::OnTick(bool saveQueue)
{
    if (saveQueue)
        m_pause.Save();
    m_limits.CheckLimits(CRunLimits::Check::Running);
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

bool CRunController::EndRun()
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
    const Outcome outcome = SettleRun();
    m_bResumeQueue = outcome.paused;  // a paused run's queue is in the pause files
    if (hooks.showOutcome)
        hooks.showOutcome(outcome);
    if (hooks.ended)
        hooks.ended();
    ReleaseRun();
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

bool CRunController::JoinEnded()
{
    std::erase_if(m_abandoned, [](GivenUpRun& run) { return run.thread->IsFinished() && run.thread->Join(0); });
    return m_abandoned.empty();
}

bool CRunController::ReapAbandoned()
{
    if (JoinEnded() && m_closeDeferred) {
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

CRunController::Outcome CRunController::SettleRun()
{
    // The run's end notice came (or its thread was given up): the thread is
    // ending, and goes here, also after a stop that a limit made on its own.
    m_meter.Halt();
    if (m_thread)
        WaitForThreadEnd();
    m_meter.Finish();

    const int state = m_state.load();
    Outcome outcome = MakeOutcome(state);
    if (state == RUN_PAUSING) {
        outcome.queueSaved = SaveOrDropRunQueue(m_pause, true);
    } else if (state == RUN_RUNNING || state == RUN_ABORTING) {
        outcome.queueSaved = SaveOrDropRunQueue(m_pause, false);
        g_nQueuedPages.store(0);
        g_nQueuedPictures.store(0);
    }
    m_active = false;
    return outcome;
}

CRunController::Outcome CRunController::MakeOutcome(int state) const
{
    Outcome outcome;
    outcome.pages = g_nPagesRead.load();
    outcome.saved = g_nPicturesSaved.load();
    outcome.errors = long(g_nPictureErrors.load()) + g_nPageErrors.load();
    switch (state) {
    case RUN_RUNNING:
        if (outcome.saved == 0 && outcome.pages == 0 && g_nDuplicates.load() == 0 && g_nFiltered.load() == 0)
            outcome.messageId = kMsgNothingRead;
        else
            outcome.messageId = outcome.errors < 1 ? kMsgCompleted : kMsgCompletedWithErrors;
        break;
    case RUN_ABORTING:
        outcome.aborted = true;
        outcome.messageId = m_limits.OneFolderFull() ? kMsgOneFolderAborted : kMsgAborted;
        break;
    case RUN_PAUSING:
        outcome.paused = true;
        outcome.messageId = m_limits.PictureLimit() ? kMsgPictureLimit
            : m_limits.DiskShort()                  ? kMsgDiskShort
                                                    : kMsgPaused;
        break;
    default: break;
    }
    return outcome;
}

void CRunController::ReleaseRun()
{
    m_active = false;
    m_state = RUN_IDLE;
    CloseSelf();
    // Nothing is handed out after the run, also to workers of a given-up
    // thread that may still run.
    theLinkBase.SetStopped(true);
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

bool CRunController::EndThreads()
{
    using Clock = std::chrono::steady_clock;
    if (!m_closeDeadline)
        m_closeDeadline = Clock::now() + std::chrono::milliseconds(m_closeWaitMs);
    const auto deadline = *m_closeDeadline;
    m_meter.Halt();
    if (m_thread) {
        // The stop waits for workers still being made, within the bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        m_thread->SetStartWait(unsigned(std::clamp<long long>(left, 0, CCtrlThread::kStartWaitMs)));
        m_thread->StopDownload();
        // Kept with what its workers use until it ends, as a given-up one.
        AbandonThread();
    }
    m_keepAlive.clear();
    while (!JoinEnded() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kClosePollMs));
    if (m_abandoned.empty())
        return true;
    // A worker left running stores nothing more: what was stored is in the
    // picture list, and a store under way ends first.
    if (m_announcer)
        m_announcer->Close();
    return false;
}

void CRunController::StopAndJoin()
{
    EndThreads();
    m_hooks = Hooks();
    m_active = false;
    m_state = RUN_IDLE;
    CloseSelf();
}

RunStatus CRunController::GetStatus() const
{
    RunStatus f;
    f.state = m_state.load();
    f.starting = m_starting.load();
    f.limitStop = m_limitStop.load();
    f.diskShort = m_limits.DiskShort();
    f.pictureLimit = m_limits.PictureLimit();
    f.oneFolderFull = m_limits.OneFolderFull();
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
    if (const auto* announcer = m_announcer.get())
        f.picturesStored = announcer->StoredCount();
    m_meter.Fill(f);
    return f;
}

std::vector<StoredPicture> CRunController::TakeStoredPictures()
{
    return m_announcer ? m_announcer->TakeStored() : std::vector<StoredPicture>();
}

bool SaveOrDropRunQueue(const CPauseState& pause, bool paused)
{
    // Failures that could not be recorded wait in the pause state, for the
    // next run to fetch again; so do the partial pictures of the links kept.
    if (paused || theLinkBase.HasKeptFailures())
        return pause.Save();
    theLinkBase.Clear();
    pause.Drop();
    return true;
}
