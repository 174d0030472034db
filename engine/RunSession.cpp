#include "engine/RunSession.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectReadOnly.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/ProjectOpenReport.h"
#include "engine/PauseState.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/URLParser.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "res/Strings.h"

namespace {

// Stands in for the monitor view: hands the run's end notice to the
// controller, which ends the run.
class SessionWindow : public kv::MessageTarget {
public:
    explicit SessionWindow(CRunController& run) : hwnd(kv::CreateWindowHandle(this)), m_run(run) {}
    ~SessionWindow() override { kv::DestroyWindowHandle(hwnd); }
    SessionWindow(const SessionWindow&) = delete;
    SessionWindow& operator=(const SessionWindow&) = delete;

    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM, kv::LPARAM) override
    {
        if (message == kv::WM_RUN_FINISHED) {
            m_run.OnRunFinished();
            return 1;
        }
        return 0;
    }

    const kv::HWND hwnd;

private:
    CRunController& m_run;
};

// What the project pane tells of a project it could open only for reading;
// it starts no run on it.
constexpr int kProjectReadOnly = 60116;

bool OpenOrCreate(const RunSessionOptions& options, std::string& error)
{
    if (kv::FileExists(options.project)) {
        if (theProject.Open(options.project) == 1)
            return true;
        error = ProjectOpenFailureText(theProject);
        if (error.empty())
            error = "cannot open the project (error " + std::to_string(theProject.GetLastError()) + ")";
        return false;
    }
    theProject.Reset();
    const std::string dataFolder = CProject::DataFolderOf(options.project);
    theProject.SetTitle("kv-crawl");
    theProject.SetFolderMode(static_cast<uint8_t>(options.folderMode));
    theProject.SetNamingMode(options.namingMode);
    theProject.SetKeepDuplicates(options.keepDuplicates);
    if (!options.fileTemplate.empty())
        theProject.SetTemplate(options.fileTemplate);
    theProject.SetPictureFolder(dataFolder + "Pictures/");
    TaskRecord defaults;
    defaults.name = "kv-crawl";
    theProject.AddTask(defaults);
    if (theProject.Create(options.project) != 1 || theProject.Save() != 1) {
        error = "cannot create the project (error " + std::to_string(theProject.GetLastError()) + ")";
        return false;
    }
    theProject.Reset();
    if (theProject.Open(options.project) != 1) {
        error = "cannot open the new project (error " + std::to_string(theProject.GetLastError()) + ")";
        return false;
    }
    return true;
}

} // namespace

bool OpenOrCreateRunProject(const RunSessionOptions& options, std::string& error)
{
    if (!OpenOrCreate(options, error))
        return false;
    // Open elsewhere (a run of another process holds it), or not writable:
    // the program runs nothing on it, and neither does a session. Its
    // records would be refused, and the pictures it could not record would
    // be deleted, those of the other run among them.
    if (theProjectReadOnly) {
        theProject.Reset();
        error = kv::LoadString(kProjectReadOnly);
        return false;
    }
    return true;
}

void AddRunStartTask(const RunSessionOptions& options)
{
    for (const TaskRecord& task : theProject.GetTaskList().Tasks()) {
        if (task.id != 0 && task.startUrl == options.url)
            return;  // a later call on the same project resumes that task
    }
    // A new task starts from the project's default record (id 0), as the
    // project pane's new-task command does. The header's options block is
    // carried by the file only: a new project writes it as zeros, which would
    // keep pages and pictures to the start page's own folder.
    TaskRecord task;
    if (const TaskRecord* defaults = theProject.FindTask(0))
        task.options = defaults->options;
    task.options.depth = options.depth;
    if (options.scriptSupport >= 0)
        task.options.scriptSupport = static_cast<uint8_t>(options.scriptSupport);
    if (options.pageScope >= 0)
        task.options.pageScope = static_cast<uint8_t>(options.pageScope);
    if (options.pictureScope >= 0)
        task.options.pictureScope = static_cast<uint8_t>(options.pictureScope);
    const CURLParser url(options.url);
    task.name = url.Host().empty() ? std::string("Start") : url.Host();
    task.startUrl = options.url;
    TaskRecord::MakeFolderName(task.name.view(), task.folderName);
    task.id = 1;
    theProject.AddTask(task);
    theProject.SetDirty();
}

