/*
 * Builds the external commands that set or clear the desktop wallpaper on several desktops and
 * runs them through a ProcessRunner. DesktopFromXdg maps an XDG desktop name to a DesktopKind, and
 * WallpaperCommands builds gsettings or plasmashell dbus-send commands from the kind alone. Xfce
 * needs its current property list, so DesktopWallpaper::SetWallpaper first queries xfconf-query
 * and passes that list to XfceWallpaperCommands. Each value goes in as a separate argument, with
 * GVariant, URI or script quoting applied where the receiving tool parses the text.
 */
#include "platform/shellops/Wallpaper.h"

#include <cstdio>

#include "platform/text/Text.h"

namespace kv {

bool RecordingWallpaperBackend::SetWallpaper(const std::string& path, WallpaperStyle style)
{
    calls.push_back(Call{path, style});
    return result;
}

DesktopKind DesktopFromXdg(std::string_view xdg)
{
    struct Name { const char* name; DesktopKind kind; };
    static constexpr Name kNames[] = {
        {"gnome", DesktopKind::Gnome},       {"unity", DesktopKind::Gnome},   {"budgie", DesktopKind::Gnome},
        {"pantheon", DesktopKind::Gnome},    {"x-cinnamon", DesktopKind::Cinnamon},
        {"cinnamon", DesktopKind::Cinnamon}, {"mate", DesktopKind::Mate},     {"xfce", DesktopKind::Xfce},
        {"kde", DesktopKind::Kde},
    };
    // The value is a colon-separated list checked from left to right and the first known part
    // wins, so "ubuntu:GNOME" gives Gnome.
    while (!xdg.empty()) {
        const size_t colon = xdg.find(':');
        const std::string part = ToLowerAscii(xdg.substr(0, colon));
        for (const Name& n : kNames)
            if (part == n.name)
                return n.kind;
        if (colon == std::string_view::npos)
            break;
        xdg.remove_prefix(colon + 1);
    }
    return DesktopKind::None;
}

std::string FileUri(std::string_view path)
{
    std::string out = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            // Holds three characters plus the terminating NUL.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string GVariantString(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        // Backslash and single quote are escaped so that the text stays inside one GVariant
        // string, e.g. it's becomes 'it\'s'.
        if (c == '\\' || c == '\'')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

namespace {

// A JavaScript string literal for plasmashell's script: only printable ASCII
// stays as it is (the URI is percent-encoded anyway).
std::string ScriptString(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '\'' || c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

ProcessCommand GSettingsSet(const char* schema, const char* key, const std::string& value)
{
    return ProcessCommand{"gsettings", {"set", schema, key, value}};
}

std::vector<ProcessCommand> GnomeCommands(const char* schema, bool darkUri, const std::string& path,
                                          WallpaperStyle style)
{
    // Clearing sets an empty URI and the "none" option; otherwise the file URI is used, with
    // "wallpaper" for tiled and "centered" for any other style.
    const std::string uri = style == WallpaperStyle::Clear ? std::string() : FileUri(path);
    const char* options = style == WallpaperStyle::Clear ? "none" : style == WallpaperStyle::Tiled ? "wallpaper" : "centered";
    std::vector<ProcessCommand> out{GSettingsSet(schema, "picture-options", GVariantString(options)),
                                    GSettingsSet(schema, "picture-uri", GVariantString(uri))};
    // Only the GNOME schema gets picture-uri-dark; Cinnamon passes false.
    if (darkUri)
        out.push_back(GSettingsSet(schema, "picture-uri-dark", GVariantString(uri)));
    return out;
}

std::vector<ProcessCommand> KdeCommands(const std::string& path, WallpaperStyle style)
{
    // FillMode: 6 centred ("pad"), 3 tiled. Clearing switches the desktops
    // to the plain colour plug-in.
    std::string script = "var all = desktops();\nfor (var i = 0; i < all.length; i++) {\n  var d = all[i];\n";
    if (style == WallpaperStyle::Clear) {
        script += "  d.wallpaperPlugin = \"org.kde.color\";\n";
    } else {
        script += "  d.wallpaperPlugin = \"org.kde.image\";\n"
                  "  d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");\n"
                  "  d.writeConfig(\"Image\", " + ScriptString(FileUri(path)) + ");\n"
                  "  d.writeConfig(\"FillMode\", " + std::string(style == WallpaperStyle::Tiled ? "3" : "6") + ");\n";
    }
    script += "}\n";
    // The whole script travels as one "string:" argument to plasmashell's evaluateScript.
    return {ProcessCommand{"dbus-send",
                           {"--session", "--dest=org.kde.plasmashell", "--type=method_call", "--print-reply",
                            "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", "string:" + script}}};
}

} // namespace

std::vector<ProcessCommand> WallpaperCommands(DesktopKind desktop, const std::string& path, WallpaperStyle style)
{
    switch (desktop) {
    case DesktopKind::Gnome:
        return GnomeCommands("org.gnome.desktop.background", true, path, style);
    case DesktopKind::Cinnamon:
        return GnomeCommands("org.cinnamon.desktop.background", false, path, style);
    case DesktopKind::Mate: {
        // MATE takes a plain path in picture-filename, not a URI.
        const char* options = style == WallpaperStyle::Clear ? "none" : style == WallpaperStyle::Tiled ? "wallpaper" : "centered";
        return {GSettingsSet("org.mate.background", "picture-options", GVariantString(options)),
                GSettingsSet("org.mate.background", "picture-filename",
                             GVariantString(style == WallpaperStyle::Clear ? std::string() : path))};
    }
    case DesktopKind::Kde:
        return KdeCommands(path, style);
    case DesktopKind::Xfce:
    // Xfce needs its property list first, so its commands come from XfceWallpaperCommands instead;
    // both cases give no commands here.
    case DesktopKind::None:
        break;
    }
    return {};
}

std::vector<ProcessCommand> XfceWallpaperCommands(const std::string& xfconfList, const std::string& path,
                                                  WallpaperStyle style)
{
    auto endsWith = [](const std::string& s, std::string_view tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Values for Xfce's image-style are 0 for none, 2 for tiled and 1 for centered.
    const std::string styleValue = style == WallpaperStyle::Clear ? "0" : style == WallpaperStyle::Tiled ? "2" : "1";
    std::vector<ProcessCommand> out;
    size_t start = 0;
    while (start < xfconfList.size()) {
        size_t end = xfconfList.find('\n', start);
        if (end == std::string::npos)
            end = xfconfList.size();
        std::string property = xfconfList.substr(start, end - start);
        // Moves past the newline; a last line without one ends the loop at the list's size.
        start = end + 1;
        while (!property.empty() && (property.back() == '\r' || property.back() == ' '))
            property.pop_back();
        // Only properties of the backdrop tree are touched.
        if (property.rfind("/backdrop/", 0) != 0)
            continue;
        // For example, ".../workspace0/image-style" gets the style and ".../workspace0/last-image"
        // gets the path; clearing sets only the styles.
        if (endsWith(property, "/image-style")) {
            out.push_back({"xfconf-query", {"-c", "xfce4-desktop", "-p", property, "-s", styleValue}});
        } else if (endsWith(property, "/last-image") && style != WallpaperStyle::Clear) {
            out.push_back({"xfconf-query", {"-c", "xfce4-desktop", "-p", property, "-s", path}});
        }
    }
    return out;
}

DesktopWallpaper::DesktopWallpaper(std::shared_ptr<ProcessRunner> runner, DesktopKind desktop)
    : runner_(std::move(runner)), desktop_(desktop)
{
}

bool DesktopWallpaper::SetWallpaper(const std::string& path, WallpaperStyle style)
{
    if (!runner_ || desktop_ == DesktopKind::None)
        return false;
    // A wallpaper file is always absolute; anything else is not ours.
    if (style != WallpaperStyle::Clear && (path.empty() || path.front() != '/'))
        return false;
    std::vector<ProcessCommand> commands;
    if (desktop_ == DesktopKind::Xfce) {
        std::string list;
        // Lists every xfce4-desktop property, one per line, for XfceWallpaperCommands to filter.
        if (!runner_->Run("xfconf-query", {"-c", "xfce4-desktop", "-l"}, &list))
            return false;
        commands = XfceWallpaperCommands(list, path, style);
    } else {
        commands = WallpaperCommands(desktop_, path, style);
    }
    if (commands.empty())
        return false;
    bool ok = true;
    // Every command runs even after one has failed, and the result is decided only at the end.
    for (size_t i = 0; i < commands.size(); ++i) {
        const bool ran = runner_->Run(commands[i].program, commands[i].args, nullptr);
        // GNOME's picture-uri-dark only exists from GNOME 42 on.
        const bool optional = desktop_ == DesktopKind::Gnome && commands[i].args.size() > 2 &&
                              commands[i].args[2] == "picture-uri-dark";
        // A failure of picture-uri-dark alone still returns true; args[2] is the key in "set
        // schema key value".
        if (!ran && !optional)
            ok = false;
    }
    return ok;
}

std::string WallpaperBitmapPath(const std::string& folder)
{
    if (folder.empty() || folder.size() > kMaxWallpaperFolder)
        return {};
    // A "/" is added only when missing, so "/tmp" and "/tmp/" both give "/tmp/KVP Wallpaper.bmp";
    // an empty folder or one longer than kMaxWallpaperFolder gives "".
    return folder + (folder.back() == '/' ? "" : "/") + "KVP Wallpaper.bmp";
}

} // namespace kv
