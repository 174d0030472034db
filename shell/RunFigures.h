#pragma once
// The run's figures the frame's status bar and tray tip show, as it takes
// them from the run's status (RunStatusText.h formats them).
#include <cstdint>

namespace kv {

struct RunFigures {
    double totalKBytes = 0;       // received in the run so far
    uint32_t runStartTick = 0;    // tick count when the run started
    uint32_t nowTick = 0;
    int32_t picturesSaved = 0;
    int32_t pagesRead = 0;
    int32_t queuedPictures = 0;
    int32_t queuedPages = 0;
    bool receiving = true;        // false once the run has ended: the speed is 0
};

} // namespace kv
