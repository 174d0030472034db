#include "engine/RunSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/AppOptions.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "core/RunningTaskList.h"
#include "core/TaskRecord.h"
#include "engine/CtrlThread.h"
#include "engine/LinkBase.h"
#include "engine/PictureAnnouncer.h"
#include "engine/ProjectOpenReport.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/URLParser.h"
#include "platform/file/CoreFile.h"
#include "platform/shellops/SysInfo.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/text/Text.h"

namespace {

// Stands in for the monitor view: learns that the run is over.
class SessionWindow : public kv::MessageTarget {
public:
    SessionWindow() : hwnd(kv::CreateWindowHandle(this)) {}
    ~SessionWindow() override { kv::DestroyWindowHandle(hwnd); }
    SessionWindow(const SessionWindow&) = delete;
    SessionWindow& operator=(const SessionWindow&) = delete;

    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM, kv::LPARAM) override
    {
        if (message == kv::WM_RUN_FINISHED) {
            finished = true;
            return 1;
        }
        return 0;
    }

    const kv::HWND hwnd;
    bool finished = false;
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

bool NeedsManualLogin(const TaskRecord& task)
{
    switch (task.options.loginMode) {
    case LOGIN_MANUAL:
        return true;
    case LOGIN_MANUAL_REMEMBER:
        return task.rememberedLoginUrl.empty()
            || (task.rememberedLoginUrl.view() == task.loginUrl.view() && task.rememberedLoginData.empty());
    default:
        return false;
    }
}

std::string RunStartRefusal()
{
    if (theProject.GetNamingMode() == CProject::NAME_TEMPLATE &&
        kv::TrimBlanks(theProject.GetTemplate()).empty())
        return "The pictures are to be named by a file-name template, but the project has no template. "
               "Enter one in Project Properties, or choose another naming mode.";
    return std::string();
}

int32_t PrepareRunQueue(bool reseed, const RunStartHooks& hooks)
{
    theRunningTaskList.FreeRecords();
    theRunningTaskList.SetChanged(false);
    theLinkBase.SetStopped(false);
    const bool fresh = theLinkBase.QueuedCount() < 1;
    if (fresh) {
        g_nQueuedPages.store(0);
        g_nQueuedPictures.store(0);
        theLinkBase.Clear();
    }
    // A refused start leaves no running task, and a fresh one no seeds.
    auto refuse = [fresh] {
        theRunningTaskList.FreeRecords();
        theRunningTaskList.SetChanged(false);
        if (fresh) {
            theLinkBase.Clear();
            g_nQueuedPages.store(0);
            g_nQueuedPictures.store(0);
        }
        return 0;
    };

    std::vector<const TaskRecord*> enabled;
    for (const TaskRecord& task : theProject.GetTaskList().Tasks()) {
        if (task.id == 0 || task.checkState == 1)
            continue;
        const RunningTask running = MakeRunningTask(task, hooks.profiles);
        if (NeedsManualLogin(task) && !(hooks.manualLogin && hooks.manualLogin(task)))
            return refuse();
        theRunningTaskList.Add(running);
        enabled.push_back(&task);
        if (fresh)
            SeedStartUrl(task.id, task.startUrl.view());
    }
    if (!fresh) {
        if (theLinkBase.RecheckQueue() < 1)
            return refuse();
        if (reseed) {
            for (const TaskRecord* task : enabled)
                SeedStartUrl(task->id, task->startUrl.view());
        }
    }
    const int32_t queued = theLinkBase.QueuedCount();
    return queued > 0 ? queued : refuse();
}

int32_t StartRun(const std::string& pauseBase)
{
    theLinkBase.SetStopped(false);
    theLinkBase.Clear();
    ResetRunCounters();
    bool resumeQueue = false;
    if (kv::FileExists(pauseBase + ".m01") && kv::FileExists(pauseBase + ".m02"))
        resumeQueue = theLinkBase.LoadQueue(pauseBase, nullptr) == CLinkBase::PAUSE_LOADED;
    return PrepareRunQueue(resumeQueue, RunStartHooks());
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

    const std::string dataFolder = theProject.DataFolder();
    const std::string pauseBase = dataFolder + "Pause";
    kv::CreateDirs(theProject.GetPictureFolder());
    SessionWindow window;
    result.error = RunStartRefusal();
    if (!result.error.empty()) {
        theProject.Reset();
        return 1;
    }
    if (StartRun(pauseBase) < 1) {
        result.error = "nothing to download";
        theProject.Save();
        theProject.Reset();
        return 1;
    }
    theLinkBase.OpenErrorLog(dataFolder + "Project.log");

    // The run as the program's windows run it: the same controller, its
    // checks included; a check's pause or abort is made here.
    CRunController run;
    std::atomic<int> limitState{CRunController::RUN_IDLE};
    run.m_onLimit = [&limitState](CRunController::Limit limit) {
        int idle = CRunController::RUN_IDLE;
        limitState.compare_exchange_strong(idle, limit == CRunController::LIMIT_ONE_FOLDER
                                                     ? CRunController::RUN_ABORTING
                                                     : CRunController::RUN_PAUSING);
    };
    run.OpenSession();
    CRunController::StartOptions startOptions;
    startOptions.workers = options.threads;
    startOptions.monitorWindow = window.hwnd;
    startOptions.scriptRunner = options.scriptRunner;

    int exitCode = 0;
    bool queueSaved = true;
    if (!run.Start(std::move(startOptions))) {
        result.error = "cannot start the run";
        exitCode = 1;
        // Nothing ran: the queue (a paused run's, perhaps) stays for the next start.
        queueSaved = EndRun(pauseBase, true);
        run.CloseRun();
    } else {
        bool stopAsked = false;
        while (!window.finished) {
            if (options.runEventLoop)
                options.runEventLoop(20);
            else
                kv::PumpUntil([&] { return window.finished; }, 20);
            if (stopAsked)
                continue;
            const int64_t saved = g_nPicturesSaved.load();
            int stop = limitState.load();
            if (options.abortAfter >= 0 && saved >= options.abortAfter)
                stop = CRunController::RUN_ABORTING;
            else if (stop == CRunController::RUN_IDLE && options.pauseAfter >= 0 && saved >= options.pauseAfter)
                stop = CRunController::RUN_PAUSING;
            if (stop != CRunController::RUN_IDLE) {
                stopAsked = true;
                result.aborted = stop == CRunController::RUN_ABORTING;
                result.paused = stop == CRunController::RUN_PAUSING;
                run.RequestStop(stop);
            }
        }
        const CRunController::Outcome outcome = run.EndRun();
        result.paused = outcome.paused;
        queueSaved = outcome.queueSaved;
        result.limit = run.DiskShort() ? "disk" : run.LimitReached() ? "pictures" : run.OneFolderFull() ? "one-folder" : "";
        run.EndAbort();
        theLinkBase.SetStopped(true);
        run.CloseRun();
    }
    // Handles what is still queued for the window.
    kv::PumpUntil([] { return false; }, 0);

    result.pictures = g_nPicturesSaved.load();
    result.recorded = run.GetFigures().picturesStored;
    result.pages = g_nPagesRead.load();
    result.failed = int64_t(g_nPageErrors.load()) + g_nPictureErrors.load();
    result.duplicates = g_nDuplicates.load();
    result.filtered = g_nFiltered.load();
    result.bytes = int64_t(run.GetFigures().totalKBytes * 1024.0 + 0.5);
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
