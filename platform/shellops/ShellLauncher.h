#pragma once
// Opening and editing a file with the desktop's handlers. Programs are always
// started with an argument vector, never through a shell, so a file name
// holding quotes, "$", ";", blanks or a leading "-" reaches the program as
// one plain argument.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Starts programs. The real one is qt/DesktopShell's; tests record instead.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Starts `program` with `args` and does not wait. True when it started.
    virtual bool StartDetached(const std::string& program, const std::vector<std::string>& args) = 0;
    // Runs `program` with `args` to its end (a few seconds at most) and
    // keeps its standard output. True when it ran and exited with 0.
    virtual bool Run(const std::string& program, const std::vector<std::string>& args, std::string* output) = 0;
};

enum class ShellVerb { Open, Edit };

// "open" or "edit".
const char* ShellVerbName(ShellVerb verb);

// The file's extension as the handler lookup takes it: from the last "." on,
// with the dot; the whole path when it has none.
std::string ShellFileExtension(std::string_view path);

// A path as a program argument: a path not starting with "/" gets "./" in
// front, so that a name like "-rf.jpg" or "http:x.gif" is never read as an
// option or an address.
std::string FileArgument(std::string_view path);

// What the picture windows call to open or edit a file; tests fake it.
class ShellLauncher {
public:
    virtual ~ShellLauncher() = default;
    // Opens `path` with the verb. False when nothing was started; callers
    // stay silent then.
    virtual bool OpenFile(const std::string& path, ShellVerb verb) = 0;
};

// A launcher that remembers its calls instead of starting anything.
class RecordingShellLauncher : public ShellLauncher {
public:
    struct Call {
        std::string path;
        ShellVerb verb;
    };
    bool OpenFile(const std::string& path, ShellVerb verb) override;
    std::vector<Call> calls;
    bool result = true;
};

// What the desktop launcher looks up on the system.
struct DesktopLookup {
    // The MIME type for a file extension as ShellFileExtension gives it
    // ("" when unknown).
    std::function<std::string(const std::string& extension)> mimeForExtension;
    // The Exec= line of the [Desktop Entry] of an installed desktop file by
    // its id ("gimp.desktop"); "" when there is none.
    std::function<std::string(const std::string& desktopId)> desktopEntryExec;
};

// The desktop's handlers:
// 1. "open": xdg-open with the file as its one argument; done when it starts.
//    "edit": the desktop has no such verb, so step 1 finds nothing.
// 2. Otherwise the extension's MIME type, its default desktop entry
//    (xdg-mime query default <type>), and that entry's Exec line cut at its
//    first field code, plus the file as one more argument, started detached.
//    Any failure ends silently (false).
class DesktopShellLauncher : public ShellLauncher {
public:
    DesktopShellLauncher(std::shared_ptr<ProcessRunner> runner, DesktopLookup lookup);
    bool OpenFile(const std::string& path, ShellVerb verb) override;
    // Step 2 alone: the default desktop entry's Exec line for `mime`.
    std::string DefaultHandlerExec(const std::string& mime);

private:
    std::shared_ptr<ProcessRunner> runner_;
    DesktopLookup lookup_;
};

} // namespace kv
