#pragma once
// The owner of a download run, and the one place a run starts, stops and
// ends. The program's windows (through the monitor view), the headless crawl
// (RunSession.h) and the whole-run tests all run the engine through it; no
// window owns a thread, an HTTP client or a copy of the run's state.
//
// Its verbs are the run's whole life, and it carries out their order itself:
//   Start   the start refusal, the project saved, the shared HTTP session
//           opened from the connection options, the running tasks and the
//           queue (RunStart.h, with the caller's manual-login and profile
//           hooks), the error database, then the control thread (whose
//           workers store every saved picture themselves, see
//           PictureAnnouncer.h) and the checker;
//   Pause, Abort
//           the stop asked of the control thread, a short wait serving this
//           thread's messages, then the owner's wait (Hooks::waitForThread,
//           the wait dialog); a wait given up gives the thread up (it is
//           kept, with what its workers use, until it ends) and ends the run
//           at once;
//   Finished
//           the run's end notice (WM_RUN_FINISHED, which the control thread
//           posts to the owner's window; the owner hands it on): a limit's
//           stop is waited for as a Pause's, else the run ends: its files by
//           the state it ended in (the pause files kept or deleted), its
//           figures final, the outcome shown (Hooks::showOutcome), the owner
//           told (Hooks::ended), and the run closed (the error database, the
//           running tasks and the session let go);
//   FollowLimitStop
//           a run that a limit stopped is waited for as a Pause's (the
//           owner's timer asks each second);
//   AbortForClose, StopAndJoin
//           the project or the window that showed the run goes.
// The owner reads the run only through GetStatus.
//
// The checker thread renews the run's figures once a second, whatever the
// user-interface thread is doing: the kilobytes and the speed every third
// second and the automatic queue save.
//
// The user's limits (free disk space, the picture limit, a one-folder
// project's 20,000 pictures) are a promise, so they are checked before the
// workers start, every second by the checker, and also as each saved
// picture is counted. A picture that could not be written for want of space
// stops the run as the free-space limit does, and is kept for the next run
// (PictureNotWritten). A limit reached stops the run at once: the
// controller itself takes the run to pausing (aborting for the one-folder
// limit) and stops the control thread, so only the pictures already on their
// way are saved past it. The views learn it from the status (GetStatus) and
// from the run's end notice; the run ends as any paused or aborted run, with
// the message of the limit.
//
// One run at a time: it uses the process globals (theLinkBase, theProject,
// theRunningTaskList, theOptions, the run counters). The program and the
// headless crawl run theRunController; a test may make a controller of its
// own, and runs one run at a time too. Every call but Tick, PictureCounted,
// PictureNotWritten and GetStatus is made on the thread that plays the user
// interface, and so are the hooks.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/StoredPicture.h"
#include "engine/RunStart.h"
#include "engine/RunStatus.h"
#include "engine/XInternet.h"
#include "platform/messages/MessageTypes.h"
#include "platform/progress/ProgressBarFeed.h"

class CAppOptions;
class CCtrlThread;
class CPictureDatabase;
class IScriptPageRunner;
class PictureAnnouncer;
struct RunServices;

// Applies the connection options to a client: proxy or direct, agent,
// time-out (seconds to ms) and one send attempt. The one place they are read.
void ApplyConnectionOptions(CXInternet& client, const CAppOptions& options);

class CRunController {
public:
    enum RunState { RUN_IDLE = 0, RUN_RUNNING = 1, RUN_ABORTING = 2, RUN_PAUSING = 3 };
    static constexpr unsigned kTickMs = 1000;
    // A one-folder project holds at most this many pictures.
    static constexpr int32_t kOneFolderLimit = 20000;
    // Below this many free megabytes a picture that could not be written
    // failed for want of space, whatever the FREESPACE option says.
    static constexpr int64_t kNoRoomMB = 1;

    // The start's own steps, for a run started from the project as it
    // stands (the program's Start command, the headless crawl).
    struct Preparation {
        bool reseed = false;  // the queue came from the pause files: seed the start URLs again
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
        // Finished.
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
    ~CRunController();
    CRunController(const CRunController&) = delete;
    CRunController& operator=(const CRunController&) = delete;

