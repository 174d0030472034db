/*
 * Formats RunFigures into the four status-bar texts and the tray tip, all through one snprintf
 * helper; both add pictures and pages as long for the totals.
 */
#include "shell/RunStatusText.h"

#include <cstdio>

namespace kv {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    // snprintf cuts any output longer than 255 bytes and always NUL-terminates, so the return is a
    // valid string.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

} // namespace

std::array<std::string, 4> FormatRunStatus(const RunFigures& f)
{
    // Unsigned difference: the tick count wraps after 49.7 days.
    uint32_t seconds = (f.nowTick - f.runStartTick) / 1000;
    // A run under one second would divide by zero: 500 ms gives 0 seconds, clamped to 1, so 10 KB
    // shows as "10.00KB/sec".
    if (seconds == 0)
        seconds = 1;
    return {
        Format("%.2lfKB", f.totalKBytes),
        Format("%.2lfKB/sec", f.receiving ? f.totalKBytes / seconds : 0.0),
        Format("%ld/%ld loaded", long(f.picturesSaved), long(f.picturesSaved) + long(f.pagesRead)),
        Format("%ld/%ld queued", long(f.queuedPictures), long(f.queuedPictures) + long(f.queuedPages)),
    };
}

std::string FormatTrayTip(const std::string& caption, bool runActive, const RunFigures& f)
{
    if (!runActive)
        return caption;
    return caption + Format("\r\nDownloaded:%ld/%ld Queued:%ld/%ld", long(f.picturesSaved),
                            long(f.picturesSaved) + long(f.pagesRead), long(f.queuedPictures),
                            long(f.queuedPictures) + long(f.queuedPages));
}

} // namespace kv
