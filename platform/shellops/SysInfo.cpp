/*
 * Answers small system queries; only the program folder is cached in the object.
 */
#include "platform/shellops/SysInfo.h"

#include <sys/statvfs.h>

#include "platform/paths/Paths.h"

namespace kv {

uint32_t CSysInfo::GetDiskFreeMB(const std::string& path) const
{
    struct statvfs st {};
    if (path.empty() || statvfs(path.c_str(), &st) != 0)
        return 0;
    // Blocks free to unprivileged users times the fragment size, so 10 GiB free gives 10240.
    const uint64_t bytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    return static_cast<uint32_t>(bytes >> 20);
}

const std::string& CSysInfo::GetProgramFolder()
{
    // An empty result is not kept, so it is looked up again on the next call.
    if (programFolder_.empty())
        programFolder_ = ProgramFolder();
    return programFolder_;
}

int CSysInfo::GetBrowserVersion() { return 7; }

int CSysInfo::BrowserGeneration(int major, int minor)
{
    if (major == 4)
        return minor == 70 ? 1 : minor == 71 ? 2 : minor == 72 ? 3 : 0;
    if (major == 5)
        return minor == 0 ? 4 : minor == 50 ? 5 : 0;
    if (major == 6)
        return 6;
    return major >= 7 ? 7 : 0;
}

} // namespace kv
