#pragma once
// A whole download run without a display, for the whole-run tests and the
// crawl benchmark: opens the project (creating it when missing), optionally
// adds a task for a start URL, starts the run as the project pane does
// (pause files reloaded, start URLs seeded), runs it with the real engine,
// records every announced picture in the picture database as the Pictures
// view does, ends it as the monitor view does (pause files saved after a
// pause, deleted after a completed or aborted run) and saves the project.
//
// It drives the process globals (theProject, theLinkBase, the run counters):
// one session at a time, on the thread that plays the user interface.
#include <cstdint>
#include <functional>
#include <string>

class IScriptPageRunner;

struct CrawlOptions {
    std::string project;       // the project file
    std::string url;           // a start URL to add as a new task; empty: none
    int threads = 10;
    int64_t pauseAfter = -1;   // pause once this many pictures are saved
    int64_t abortAfter = -1;   // abort likewise
    // Settings of a project this session creates (ignored for an existing one).
    int folderMode = 1;
    int namingMode = 2;
    std::string fileTemplate;
    bool keepDuplicates = false;
    // A task added for url: its depth (-1 all levels) and script support (-1:
    // the project's default record's).
    int depth = -1;
    int scriptSupport = 0;
    // The hidden browser of each worker; null: scripts are not run.
    std::function<IScriptPageRunner*(int worker)> scriptRunner;
    // Runs this thread's own event loop for up to ms (the hidden browser's
    // pages live in it, and it serves the window messages); null: the
    // window-message pump alone.
    std::function<void(unsigned ms)> runEventLoop;
};

struct CrawlResult {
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
    std::string error;         // why the session could not run
};

// 0 when the run ended (completed, or paused or aborted as asked); 1 when the
// project could not be opened or made or the run could not start.
int RunCrawlSession(const CrawlOptions& options, CrawlResult& result);
