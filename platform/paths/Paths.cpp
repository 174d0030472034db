/*
 * Builds the XDG user folders from the environment, falling back to $HOME or /tmp. It takes the
 * executable's folder as program folder only when that folder can be written.
 */
#include "platform/paths/Paths.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/file/CoreFile.h"

namespace kv {

namespace {

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string WithSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

} // namespace

std::string UserConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative XDG value is ignored. Trailing slashes are stripped, but a lone "/"
    // stays: "/home/u/.config//" becomes "/home/u/.config".
    std::string dir = (xdg && *xdg == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string UserDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base = (xdg && *xdg == '/') ? std::string(xdg) : HomeFolder() + "/.local/share";
    const std::string folder = WithSlash(WithSlash(base) + "Kestrovane");
    // The folder is created under its name without the trailing "/".
    CreateDirs(folder.substr(0, folder.size() - 1));
    return folder;
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    // readlink does not terminate the text, so its length n builds the string.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return FolderOf(std::string(buf, static_cast<size_t>(n)));
}

std::string ProgramFolder()
{
    const std::string exe = ExecutableFolder();
    if (!exe.empty() && ::access(exe.c_str(), W_OK) == 0)
        return exe;
    return UserDataFolder();
}

} // namespace kv
