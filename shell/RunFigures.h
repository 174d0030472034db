#pragma once
// Figures of the current download run that the monitor view keeps on the
// user-interface thread and the main frame's status bar shows: the kilobytes
// received so far and the tick count at the run's start.
#include <cstdint>

extern double g_dTotalKBytes;
extern uint32_t g_nRunStartTick;
// Set while the queue in the link base came from the pause files (reloaded
// when the project opened, or saved by a pause): the next start seeds the
// start URLs again as well.
extern int g_bResumeQueue;
