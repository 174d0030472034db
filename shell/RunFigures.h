#pragma once
// Figures of the current download run that the monitor view keeps on the
// user-interface thread and the main frame's status bar shows: the kilobytes
// received so far and the tick count at the run's start.
#include <cstdint>

extern double g_dTotalKBytes;
extern uint32_t g_nRunStartTick;
