#pragma once
// The owner of a download run, and the one place a run starts, stops and
// ends. The program's windows (through the monitor view), the headless crawl
// (RunSession.h) and the whole-run tests all run the engine through it; no
// window owns a thread, an HTTP client or a copy of the run's state. Windows
// only call it and read GetStatus.
//
// Its verbs are the run's whole life, and it carries out their order itself:
//   LoadPausedQueue
//           as a project opens: its paused queue loaded from the pause
//           files (or not), which the next start knows by itself;
//   Start   the start refusal, the project saved, the shared HTTP session
//           opened from the connection options, the running tasks and the
//           queue (RunStart.h, with the caller's manual-login and profile
//           hooks), the error database, then the control thread (whose
//           workers store every saved picture themselves, see
//           PictureAnnouncer.h) and the checker (RunMeter.h); a start that
//           failed keeps its queue when the project closes at once
//           (KeepQueueForNextStart);
//   Pause, Abort
//           the stop asked of the control thread, a short wait serving this
//           thread's messages, then the owner's wait (Hooks::waitForThread,
//           the wait dialog); a wait given up gives the thread up (it is
//           kept, with what its workers use, until it ends) and ends the run
//           at once;
//   OnRunFinished
//           the control thread's end notice (WM_RUN_FINISHED, which it posts
//           to the owner's window; the owner hands it on): the run ends (a
//           run that a limit stopped ends as a Pause's or an Abort's does);
//   AbortForClose, StopAndJoin
//           the project or the window that showed the run goes.
// A run ends in one order (EndRun): its files by the state it ended in (the
// pause files kept or deleted), its figures final, the outcome shown
// (Hooks::showOutcome), the owner told (Hooks::ended), then the run let go
// (the link base stopped; the error database, the running tasks and the
// session closed).
//
// The user's limits (RunLimits.h) stop the run at once from whatever thread
// found them: the controller takes the run to pausing (aborting for the
// one-folder limit) and stops the control thread, so only the pictures
// already on their way are saved past it, and posts itself the rest: on the
// user-interface thread the run's end is waited for as a Pause's or an
// Abort's, and it ends with the message of the limit. The views learn it
// from the status.
//
// It owns the run's state, the control thread (and the threads of given-up
// runs until they end), the objects the workers use, the owner's hooks, the
// resume flag of the queue, the limits (Limits()) and the figures with their
// checker thread (Meter()).
//
// One run at a time: it uses the process globals (theLinkBase, theProject,
// theRunningTaskList, theOptions, the run counters). The program and the
// headless crawl run theRunController; a test may make a controller of its
// own, and runs one run at a time too. Every call but GetStatus is made on
// the thread that plays the user interface, and so are the hooks; the
// limits and the meter say which of theirs come from other threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/StoredPicture.h"
#include "engine/RunLimits.h"
#include "engine/PauseState.h"
#include "engine/RunMeter.h"
#include "engine/RunStart.h"
#include "engine/RunStatus.h"
#include "engine/XInternet.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/MessageTypes.h"
#include "platform/progress/ProgressBarFeed.h"

class CAppOptions;
class CCtrlThread;
class CPictureDatabase;
class IScriptPageRunner;
class PictureAnnouncer;
struct RunServices;
namespace kv {
class IProgress;
}

// Applies the connection options to a client: proxy or direct, agent,
// time-out (seconds to ms) and one send attempt. The one place they are read.
void ApplyConnectionOptions(CXInternet& client, const CAppOptions& options);

// The end of a run's queue: after a pause, or when failures are kept for a
// later run (see CLinkBase::AddError), the queue is saved to the pause state
// with the list of the partial pictures kept, as one set (PauseState.h);
// otherwise the link base is emptied, the partial pictures nothing will
// continue deleted and the pause files with them. False when the pause
// state could not be written (the one saved before stays whole).
bool SaveOrDropRunQueue(const CPauseState& pause, bool paused);

class CRunController : private kv::MessageTarget, private CRunLimits::IRun {
public:
    enum RunState {
        RUN_IDLE = RunStatus::IDLE,
        RUN_RUNNING = RunStatus::RUNNING,
        RUN_ABORTING = RunStatus::ABORTING,
        RUN_PAUSING = RunStatus::PAUSING,
    };

