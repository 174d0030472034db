#pragma once
// The headless crawl's session: a download run as the program's windows
// drive it, without the windows (kv-crawl and the whole-run tests). It is a
// thin driver over the run controller (RunController.h), which starts and
// ends the run as it does for the program.
//
// A run session
//   1. opens the project, or creates it with the settings given (a default
//      record and a picture folder in the data folder); a project it can
//      open only for reading (held by another process, or not writable) is
//      closed again and nothing is run, as the program's windows start no
//      run on it,
//   2. adds a task for a start URL unless the project holds one for it,
//   3. has the program's controller (theRunController) load a paused run's
//      queue from the pause files, as the program does when it opens a
//      project,
//   4. has the controller start the run (its start refusal, session,
//      running tasks and queue, error database, workers), and pause or
//      abort it at the counts asked, through the verbs the program's windows
//      use; the controller's own checks (free space, picture limit,
//      one-folder limit) stop it too,
//   5. hands the run's end notice to the controller, which ends the run as
//      it ends the program's (the pause files saved after a pause, deleted
//      after a completed or aborted run), and saves the project; a start
//      that failed keeps its queue in the pause files for the next one.
// The first two steps are there on their own for a caller that drives the
// run itself (the third is CRunController::LoadPausedQueue).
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

class IScriptPageRunner;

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
// as asked); 1 when the project could not be opened or made, or only for
// reading, the run could not start, or the project could not be saved after
// it (result.error says why). The project is closed after.
int RunSession(const RunSessionOptions& options, RunSessionResult& result);

// --- The steps ---------------------------------------------------------------

// Step 1: theProject open for writing; false with `error` set (a project
// open only for reading is closed again).
bool OpenOrCreateRunProject(const RunSessionOptions& options, std::string& error);
// Step 2: a task for options.url, from the project's default record.
void AddRunStartTask(const RunSessionOptions& options);