#pragma once
// The plain rules of the program's start: the command line, the title of a
// project file for the welcome dialog, the browser test, and the recent-project
// list kept in the settings.
#include <string>
#include <string_view>
#include <vector>

namespace kv {
class SettingsStore;

// The command line after the program's name. A switch is an argument that
// begins with "-", or "/" followed by letters only ("/s", "/S"): on Linux an
// absolute path begins with "/" too, and it is never taken for a switch. The
// file is the first argument that is not a switch. The slide show starts when
// the first switch whose second character is "s" or "S" exists.
struct CommandLineInfo {
    std::string file;
    bool slideShow = false;
};
bool IsCommandLineSwitch(std::string_view arg);
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

// The file's full path with links resolved; empty when the file is missing.
std::string LongPathOf(const std::string& path);

// The name field of a project file's default task record, as the welcome
// dialog lists it (shown as UTF-8, or Windows-1252 when not valid UTF-8).
// Empty when the file cannot be read or is not a project file.
std::string ReadProjectTitle(const std::string& path);
// Where that name lies in a file of the given version (0 to 4); -1 otherwise.
long ProjectTitleOffset(int version);

// What the start does for a generation of the browser engine (0 unknown,
// 1-3 the 4.x versions, 4 for 5.0, 5 for 5.5, 6, 7 later).
struct BrowserCheck {
    bool stop = false;            // string 60050, and the program ends
    bool recommend = false;       // string 60051
    bool clearFirstRun = false;   // write DEFAULT/FIRSTRUN = 0
};
BrowserCheck CheckBrowserGeneration(int generation, bool firstRun);

// The recent-project list ("Recent File List", File1 to File9), newest first.
class RecentFileList {
public:
    explicit RecentFileList(size_t size = 9) : size_(size) {}
    void Load(SettingsStore& store);
    void Save(SettingsStore& store) const;
    // Puts the path first (once).
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    size_t size_;
    std::vector<std::string> entries_;
};

} // namespace kv
