#pragma once
// A snapshot of the download run, as the run controller (RunController.h)
// gives it: its state, why it stopped itself, and its figures. The monitor
// view, the main frame's status bar and tray tip and the project pane read
// the run only through it, each on its own timer; none keeps a copy of the
// run's state.
#include <cstdint>

struct RunStatus {
    // The run's states (CRunController::RunState names them too).
    enum State { IDLE = 0, RUNNING = 1, ABORTING = 2, PAUSING = 3 };

    // --- the run -------------------------------------------------------------
    int state = IDLE;        // State
    bool starting = false;   // the start is under way (its questions asked)
    bool active = false;     // started and not yet ended
    // The run's control thread has not ended yet: a stop waits for it.
    bool threadRunning = false;
    // A limit the controller found stopped the run itself: the state it took
    // the run to (pausing, or aborting for the one-folder limit; 0: none),
    // and each limit found. Cleared at each start.
    int limitStop = IDLE;
    bool diskShort = false;
    bool pictureLimit = false;
    bool oneFolderFull = false;
    // The queue in the link base came from the pause files (reloaded when
    // the project opened, or saved by a pause): the next start seeds the
    // start URLs again as well.
    bool resumeQueue = false;

    // --- the figures, as the monitor shows them -------------------------------
    int32_t activeItems = 0;
    int32_t picturesSaved = 0;
    int32_t pictureErrors = 0;
    int32_t filtered = 0;
    int32_t pagesRead = 0;
    int32_t pageErrors = 0;
    int32_t duplicates = 0;
    int32_t queuedPages = 0;
    int32_t queuedPictures = 0;
    int64_t picturesStored = 0;  // in the picture database
    double totalKBytes = 0;      // renewed every third second
    double speed = 0;            // KB/s over the last three seconds
    uint32_t elapsedMs = 0;      // stops when the run has ended
    uint32_t startTick = 0;
    uint64_t ticks = 0;          // renewals by the checker so far

    // A run is on, or being started: the project must not be opened, closed
    // or changed under it.
    bool Busy() const { return starting || active; }
    // A Pause, an Abort or a limit is stopping the run: it has not ended yet.
    bool Stopping() const { return active && (state == PAUSING || state == ABORTING); }
};