    // The start's own steps, for a run started from the project as it
    // stands (the program's Start command, the headless crawl). A queue
    // loaded from the pause files (LoadPausedQueue) seeds the start URLs
    // again as well.
    struct Preparation {
        RunStartHooks hooks;  // profiles and the manual-login dialog
        // Saves the project before anything else; false: the start is refused.
        std::function<bool()> saveProject;
    };

    // The outcome of a run's end: the message to show (a string id, 0 none)
    // and its figures.
    struct Outcome {
        int messageId = 0;
        long pages = 0;
        long saved = 0;
        long errors = 0;
        bool paused = false;
        bool aborted = false;
        bool queueSaved = true;  // false: the pause files could not be written
    };

    // What the owner of a run is told, on the thread that plays the user
    // interface. Each may be left empty.
    struct Hooks {
        // A stopping run's control thread has not ended after the stop's
        // short wait: waits for it (mode 0 for a pause, 1 for an abort) while
        // GetStatus().threadRunning. True when it ended; false when the user
        // gave up. None: the wait serves this thread's messages until it ends.
        std::function<bool(int mode, int workers)> waitForThread;
        // The run has ended, its files too: shows the outcome.
        std::function<void(const Outcome&)> showOutcome;
        // Then: the run has ended (the windows follow it).
        std::function<void()> ended;
    };

    struct StartOptions {
        int workers = 10;
        kv::HWND picturesWindow = nullptr;  // told of stored pictures; none: stored only
        // Receives the control thread's WM_RUN_FINISHED, and hands it on to
        // OnRunFinished.
        kv::HWND monitorWindow = nullptr;
        CPictureDatabase* database = nullptr;  // none: the open project's
        // The services of the run, given its announcer; none: the project's.
        std::function<std::shared_ptr<RunServices>(std::shared_ptr<PictureAnnouncer>)> makeServices;
        // Each worker's script-page runner (MakeRunAnalysts), given to
        // services that have none; none: script pages are not run.
        std::function<IScriptPageRunner*(int worker)> scriptRunner;
        // Each worker's progress bar in the monitor, by worker index; none:
        // the services' own.
        std::vector<std::shared_ptr<kv::IProgressBarFeed>> progressFeeds;
        // Objects the workers use that must outlive them (the analysis windows).
        std::vector<std::shared_ptr<void>> keepAlive;
        // With it, Start first refuses a project that cannot run, saves it,
        // opens the session and fills the running tasks and the queue; a
        // refused start then leaves no running task and no session. Without
        // it the caller has filled them.
        std::optional<Preparation> prepare;
        // Asked when the error database cannot be made: true goes on without
        // it. None: the run goes on.
        std::function<bool()> goOnWithoutErrorLog;
        // The owner's part in the run's stop and end; kept until the run ends.
        Hooks hooks;
    };

    struct StartResult {
        enum Code {
            FAILED = 0,      // the control thread could not be made, or no worker
            STARTED = 1,
            REFUSED,         // the project cannot run as it is set up: `refusal` says why
            NOT_SAVED,       // the project could not be saved
            NOTHING_QUEUED,  // no start URL, a login cancelled, nothing left after the re-check
            NO_ERROR_LOG,    // the error database could not be made and the caller stopped
            BUSY,            // workers of a given-up run still use the link base
        };
        Code code = FAILED;
        std::string refusal;
        bool Started() const { return code == STARTED; }
    };

    CRunController();
    ~CRunController() override;
    CRunController(const CRunController&) = delete;
    CRunController& operator=(const CRunController&) = delete;

    // How a paused queue is loaded; each may be left empty.
    struct QueueLoadHooks {
        // Asked when there is one: true loads it. None: it is loaded.
        std::function<bool()> resume;
        // Then: the progress the load shows. None: it loads quietly.
        std::function<std::unique_ptr<kv::IProgress>()> progress;
    };

