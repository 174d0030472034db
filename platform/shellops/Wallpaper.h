#pragma once
// Setting the desktop wallpaper. There is no one Linux call for it: the
// running desktop (XDG_CURRENT_DESKTOP) decides which settings to change.
// Each desktop's commands are built here as argument vectors and run through
// a ProcessRunner, never through a shell; the file reaches them as a
// percent-encoded file:// URI or inside a quoted, escaped literal.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shellops/ShellLauncher.h"

namespace kv {

enum class WallpaperStyle {
    Centered,
    Tiled,
    Clear,  // no wallpaper picture (the path is not used)
};

// Sets or clears the desktop wallpaper; the picture windows call it, tests
// fake it.
class WallpaperBackend {
public:
    virtual ~WallpaperBackend() = default;
    // False when the desktop could not be told (callers stay silent).
    virtual bool SetWallpaper(const std::string& path, WallpaperStyle style) = 0;
};

// A backend that remembers its calls instead of changing the desktop.
class RecordingWallpaperBackend : public WallpaperBackend {
public:
    struct Call {
        std::string path;
        WallpaperStyle style;
    };
    bool SetWallpaper(const std::string& path, WallpaperStyle style) override;
    std::vector<Call> calls;
    bool result = true;
};

enum class DesktopKind {
    None,      // unknown desktop: the wallpaper is left alone
    Gnome,     // GNOME, Unity, Budgie, Pantheon: org.gnome.desktop.background
    Cinnamon,  // org.cinnamon.desktop.background
    Mate,      // org.mate.background
    Xfce,      // xfconf-query, channel xfce4-desktop
    Kde,       // plasmashell's evaluateScript over D-Bus
};

// The first desktop of a colon-separated XDG_CURRENT_DESKTOP that we know.
DesktopKind DesktopFromXdg(std::string_view xdgCurrentDesktop);

// "file://" and the path with everything but unreserved characters and "/"
// percent-encoded.
std::string FileUri(std::string_view path);
// A GVariant string literal: single quotes, with "\" and "'" escaped.
std::string GVariantString(std::string_view text);

struct ProcessCommand {
    std::string program;
    std::vector<std::string> args;
    bool operator==(const ProcessCommand&) const = default;
};

// The commands that set the wallpaper on a gsettings or D-Bus desktop, in
// order (Gnome, Cinnamon, Mate, Kde). XFCE's depend on its property list:
// XfceWallpaperCommands.
std::vector<ProcessCommand> WallpaperCommands(DesktopKind desktop, const std::string& path, WallpaperStyle style);
// XFCE: for every property of `xfconfList` (the output of
// `xfconf-query -c xfce4-desktop -l`) ending in "/last-image" or
// "/image-style", the command setting it (style 1 centred, 2 tiled, 0 none).
std::vector<ProcessCommand> XfceWallpaperCommands(const std::string& xfconfList, const std::string& path,
                                                  WallpaperStyle style);

// The running desktop's backend: runs the commands above. The first command
// must succeed; GNOME's "picture-uri-dark" may be missing on older versions.
class DesktopWallpaper : public WallpaperBackend {
public:
    DesktopWallpaper(std::shared_ptr<ProcessRunner> runner, DesktopKind desktop);
    bool SetWallpaper(const std::string& path, WallpaperStyle style) override;
    DesktopKind Desktop() const { return desktop_; }

private:
    std::shared_ptr<ProcessRunner> runner_;
    DesktopKind desktop_;
};

// The longest folder path (in bytes) the wallpaper bitmap may be put in.
constexpr size_t kMaxWallpaperFolder = 226;
// `folder` (ending in "/") + "KVP Wallpaper.bmp"; empty when the folder is
// empty or longer than kMaxWallpaperFolder.
std::string WallpaperBitmapPath(const std::string& folder);

} // namespace kv