    // --- the run's verbs (see the top of this file) --------------------------------
    // The run's start: with options.prepare from the project as it stands,
    // else from the running tasks and queue the caller filled. Zeroes the
    // counters, makes the error database and starts the control thread with
    // its workers and the checker.
    StartResult Start(StartOptions options);
    // Asks the run to stop, waits for its workers (the owner's wait when
    // they take long) and ends it. While a stop is waited for, another does
    // nothing; a run that a limit stopped ends as the limit has it.
    void Pause();
    void Abort();
    // The run's end notice: the run ends (or, stopped by a limit, is waited
    // for first). False for a late notice of a run that has ended; a given-up
    // thread that has ended since is let go.
    bool Finished();
    // A limit stopped the run and no stop is waited for: waits for its end
    // as a Pause's or an Abort's is.
    void FollowLimitStop();
    // The project goes: a run with a control thread is aborted and waited
    // for (true); a worker left behind stores nothing more.
    bool AbortForClose();
    // The window that showed the run goes: stops the run's threads and waits
    // for them (given-up ones too), without ending the run's files.
    void StopAndJoin();
    // Lets go of given-up threads that have ended; true when none is left.
    bool ReapAbandoned();
    // The end of a run's files: after a pause, or when failures are kept for
    // a later run (see CLinkBase::AddError), the queue is saved to the pause
    // files "<pauseBase>.m01/.m02" with the list of the partial pictures kept
    // (PartialFiles.h); otherwise the link base is emptied, the partial
    // pictures nothing will continue deleted and the pause files with them.
    // False when the pause files could not be written.
    static bool EndRunFiles(const std::string& pauseBase, bool paused);

    // --- what it reports ---------------------------------------------------------
    // The run as the views show it; any thread.
    RunStatus GetStatus() const;
    // The stored copies waiting for the Pictures view, oldest first.
    std::vector<StoredPicture> TakeStoredPictures();

    // --- the project's queue -------------------------------------------------------
    // Whether the queue came from the pause files (RunStatus::resumeQueue):
    // set as the project opens; each run's end sets it by its outcome.
    void SetResumeQueue(bool resumed) { m_bResumeQueue = resumed; }

    // --- calls from the checker and the workers ------------------------------------
    // One tick of the checker (made by the checker thread every second).
    void Tick();
    // A worker counted a saved picture (on its thread): the free space, the
    // picture limit and the one-folder count are checked.
    void PictureCounted();
    // A worker could not write a picture (its file or its record; on its
    // thread). True when the disk is short of space, by the FREESPACE option
    // or with less than kNoRoomMB left: the run then pauses for want of it
    // and the worker keeps the link for the next run. False: the picture is
    // a failed link like any other.
    bool PictureNotWritten();

    // --- seams (set between runs) --------------------------------------------------
    // The free megabytes of a folder; none: the volume's own.
    void SetDiskFreeSource(std::function<uint32_t(const std::string& folder)> diskFreeMB);
    // False: no checker thread; the owner calls Tick itself.
    void SetAutoTick(bool autoTick) { m_autoTick = autoTick; }
    // The pictures a one-folder project may hold.
    void SetOneFolderLimit(int32_t limit) { m_oneFolderLimit = limit; }

private:
    // Who checks the limits, and so how: the free space measured against
    // the FREESPACE option or known short, and whether the control thread
    // is stopped at once.
    enum class LimitCheck {
        BeforeWorkers,  // the start: measured; the workers, not yet started, find the link base stopped
        Running,        // the checker's tick, a counted picture: measured; the control thread stopped
        NoRoom,         // a picture not written for want of space: short; the control thread stopped
    };
    // Checks the free space and the two counts; every limit reached sets its
    // flag. The first one takes a running run to pausing or aborting (and
    // stops the control thread, as `check` has it); then each is reported.
    // Only while the run is running.
    void CheckLimits(LimitCheck check);

    // The start's steps, in their order.
    StartResult::Code PrepareProject(Preparation& prepare, std::string& refusal);
    bool OpenErrorLog(const std::string& dataFolder, const std::function<bool()>& goOn);
    void ResetRun(const std::string& dataFolder);
    std::unique_ptr<CCtrlThread> MakeThread(StartOptions& options, int workers,
                                            std::shared_ptr<PictureAnnouncer> announcer);
    void BeginRun(std::unique_ptr<CCtrlThread> thread, StartOptions& options, int workers,
                  std::shared_ptr<PictureAnnouncer> announcer, CPictureDatabase* database);
    // Undoes a start that did not get to its workers.
    void RefuseStart(bool prepared, bool logOpened);
    // Closes a shared session left open, applies the connection options to
    // the session client and opens the shared session.
    void OpenSession();