    // --- the run's verbs (see the top of this file) --------------------------------
    // The project's paused queue, as the project opens: the link base emptied
    // (the queued figures zeroed) and, when the pause state holds a queue
    // (both its files are there) and the user resumes, that queue
    // loaded; the list of the paused run's partial pictures (PartialFiles.h)
    // becomes the open project's, resumed or not (declined, the pause files
    // and the partial pictures stay; a start that does not resume them drops
    // them). The next start knows whether it was loaded (RunStatus::resumeQueue)
    // and seeds the start URLs again then. A CLinkBase::PauseLoadResult:
    // PAUSE_LOADED, PAUSE_CANCELLED (the user cancelled the load: what was
    // loaded stays queued), PAUSE_DAMAGED, else PAUSE_MISSING.
    int LoadPausedQueue(const CPauseState& pause, const QueueLoadHooks& hooks = {});
    // The run's start: with options.prepare from the project as it stands,
    // else from the running tasks and queue the caller filled. Zeroes the
    // counters, makes the error database and starts the control thread with
    // its workers and the checker.
    StartResult Start(StartOptions options);
    // A start that did not start, when the project closes now (the headless
    // crawl): its queue (a paused run's, perhaps) is saved to the pause files
    // for the next start. False when they could not be written.
    bool KeepQueueForNextStart();
    // Asks the run to stop, waits for its workers (the owner's wait when
    // they take long) and ends it. While a stop is waited for, another does
    // nothing; a run that a limit stopped ends as the limit has it.
    void Pause();
    void Abort();
    // The control thread's end notice: the run ends (or, stopped by a limit,
    // is waited for first). False for a late notice of a run that has ended;
    // a given-up thread that has ended since is let go.
    bool OnRunFinished();
    // The project goes: a run with a control thread is aborted and waited
    // for (true); a worker left behind stores nothing more.
    bool AbortForClose();
    // The window that showed the run goes: stops the run's threads and waits
    // for them (given-up ones too) within the close's bound (EndThreads),
    // without ending the run's files.
    void StopAndJoin();
    // Lets go of given-up threads that have ended; true when none is left.
    bool ReapAbandoned();

    // The longest a close waits for a run's threads: StopAndJoin, the
    // program's exit (EndThreads) and this controller's destructor give the
    // control thread and the threads of given-up runs one deadline, this
    // long after the first of them since the last start (a window's close,
    // then the exit, wait once in all). A worker that heeds the stop (a slow
    // page or site, a script page in the analyst) lets go within a second;
    // one that does not keeps its thread, which is then left to the
    // process's exit. Worst case of a close: kCloseWaitMs, plus one poll
    // (kClosePollMs) and the stop's own 10 ms pause (CCtrlThread::
    // StopDownload, whose wait for workers still being made is cut to the
    // bound).
    static constexpr unsigned kCloseWaitMs = 3000;
    static constexpr unsigned kClosePollMs = 5;
    // A test's shorter bound.
    void SetCloseWait(unsigned ms) { m_closeWaitMs = ms; }
    // Stops a running run's threads and waits for them and for those of
    // given-up runs, within the close's bound; true when none is left. A
    // thread left stores nothing more (the stored pictures are in the
    // picture list, a store under way is finished first) and is kept, with
    // what its workers use, until it ends.
    bool EndThreads();

    // --- what it reports ---------------------------------------------------------
    // The run as the views show it; any thread.
    RunStatus GetStatus() const;
    // The stored copies waiting for the Pictures view, oldest first.
    std::vector<StoredPicture> TakeStoredPictures();

    // --- its parts -------------------------------------------------------------------
    // The user's limits (their seams are set between runs).
    CRunLimits& Limits() { return m_limits; }
    // The figures and their checker (its seam is set between runs).
    CRunMeter& Meter() { return m_meter; }

private:
    // The limits' run (CRunLimits::IRun), from any thread.
    bool Running() const override;
    // Takes a running run to `state`, stops the control thread as `check`
    // has it, and posts this controller the rest of the stop.
    void StopForLimit(int state, CRunLimits::Check check) override;
    // This controller's own window: the rest of a limit's stop.
    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override;
    // A limit stopped the run and no stop is waited for: waits for its end
    // as a Pause's or an Abort's is.
    void FinishLimitStop();
    // A limit stopped the run and no stop is waited for here.
    bool LimitStopToEnd() const;
    // The run's tick, after the figures (on the checker's thread): the
    // queue's automatic save when due, the limits.
    void OnTick(bool saveQueue);

    // The start's steps, in their order.
    StartResult::Code PrepareProject(Preparation& prepare, std::string& refusal);
    bool OpenErrorLog(const std::string& dataFolder, const std::function<bool()>& goOn);
    void ResetRun(const std::string& dataFolder, CPictureDatabase* database);
    std::unique_ptr<CCtrlThread> MakeThread(StartOptions& options, int workers,
                                            std::shared_ptr<PictureAnnouncer> announcer);
    void BeginRun(std::unique_ptr<CCtrlThread> thread, StartOptions& options, int workers,
                  std::shared_ptr<PictureAnnouncer> announcer);
    // Undoes a start that did not get to its workers.
    void RefuseStart(bool prepared, bool logOpened);
    // Closes a shared session left open, applies the connection options to
    // the session client and opens the shared session.
    void OpenSession();

