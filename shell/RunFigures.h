#pragma once
// The shell's run flag: whether the queue in the link base came from the
// pause files. The run's figures the status bar shows (g_dTotalKBytes,
// g_nRunStartTick) are the run controller's, in engine/RunCounters.h.
#include "engine/RunCounters.h"

// Set while the queue in the link base came from the pause files (reloaded
// when the project opened, or saved by a pause): the next start seeds the
// start URLs again as well.
extern int g_bResumeQueue;
