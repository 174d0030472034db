#pragma once
// The program's shell launcher and wallpaper backend on this desktop, and
// the process runner they use (QProcess, argument vectors only). Tests
// install fakes with the setters; a null pointer restores the real ones.
#include <memory>

#include "platform/shellops/ShellLauncher.h"
#include "platform/shellops/Wallpaper.h"

namespace kv {

// Starts programs with QProcess: detached, or run to completion within a
// few seconds. Never a shell.
class QtProcessRunner : public ProcessRunner {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override;
    bool Run(const std::string& program, const std::vector<std::string>& args, std::string* output) override;
};

// The lookups of the desktop launcher on this system: QMimeDatabase by
// extension, desktop files from the applications folders.
DesktopLookup SystemDesktopLookup();
// The Exec= line of the [Desktop Entry] of the installed desktop file `id`
// ("" when there is none or the id names a path).
std::string DesktopEntryExec(const std::string& id);

// The launcher and the backend the picture windows use (GUI thread).
ShellLauncher& theShellLauncher();
void SetShellLauncher(std::shared_ptr<ShellLauncher> launcher);
// The backend for the desktop named by XDG_CURRENT_DESKTOP when first used.
WallpaperBackend& theWallpaperBackend();
void SetWallpaperBackend(std::shared_ptr<WallpaperBackend> backend);

} // namespace kv
