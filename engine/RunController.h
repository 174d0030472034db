#pragma once
// The owner of a download run, and the one place a run starts and ends. The
// program's windows (through the monitor view), the headless crawl
// (RunSession.h) and the whole-run tests all run the engine through it; no
// window owns a thread, an HTTP client or a copy of the run's state.
//
// Start takes the run from a project as it stands to its workers: the start
// refusal, the project saved, the shared HTTP session opened from the
// connection options, the running tasks and the queue (RunStart.h, with the
// caller's manual-login and profile hooks), the error database, then the
// control thread (whose workers store every saved picture themselves, see
// PictureAnnouncer.h) and the checker. RequestStop pauses or aborts it;
// EndRun ends its files by the state it ended in (the pause files kept or
// deleted) and CloseRun lets go of the rest (the error database, the running
// tasks, the session).
//
// The checker thread renews the run's figures once a second, whatever the
// user-interface thread is doing: the kilobytes and the speed every third
// second (also into g_dTotalKBytes, which the frame's status bar reads) and
// the automatic queue save.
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
// theRunningTaskList, theOptions, the run counters). Every call but Tick,
// PictureCounted, PictureNotWritten and GetStatus is made on the thread that
// plays the user interface.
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

    struct StartOptions {
        int workers = 10;
        kv::HWND picturesWindow = nullptr;  // told of stored pictures; none: stored only
        kv::HWND monitorWindow = nullptr;   // receives WM_RUN_FINISHED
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

    CRunController();
    ~CRunController();
    CRunController(const CRunController&) = delete;
    CRunController& operator=(const CRunController&) = delete;

    // --- the session -------------------------------------------------------------
    // Closes a shared session left open, applies the connection options to
    // the session client and opens the shared session.
    void OpenSession();

    // --- the run -----------------------------------------------------------------
    // The run's start (see the top of this file): with options.prepare from
    // the project as it stands, else from the running tasks and queue the
    // caller filled. Zeroes the counters, makes the error database and starts
    // the control thread with its workers and the checker.
    StartResult Start(StartOptions options);
    // Pause (RUN_PAUSING) or Abort (RUN_ABORTING): the state, the abort flag
    // and the control thread's stop. Does not wait.
    void RequestStop(int state);
    // Clears the abort flag at the end of an abort.
    void EndAbort();
    bool HasThread() const { return m_thread != nullptr; }
    bool ThreadFinished() const;
    // Waits for the control thread, serving this thread's messages meanwhile
    // (its end notice may come then), and lets it go.
    void WaitForThreadEnd();
    // Lets go of a control thread that has ended.
    void ReleaseThread();
    // The wait was given up: the thread is kept (with the objects its workers
    // use) until it ends; the run ends on this side now.
    void AbandonThread();
    // Lets go of given-up threads that have ended; true when none is left.
    bool ReapAbandoned();
    // The end of the run, by its state: the link base cleared and the pause
    // files deleted after a completed or aborted run, the queue saved after a
    // pause or when failures were kept for a later run (EndRunFiles). The
    // checker stops; the figures stay as they were, and the run is no longer
    // active. The owner shows the outcome, then calls CloseRun.
    Outcome EndRun();
    // After EndRun: the run is over (idle), the error database closed, the
    // running tasks and the session let go; with workers of a given-up run
    // still about, that waits until ReapAbandoned finds them ended.
    void CloseRun();
    // The end of a run's files: after a pause, or when failures are kept for
    // a later run (see CLinkBase::AddError), the queue is saved to the pause
    // files "<pauseBase>.m01/.m02"; otherwise the link base is emptied and the
    // pause files deleted. False when the pause files could not be written.
    static bool EndRunFiles(const std::string& pauseBase, bool paused);
    // The project goes: a worker left behind stores nothing more.
    void ForgetRun();
    // The window that showed the run goes: stops the run's threads and waits
    // for them (given-up ones too), without ending the run's files.
    void StopAndJoin();

    // --- what it reports ---------------------------------------------------------
    // The run as the views show it; any thread.
    RunStatus GetStatus() const;
    int State() const { return m_state.load(); }
    bool Active() const { return m_active.load(); }
    bool DiskShort() const { return m_bDiskShort.load(); }
    bool LimitReached() const { return m_bLimitReached.load(); }
    bool OneFolderFull() const { return m_bOneFolderFull.load(); }
    bool WorkersLeft() const;
    int WorkerCount() const { return m_nWorkers; }
    CCtrlThread* Thread() const { return m_thread.get(); }
    // The stored copies waiting for the Pictures view, oldest first.
    std::vector<StoredPicture> TakeStoredPictures();
    std::shared_ptr<PictureAnnouncer> Announcer() const { return m_announcer; }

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

    // --- seams -------------------------------------------------------------------
    // The free megabytes of a folder.
    std::function<uint32_t(const std::string& folder)> m_diskFreeMB;
    // False: no checker thread; the owner calls Tick itself.
    bool m_autoTick = true;
    // The pictures a one-folder project may hold.
    int32_t m_oneFolderLimit = kOneFolderLimit;

private:
    // How CheckLimits takes the free space: measured against the FREESPACE
    // option, or short (a picture could not be written for want of it).
    enum class DiskCheck { Limit, Short };
    // Checks the free space (`disk`) and the two counts; every limit reached
    // sets its flag. The first one takes a running run to pausing or
    // aborting and, with `stopThread`, stops the control thread; then each is
    // reported. Only while the run is running.
    void CheckLimits(DiskCheck disk, bool stopThread);
    // Undoes a start that did not get to its workers.
    void RefuseStart(bool prepared, bool logOpened);
    void StartChecker();
    void StopChecker();
    uint32_t Now() const;

    CXInternet m_session;  // opens the shared session
    std::unique_ptr<CCtrlThread> m_thread;
    // Held while a limit stops m_thread from another thread, and while the
    // user-interface thread lets go of m_thread.
    std::mutex m_threadLock;
    CPictureDatabase* m_database = nullptr;  // the run's (its one-folder count)
    std::vector<std::shared_ptr<void>> m_keepAlive;
    struct GivenUpRun {
        std::unique_ptr<CCtrlThread> thread;
        std::vector<std::shared_ptr<void>> keepAlive;
    };
    std::vector<GivenUpRun> m_abandoned;
    std::shared_ptr<PictureAnnouncer> m_announcer;
    std::string m_pauseBase;
    std::string m_pictureFolder;
    int m_nWorkers = 0;
    bool m_closeDeferred = false;

    std::atomic<int> m_state{RUN_IDLE};
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_active{false};
    std::atomic<int> m_limitStop{RUN_IDLE};
    std::atomic<bool> m_bDiskShort{false};
    std::atomic<bool> m_bLimitReached{false};
    std::atomic<bool> m_bOneFolderFull{false};

    // The checker's figures.
    mutable std::mutex m_figuresLock;
    double m_dTotalKBytes = 0;
    double m_dSpeed = 0;
    uint32_t m_nStartTick = 0;
    uint32_t m_nEndTick = 0;
    bool m_ended = false;
    uint32_t m_nLastQueueSaveTick = 0;
    int m_nSpeedTicks = 0;
    uint64_t m_nTicks = 0;

    std::thread m_checker;
    std::mutex m_checkerLock;
    std::condition_variable m_checkerWake;
    bool m_checkerStop = false;
};

// The run of the program's windows.
extern CRunController theRunController;

// The free-space check a running download makes: true when the picture
// folder's volume, less the room the pause files would take now (in whole
// megabytes, rounded up; none once the link base is stopped), holds less
// than the FREESPACE option asks for.
bool RunDiskShort(int64_t freeMB);