namespace {

// The run's end and what the session reports of it.
struct SessionEnd {
    bool queueSaved = true;
    int exitCode = 0;
};

// The project opened (or made), its start task added, its paused queue
// loaded; false when it could not be opened.
bool PrepareSession(const RunSessionOptions& options, RunSessionResult& result, CRunController& run)
{
    if (!OpenOrCreateRunProject(options, result.error))
        return false;
    result.notice = ProjectOpenNoticeText(theProject);
    if (!options.url.empty())
        AddRunStartTask(options);
    theProject.Save();
    kv::CreateDirs(theProject.GetPictureFolder());
    // As a fresh process finds them, whatever ran before in this one.
    theLinkBase.SetStopped(false);
    ResetRunCounters();
    run.LoadPausedQueue(CPauseState::OfProject());
    return true;
}

// The start as the program's windows make it, with the session's own wait
// (serving `serve`) and the outcome taken into result and end.
CRunController::StartOptions MakeStartOptions(const RunSessionOptions& options, CRunController& run,
                                              kv::HWND window, const std::function<void(const std::function<bool()>&)>& serve,
                                              RunSessionResult& result, SessionEnd& end)
{
    CRunController::StartOptions start;
    start.workers = options.threads;
    start.monitorWindow = window;
    start.scriptRunner = options.scriptRunner;
    start.prepare = CRunController::Preparation{RunStartHooks(), nullptr};
    // A stop's wait serves the event loop too (the hidden browsers' pages
    // live in it) until the workers have ended.
    start.hooks.waitForThread = [&run, serve](int, int) {
        auto over = [&run] {
            const RunStatus status = run.GetStatus();
            return !status.active || !status.threadRunning;
        };
        while (!over())
            serve(over);
        return true;
    };
    start.hooks.showOutcome = [&run, &result, &end](const CRunController::Outcome& outcome) {
        result.paused = outcome.paused;
        result.aborted = outcome.aborted;
        end.queueSaved = outcome.queueSaved;
        const RunStatus status = run.GetStatus();
        result.limit = status.diskShort ? "disk" : status.pictureLimit ? "pictures" : status.oneFolderFull ? "one-folder" : "";
    };
    return start;
}

// Serves the run until it has ended, pausing or aborting it at the counts
// asked unless a limit the controller found has stopped it already.
void DriveRun(const RunSessionOptions& options, CRunController& run,
              const std::function<void(const std::function<bool()>&)>& serve)
{
    bool stopAsked = false;
    auto ended = [&] { return !run.GetStatus().active; };
    while (!ended()) {
        serve(ended);
        const RunStatus status = run.GetStatus();
        if (stopAsked || status.state != CRunController::RUN_RUNNING)
            continue;
        const int64_t saved = status.picturesSaved;
        if (options.abortAfter >= 0 && saved >= options.abortAfter) {
            stopAsked = true;
            run.Abort();
        } else if (options.pauseAfter >= 0 && saved >= options.pauseAfter) {
            stopAsked = true;
            run.Pause();
        }
    }
}

// The run's figures, as the controller's status has them at its end.
void TakeFigures(const RunStatus& status, RunSessionResult& result)
{
    result.pictures = status.picturesSaved;
    result.recorded = status.picturesStored;
    result.pages = status.pagesRead;
    result.failed = int64_t(status.pageErrors) + status.pictureErrors;
    result.duplicates = status.duplicates;
    result.filtered = status.filtered;
    result.bytes = int64_t(status.totalKBytes * 1024.0 + 0.5);
}

// The project saved and closed after the run. Every failure is told: a full
// disk that keeps the project from being saved keeps the queue from being
// saved too, and the user must know that the links waiting for the next run
// are lost.
void SaveAfterRun(RunSessionResult& result, SessionEnd& end)
{
    theProject.GetPictureDatabase().Flush();
    theProject.SetDirty();
    auto fail = [&](const std::string& text) {
        result.error += (result.error.empty() ? "" : "; ") + text;
        end.exitCode = 1;
    };
    const CPauseState pause = CPauseState::OfProject();
    if (theProject.Save() != 1)
        fail("cannot save the project " + theProject.GetPath());
    if (!end.queueSaved)
        fail("cannot save the queue to " + pause.VisitedFile() + " and " + kv::kPauseQueueExtension +
             ", so the links still to download were not kept");
    theProject.Reset();
}

} // namespace

int RunSession(const RunSessionOptions& options, RunSessionResult& result)
{
    result = RunSessionResult();
    const auto start = std::chrono::steady_clock::now();
    // The run as the program's windows run it: the same controller, its
    // start, its checks, its stop and its end.
    CRunController& run = theRunController;
    if (!PrepareSession(options, result, run))
        return 1;
    SessionWindow window(run);
    // This thread's own event loop, or the window-message pump alone.
    auto serve = [&](const std::function<bool()>& done) {
        if (options.runEventLoop)
            options.runEventLoop(20);
        else
            kv::PumpUntil(done, 20);
    };
    SessionEnd end;
    const CRunController::StartResult started =
        run.Start(MakeStartOptions(options, run, window.hwnd, serve, result, end));
    switch (started.code) {
    case CRunController::StartResult::STARTED: DriveRun(options, run, serve); break;
    case CRunController::StartResult::REFUSED:
        result.error = started.refusal;
        theProject.Reset();
        return 1;
    case CRunController::StartResult::NOTHING_QUEUED:
        result.error = "nothing to download";
        theProject.Save();
        theProject.Reset();
        return 1;
    default:
        result.error = "cannot start the run";
        end.exitCode = 1;
        end.queueSaved = run.KeepQueueForNextStart();
        break;
    }
    // Handles what is still queued for the window.
    kv::PumpUntil([] { return false; }, 0);
    TakeFigures(run.GetStatus(), result);
    SaveAfterRun(result, end);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return end.exitCode;
}