    // The stop's steps, in their order (Stop, then EndRun).
    // Pause (RUN_PAUSING) or Abort (RUN_ABORTING) and the wait for the
    // workers; with threadEnded the run's end notice has come already.
    void Stop(int state, bool threadEnded = false);
    // The state, the abort flag and the control thread's stop. Does not wait.
    void RequestStop(int state);
    bool ThreadRunning() const;
    // Waits for the control thread, serving this thread's messages meanwhile
    // (its end notice may come then), and lets it go.
    void WaitForThreadEnd();
    // Lets go of a control thread that has ended.
    void ReleaseThread();
    // The wait was given up: the thread is kept (with the objects its workers
    // use) until it ends; the run ends on this side now.
    void AbandonThread();

    // The end's steps, in their order.
    // The whole end: SettleRun, the outcome shown and the owner told, then
    // ReleaseRun; false when no run was active.
    bool EndRun();
    // The control thread gone, the figures final, and the run's files by its
    // state: the link base cleared and the pause files deleted after a
    // completed or aborted run, the queue saved after a pause or when
    // failures were kept for a later run (SaveOrDropRunQueue). The run is no
    // longer active; the outcome to show.
    Outcome SettleRun();
    // The outcome's message by the state the run ended in.
    Outcome MakeOutcome(int state) const;
    // After SettleRun: the run is over (idle), nothing more is handed out
    // (the link base stopped), the error database closed, the running tasks
    // and the session let go; with workers of a given-up run still about,
    // that waits until ReapAbandoned finds them ended.
    void ReleaseRun();
    bool WorkersLeft() const;
    // Joins and drops the given-up threads that have ended (ReapAbandoned's
    // first step); true when none is left.
    bool JoinEnded();
    // This controller's own window, made on the user-interface thread for
    // the run and ended with it.
    void OpenSelf();
    void CloseSelf();

    CXInternet m_session;  // opens the shared session
    std::unique_ptr<CCtrlThread> m_thread;
    // Held while a limit stops m_thread from another thread, and while the
    // user-interface thread lets go of m_thread.
    mutable std::mutex m_threadLock;
    std::vector<std::shared_ptr<void>> m_keepAlive;
    struct GivenUpRun {
        std::unique_ptr<CCtrlThread> thread;
        std::vector<std::shared_ptr<void>> keepAlive;
    };
    std::vector<GivenUpRun> m_abandoned;
    // Given-up runs whose threads outlived the controller: kept until the
    // process ends, never destroyed, so their threads find what they use.
    static void LeaveToExit(std::vector<GivenUpRun> runs);
    // What the workers ask of this controller (RunServices' pictureCounted
    // and pictureNotWritten) goes through this link, which the destructor
    // cuts: a worker left running past it asks nothing of a controller gone.
    struct WorkerLink {
        std::shared_mutex lock;
        CRunController* run = nullptr;
    };
    std::shared_ptr<WorkerLink> m_workerLink = std::make_shared<WorkerLink>();
    unsigned m_closeWaitMs = kCloseWaitMs;
    // The deadline of the close under way (EndThreads); none since the start.
    std::optional<std::chrono::steady_clock::time_point> m_closeDeadline;
    std::shared_ptr<PictureAnnouncer> m_announcer;
    Hooks m_hooks;
    CPauseState m_pause{std::string()};  // the run's, from its project
    int m_nWorkers = 0;
    bool m_closeDeferred = false;
    // A stop (a Pause, an Abort or a limit's) is waited for: another stop
    // asked meanwhile leaves it alone.
    bool m_stopping = false;
    std::atomic<kv::HWND> m_self{nullptr};

    std::atomic<int> m_state{RUN_IDLE};
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_active{false};
    // The state a limit took the run to (RUN_IDLE: none); cleared at each start.
    std::atomic<int> m_limitStop{RUN_IDLE};
    std::atomic<bool> m_bResumeQueue{false};

    CRunLimits m_limits{*this};
    CRunMeter m_meter{[this](bool saveQueue) { OnTick(saveQueue); }};
};

// The run of the program's windows.
extern CRunController theRunController;
