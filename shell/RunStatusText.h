#pragma once
// The texts of the frame's live download figures: status-bar parts 1 to 4,
// refreshed every second while a run is active, and the tray tool tip.
#include <array>
#include <string>

#include "shell/RunFigures.h"

namespace kv {

// "%.2lfKB", "%.2lfKB/sec" (divided by the whole seconds since the start, 1
// while under one second; 0 when nothing is received any more),
// "%ld/%ld loaded", "%ld/%ld queued".
std::array<std::string, 4> FormatRunStatus(const RunFigures& f);

// The tray tool tip: the caption, or during a run the caption with the
// figures on a second line.
std::string FormatTrayTip(const std::string& caption, bool runActive, const RunFigures& f);

} // namespace kv
