#pragma once
// A download run as the program's windows drive it, without the windows: the
// headless crawl tool and the whole-run tests run it. The run start's steps
// below (the queue's preparation, the manual-login rule, the start refusal)
// are also the project pane's; the run itself is the run controller's.
//
// A run session
//   1. opens the project, or creates it with the settings given (a default
//      record and a picture folder in the data folder),
//   2. adds a task for a start URL unless the project holds one for it,
//   3. starts the run as the project pane does: the pause files reloaded
//      (and the start URLs seeded again), or the start URLs queued,
//   4. runs the control thread and its workers with the real engine through
//      the run controller (RunController.h), as the program does: the
//      workers store every picture in the picture database, and the
//      controller's checks (free space, picture limit, one-folder limit)
//      pause or abort the run,
//   5. ends the run as the program does, through the controller: the pause
//      files saved after a pause, deleted after a completed or aborted run;
//      the project saved.
// RunSession does all five; the steps are there on their own for a caller
// that drives the run itself.
//
// It uses the process globals (theProject, theLinkBase, theRunningTaskList,
// theOptions, the run counters): one session at a time, on the thread that
// plays the user interface. It reads theOptions as they are: a program loads
// them from the settings store at its start (CAppOptions::Load) first.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunningTask.h"
#include "engine/RunController.h"
#include "engine/RunTasks.h"

class IScriptPageRunner;

class CProfileList;
struct TaskRecord;

struct RunSessionOptions {
    std::string project;       // the project file
    std::string url;           // a start URL to add as a new task; empty: none
    int threads = 10;          // workers of the run
    int64_t pauseAfter = -1;   // pause once this many pictures are saved
    int64_t abortAfter = -1;   // abort likewise
    // Settings of a project the session creates (ignored for an existing one).
    int folderMode = 1;
    int namingMode = 2;
    std::string fileTemplate;
    bool keepDuplicates = false;
    // A task added for url: its depth (-1 all levels), script support and
    // page and picture scopes (-1: those of the project's default record).
    int depth = -1;
    int scriptSupport = 0;
    int pageScope = -1;
    int pictureScope = -1;
    // The hidden browser of each worker (MakeRunAnalysts), kept alive by the
    // caller until the session returns; null: scripts are not run.
    std::function<IScriptPageRunner*(int worker)> scriptRunner;
    // Runs this thread's own event loop for up to ms (the hidden browser's
    // pages live in it, and it serves the window messages); null: the
    // window-message pump alone.
    std::function<void(unsigned ms)> runEventLoop;
};

struct RunSessionResult {
    int64_t pictures = 0;      // pictures saved
    int64_t recorded = 0;      // pictures added to the picture database
    int64_t pages = 0;
    int64_t failed = 0;        // page and picture errors
    int64_t duplicates = 0;
    int64_t filtered = 0;
    int64_t bytes = 0;
    double seconds = 0;
    bool paused = false;
    bool aborted = false;
    std::string limit;         // the check that stopped the run: "disk", "pictures", "one-folder"
    std::string error;         // why the session could not run, or the project could not be saved
    std::string notice;        // what the project's open found damaged (ProjectOpenNoticeText)
};

// The whole session. 0 when the run ended (completed, or paused or aborted
// as asked); 1 when the project could not be opened or made, the run could
// not start, or the project could not be saved after it (result.error says
// why). The project is closed after.
int RunSession(const RunSessionOptions& options, RunSessionResult& result);

// --- The steps ---------------------------------------------------------------

// Step 1: theProject open; false with `error` set.
bool OpenOrCreateRunProject(const RunSessionOptions& options, std::string& error);
// Step 2: a task for options.url, from the project's default record.
void AddRunStartTask(const RunSessionOptions& options);
// Step 3: the run start. Running tasks of the enabled tasks, then the queue:
// the paused queue from "<pauseBase>.m01/.m02" re-checked with the start URLs
// seeded again, or the start URLs alone. Returns the queued count (0: there
// is nothing to download).
int32_t StartRun(const std::string& pauseBase);

// --- The run start, shared with the project pane -----------------------------
// (The start URLs and the running tasks it makes are RunTasks.h's.)

// Whether a task's login mode asks the user to log in by hand before the run:
// mode 1 always, mode 2 until a login was remembered.
bool NeedsManualLogin(const TaskRecord& task);

// Why the open project cannot start a run as it is set up, or "" when it
// can: naming by template without a template would fail every picture.
std::string RunStartRefusal();

struct RunStartHooks {
    const CProfileList* profiles = nullptr;  // the project pane's profiles
    // Shows the manual-login dialog for the task; false when the user
    // cancelled it. Without it a task that needs a login is refused.
    std::function<bool(const TaskRecord&)> manualLogin;
};

// Fills theRunningTaskList with the enabled tasks (id not 0, not unchecked)
// and the queue: with an empty queue the link base is cleared and seeded with
// the start URLs; with links queued (a paused run) they are re-checked, and
// the start URLs seeded again when `reseed` is set (the queue came from the
// pause files). Returns the queued count; 0 when the start is refused (a login
// cancelled, nothing left after the re-check), and then theRunningTaskList is
// left empty, so that no task looks busy without a run.
int32_t PrepareRunQueue(bool reseed, const RunStartHooks& hooks);