    // The stop's and the end's steps, in their order (Stop, then End).
    // Pause (RUN_PAUSING) or Abort (RUN_ABORTING) and the wait for the
    // workers; with threadEnded the run's end notice has come already.
    void Stop(int state, bool threadEnded = false);
    // The state, the abort flag and the control thread's stop. Does not wait.
    void RequestStop(int state);
    // A limit stopped the run and no stop is waited for here.
    bool LimitStopToEnd() const;
    bool ThreadRunning() const;
    // Waits for the control thread, serving this thread's messages meanwhile
    // (its end notice may come then), and lets it go.
    void WaitForThreadEnd();
    // Lets go of a control thread that has ended.
    void ReleaseThread();
    // The wait was given up: the thread is kept (with the objects its workers
    // use) until it ends; the run ends on this side now.
    void AbandonThread();
    // The end, the outcome shown and the owner told, and the close; false
    // when no run was active.
    bool End();
    // The end of the run, by its state: the link base cleared and the pause
    // files deleted after a completed or aborted run, the queue saved after a
    // pause or when failures were kept for a later run (EndRunFiles). The
    // checker stops; the figures stay as they were, and the run is no longer
    // active.
    Outcome EndRun();
    // After EndRun: the run is over (idle), the error database closed, the
    // running tasks and the session let go; with workers of a given-up run
    // still about, that waits until ReapAbandoned finds them ended.
    void CloseRun();
    bool WorkersLeft() const;

    void StartChecker();
    void StopChecker();
    uint32_t Now() const;
    // The received kilobytes so far, kept in g_dTotalKBytes (the run's start
    // tick is kept in g_nRunStartTick, set by BeginRun); m_figuresLock held.
    void SetTotalKBytes(double kb);

    CXInternet m_session;  // opens the shared session
    std::unique_ptr<CCtrlThread> m_thread;
    // Held while a limit stops m_thread from another thread, and while the
    // user-interface thread lets go of m_thread.
    mutable std::mutex m_threadLock;
    CPictureDatabase* m_database = nullptr;  // the run's (its one-folder count)
    std::vector<std::shared_ptr<void>> m_keepAlive;
    struct GivenUpRun {
        std::unique_ptr<CCtrlThread> thread;
        std::vector<std::shared_ptr<void>> keepAlive;
    };
    std::vector<GivenUpRun> m_abandoned;
    std::shared_ptr<PictureAnnouncer> m_announcer;
    Hooks m_hooks;
    std::string m_pauseBase;
    std::string m_pictureFolder;
    int m_nWorkers = 0;
    bool m_closeDeferred = false;
    // A stop (a Pause, an Abort or a limit's) is waited for: another stop
    // asked meanwhile leaves it alone.
    bool m_stopping = false;

    std::atomic<int> m_state{RUN_IDLE};
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_active{false};
    std::atomic<int> m_limitStop{RUN_IDLE};
    std::atomic<bool> m_bDiskShort{false};
    std::atomic<bool> m_bLimitReached{false};
    std::atomic<bool> m_bOneFolderFull{false};
    std::atomic<bool> m_bResumeQueue{false};

    // The checker's figures (and g_dTotalKBytes, g_nRunStartTick).
    mutable std::mutex m_figuresLock;
    double m_dSpeed = 0;
    uint32_t m_nEndTick = 0;
    bool m_ended = false;
    uint32_t m_nLastQueueSaveTick = 0;
    int m_nSpeedTicks = 0;
    uint64_t m_nTicks = 0;

    std::thread m_checker;
    std::mutex m_checkerLock;
    std::condition_variable m_checkerWake;
    bool m_checkerStop = false;

    // The seams.
    std::function<uint32_t(const std::string& folder)> m_diskFreeMB;
    bool m_autoTick = true;
    int32_t m_oneFolderLimit = kOneFolderLimit;
};

// The run of the program's windows.
extern CRunController theRunController;

// The free-space check a running download makes: true when the picture
// folder's volume, less the room the pause files would take now (in whole
// megabytes, rounded up; none once the link base is stopped), holds less
// than the FREESPACE option asks for.
bool RunDiskShort(int64_t freeMB);
