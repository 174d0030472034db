#include "engine/RunSession.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/ProjectOpenReport.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/URLParser.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"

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
            m_run.Finished();
            return 1;
        }
        return 0;
    }

    const kv::HWND hwnd;

private:
    CRunController& m_run;
};

} // namespace

bool OpenOrCreateRunProject(const RunSessionOptions& options, std::string& error)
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

bool LoadRunQueue(const std::string& pauseBase)
{
    theLinkBase.SetStopped(false);
    theLinkBase.Clear();
    ResetRunCounters();
    const bool loaded = kv::FileExists(pauseBase + ".m01") && kv::FileExists(pauseBase + ".m02")
        && theLinkBase.LoadQueue(pauseBase, nullptr) == CLinkBase::PAUSE_LOADED;
    TakePausedPartialFiles(pauseBase, loaded);
    return loaded;
}

int RunSession(const RunSessionOptions& options, RunSessionResult& result)
{
    result = RunSessionResult();
    const auto start = std::chrono::steady_clock::now();
    if (!OpenOrCreateRunProject(options, result.error))
        return 1;
    result.notice = ProjectOpenNoticeText(theProject);
    if (!options.url.empty())
        AddRunStartTask(options);
    theProject.Save();

    const std::string pauseBase = theProject.DataFolder() + "Pause";
    kv::CreateDirs(theProject.GetPictureFolder());
    // The run as the program's windows run it: the same controller, its
    // start, its checks, its stop and its end.
    CRunController& run = theRunController;
    SessionWindow window(run);
    // This thread's own event loop, or the window-message pump alone.
    auto serve = [&](const std::function<bool()>& done) {
        if (options.runEventLoop)
            options.runEventLoop(20);
        else
            kv::PumpUntil(done, 20);
    };
    CRunController::StartOptions startOptions;
    startOptions.workers = options.threads;
    startOptions.monitorWindow = window.hwnd;
    startOptions.scriptRunner = options.scriptRunner;
    startOptions.prepare = CRunController::Preparation{LoadRunQueue(pauseBase), RunStartHooks(), nullptr};
    int exitCode = 0;
    bool queueSaved = true;
    // A stop's wait serves the event loop too (the hidden browsers' pages
    // live in it) until the workers have ended.
    startOptions.hooks.waitForThread = [&](int, int) {
        auto over = [&] {
            const RunStatus status = run.GetStatus();
            return !status.active || !status.threadRunning;
        };
        while (!over())
            serve(over);
        return true;
    };
    startOptions.hooks.showOutcome = [&](const CRunController::Outcome& outcome) {
        result.paused = outcome.paused;
        result.aborted = outcome.aborted;
        queueSaved = outcome.queueSaved;
        const RunStatus status = run.GetStatus();
        result.limit = status.diskShort ? "disk" : status.pictureLimit ? "pictures" : status.oneFolderFull ? "one-folder" : "";
    };

    const CRunController::StartResult started = run.Start(std::move(startOptions));
    switch (started.code) {
    case CRunController::StartResult::STARTED: break;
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
        exitCode = 1;
        // Nothing ran: the queue (a paused run's, perhaps) stays for the next start.
        queueSaved = CRunController::EndRunFiles(pauseBase, true);
        break;
    }
    if (started.Started()) {
        bool stopAsked = false;
        auto ended = [&] { return !run.GetStatus().active; };
        while (!ended()) {
            serve(ended);
            // A limit the controller found has stopped the run already.
            if (stopAsked || run.GetStatus().state != CRunController::RUN_RUNNING)
                continue;
            const int64_t saved = g_nPicturesSaved.load();
            if (options.abortAfter >= 0 && saved >= options.abortAfter) {
                stopAsked = true;
                run.Abort();
            } else if (options.pauseAfter >= 0 && saved >= options.pauseAfter) {
                stopAsked = true;
                run.Pause();
            }
        }
        // Nothing is handed out after the session.
        theLinkBase.SetStopped(true);
    }
    // Handles what is still queued for the window.
    kv::PumpUntil([] { return false; }, 0);

    const RunStatus status = run.GetStatus();
    result.pictures = status.picturesSaved;
    result.recorded = status.picturesStored;
    result.pages = status.pagesRead;
    result.failed = int64_t(status.pageErrors) + status.pictureErrors;
    result.duplicates = status.duplicates;
    result.filtered = status.filtered;
    result.bytes = int64_t(status.totalKBytes * 1024.0 + 0.5);
    theProject.GetPictureDatabase().Flush();
    theProject.SetDirty();
    // Every failure is told: a full disk that keeps the project from being
    // saved keeps the queue from being saved too, and the user must know
    // that the links waiting for the next run are lost.
    auto fail = [&](const std::string& text) {
        result.error += (result.error.empty() ? "" : "; ") + text;
        exitCode = 1;
    };
    if (theProject.Save() != 1)
        fail("cannot save the project " + theProject.GetPath());
    if (!queueSaved)
        fail("cannot save the queue to " + pauseBase + ".m01 and .m02, so the links still to download were not kept");
    theProject.Reset();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return exitCode;
}
