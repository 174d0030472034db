/*
 * Tests the desktop launching and wallpaper helpers against a recording process runner, so each
 * expected program and argument vector can be compared exactly without starting anything. Hostile
 * file names go through open, edit and the real Qt runner, and each name must reach the child as
 * one untouched argument. The wallpaper tests cover desktop detection from XDG_CURRENT_DESKTOP,
 * URI and GVariant quoting, the per-desktop command lists, and how DesktopWallpaper turns runner
 * failures into a false result. The last tests touch the real system lookup and the process-wide
 * replaceable launcher and wallpaper instances, which are reset to their defaults at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "platform/shellops/ShellLauncher.h"
#include "platform/shellops/Wallpaper.h"
#include "platform/shellops/qt/DesktopShell.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

// Records every program it is asked to start; answers Run from a table.
class FakeRunner : public ProcessRunner {
public:
    // Logs every attempt, refused or not, so a test can see a failed xdg-open followed by its
    // fallback; only programs listed in refused report failure.
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override
    {
        started.push_back(ProcessCommand{program, args});
        return refused.count(program) == 0;
    }
    // Fails when the program itself is in failing, or when "program arg" matches exactly for any
    // one argument; otherwise fills output from outputs, with an empty string for a program that
    // has none, and leaves a null output pointer alone.
    bool Run(const std::string& program, const std::vector<std::string>& args, std::string* output) override
    {
        ran.push_back(ProcessCommand{program, args});
        if (failing.count(program) != 0)
            return false;
        // The match is on the exact string, so "gsettings picture-uri" fails only the call whose
        // argument is picture-uri, not the one with picture-uri-dark.
        for (const std::string& a : args)
            if (failing.count(program + " " + a) != 0)
                return false;
        if (output != nullptr) {
            const auto it = outputs.find(program);
            *output = it == outputs.end() ? std::string() : it->second;
        }
        return true;
    }
    // Calls in the order made through StartDetached and Run; tests compare them against whole
    // expected command lists.
    std::vector<ProcessCommand> started;
    std::vector<ProcessCommand> ran;
    // Keyed by program name only, so every call to that program gets the same text.
    std::map<std::string, std::string> outputs;
    std::set<std::string> refused;  // programs that do not start
    std::set<std::string> failing;  // "program" or "program anyArg" that exit non-zero
};

// File names a crawled site can give a picture.
const char* const kHostileNames[] = {
    "/pics/a b.jpg", "/pics/say \"hi\".jpg", "/pics/$(rm -rf ~).jpg", "/pics/x; reboot.jpg",
    "/pics/`id`.jpg", "/pics/it's.jpg", "/pics/-n.jpg", "/pics/%f.jpg",
};

// Only .jpg and .JPG map to image/jpeg, and only editor.desktop has an Exec line; any other input
// yields an empty string, which the launcher treats as not found. When asked is given, each
// extension queried is appended so a test can check the launcher asks exactly once.
DesktopLookup FakeLookup(std::vector<std::string>* asked = nullptr)
{
    DesktopLookup lookup;
    lookup.mimeForExtension = [asked](const std::string& ext) -> std::string {
        if (asked)
            asked->push_back(ext);
        return ext == ".jpg" || ext == ".JPG" ? "image/jpeg" : "";
    };
    lookup.desktopEntryExec = [](const std::string& id) -> std::string {
        // A quoted program path containing a space, a field code, and an option after the field
        // code that the launcher is expected to drop.
        return id == "editor.desktop" ? "\"/opt/Pic Editor/bin/edit\" --new %U --ignored" : "";
    };
    return lookup;
}

TEST(ShellLauncher, ExtensionFromTheLastDot)
{
    // The extension runs from the last dot to the end even past a slash, so "/pics.d/noext" yields
    // ".d/noext"; a path with no dot comes back whole, and a trailing dot gives ".".
    struct Case { const char* path; const char* ext; } cases[] = {
        {"/pics/a.jpg", ".jpg"}, {"/pics/a.b.JPG", ".JPG"}, {"/pics/noext", "/pics/noext"},
        {"/pics.d/noext", ".d/noext"}, {"/pics/a.", "."}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShellFileExtension(c.path), c.ext) << c.path;
}

TEST(ShellLauncher, OpenHandsTheFileToXdgOpenAsOneArgument)
{
    // Each name, including those with quotes, $(...), backticks and semicolons, must arrive as the
    // single argument to xdg-open with no quoting added.
    for (const char* name : kHostileNames) {
        auto runner = std::make_shared<FakeRunner>();
        DesktopShellLauncher launcher(runner, FakeLookup());
        EXPECT_TRUE(launcher.OpenFile(name, ShellVerb::Open)) << name;
        ASSERT_EQ(runner->started.size(), 1u) << name;
        EXPECT_EQ(runner->started[0], (ProcessCommand{"xdg-open", {name}})) << name;
    }
    // A name that could be read as an option or an address is made a path.
    auto runner = std::make_shared<FakeRunner>();
    DesktopShellLauncher launcher(runner, FakeLookup());
    // Relative names get a "./" prefix; absolute hostile names above such as "/pics/-n.jpg" are
    // passed unchanged.
    launcher.OpenFile("-rf.jpg", ShellVerb::Open);
    launcher.OpenFile("http:evil.jpg", ShellVerb::Open);
    ASSERT_EQ(runner->started.size(), 2u);
    EXPECT_EQ(runner->started[0].args, std::vector<std::string>{"./-rf.jpg"});
    EXPECT_EQ(runner->started[1].args, std::vector<std::string>{"./http:evil.jpg"});
}

TEST(ShellLauncher, EditStartsTheTypesDefaultEntryWithoutAShell)
{
    for (const char* name : kHostileNames) {
        auto runner = std::make_shared<FakeRunner>();
        // The trailing newline in the xdg-mime answer has to be trimmed before the desktop id is
        // looked up, or editor.desktop would not match.
        runner->outputs["xdg-mime"] = "editor.desktop\n";
        std::vector<std::string> asked;
        DesktopShellLauncher launcher(runner, FakeLookup(&asked));
        EXPECT_TRUE(launcher.OpenFile(name, ShellVerb::Edit)) << name;
        // The lookup is asked once, with just the extension, not with the whole path.
        EXPECT_EQ(asked, std::vector<std::string>{".jpg"}) << name;
        ASSERT_EQ(runner->ran.size(), 1u);
        // The MIME type comes from the extension, then xdg-mime is run and waited on to read the
        // default desktop entry for that type.
        EXPECT_EQ(runner->ran[0], (ProcessCommand{"xdg-mime", {"query", "default", "image/jpeg"}}));
        // The Exec line cut at its first field code, then the file.
        ASSERT_EQ(runner->started.size(), 1u) << name;
        // Worked: Exec "\"/opt/Pic Editor/bin/edit\" --new %U --ignored" splits into the quoted
        // program, kept whole despite its space, then "--new", then the file in place of %U;
        // "--ignored" after the field code is dropped.
        EXPECT_EQ(runner->started[0], (ProcessCommand{"/opt/Pic Editor/bin/edit", {"--new", name}})) << name;
    }
}

TEST(ShellLauncher, OpenFallsBackToTheDefaultEntryWhenXdgOpenIsMissing)
{
    auto runner = std::make_shared<FakeRunner>();
    // xdg-open fails to start, so OpenFile falls back to the same default-entry route Edit uses;
    // both attempts are recorded, the fallback second.
    runner->refused.insert("xdg-open");
    runner->outputs["xdg-mime"] = "editor.desktop";
    DesktopShellLauncher launcher(runner, FakeLookup());
    // An absolute path whose file name starts with "-" is not prefixed.
    EXPECT_TRUE(launcher.OpenFile("/pics/-x.jpg", ShellVerb::Open));
    ASSERT_EQ(runner->started.size(), 2u);
    EXPECT_EQ(runner->started[1], (ProcessCommand{"/opt/Pic Editor/bin/edit", {"--new", "/pics/-x.jpg"}}));
}

TEST(ShellLauncher, FailuresStartNothing)
{
    // Each case breaks one link in the edit chain: the extension lookup, the xdg-mime answer or
    // exit status, the shape of the desktop id, the Exec lookup, or the path itself.
    struct Case { const char* name; const char* path; const char* xdgMime; bool mimeFails; } cases[] = {
        {"unknown type", "/pics/a.xyz", "editor.desktop", false},
        {"no extension", "/pics/noext", "editor.desktop", false},
        {"no default", "/pics/a.jpg", "", false},
        {"query fails", "/pics/a.jpg", "editor.desktop", true},
        {"entry is a path", "/pics/a.jpg", "../../tmp/evil.desktop", false},
        {"entry not installed", "/pics/a.jpg", "other.desktop", false},
        {"empty path", "", "editor.desktop", false},
    };
    for (const Case& c : cases) {
        auto runner = std::make_shared<FakeRunner>();
        // outputs holds the raw xdg-mime answer; an empty answer means no default application.
        runner->outputs["xdg-mime"] = c.xdgMime;
        if (c.mimeFails)
            runner->failing.insert("xdg-mime");
        DesktopShellLauncher launcher(runner, FakeLookup());
        // Failure must be reported before anything is detached, so started stays empty in every
        // case.
        EXPECT_FALSE(launcher.OpenFile(c.path, ShellVerb::Edit)) << c.name;
        EXPECT_TRUE(runner->started.empty()) << c.name;
    }
}

TEST(Wallpaper, DesktopFromXdgCurrentDesktop)
{
    // XDG_CURRENT_DESKTOP may hold several names joined by colons; a recognised name anywhere in
    // the list is matched, and "Hyprland:kde" shows letter case is ignored. Unrecognised names
    // such as sway, and an empty value, give None.
    struct Case { const char* xdg; DesktopKind kind; } cases[] = {
        {"GNOME", DesktopKind::Gnome}, {"ubuntu:GNOME", DesktopKind::Gnome}, {"Budgie:GNOME", DesktopKind::Gnome},
        {"X-Cinnamon", DesktopKind::Cinnamon}, {"MATE", DesktopKind::Mate}, {"XFCE", DesktopKind::Xfce},
        {"KDE", DesktopKind::Kde}, {"sway", DesktopKind::None}, {"", DesktopKind::None},
        {"Hyprland:kde", DesktopKind::Kde},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopFromXdg(c.xdg), c.kind) << c.xdg;
}

TEST(Wallpaper, QuotingOfUrisAndLiterals)
{
    // Slashes stay literal while the space becomes %20.
    EXPECT_EQ(FileUri("/home/u/.local/share/Kestrovane/KVP Wallpaper.bmp"),
              "file:///home/u/.local/share/Kestrovane/KVP%20Wallpaper.bmp");
    // Apostrophe, dollar, semicolon, double quote and backslash are percent-escaped, and each
    // non-ASCII byte gets its own %XX.
    EXPECT_EQ(FileUri("/a/'$;\"\\\xC3\xA9"), "file:///a/%27%24%3B%22%5C%C3%A9");
    // The text is wrapped in single quotes, with embedded apostrophes and backslashes each escaped
    // by a backslash.
    EXPECT_EQ(GVariantString("it's a\\b"), "'it\\'s a\\\\b'");
}

TEST(Wallpaper, CommandsForEachDesktop)
{
    const std::string path = "/home/u/data/KVP Wallpaper.bmp";
    // gsettings values are GVariant literals, so the percent-encoded URI is also wrapped in single
    // quotes.
    const std::string uri = "'file:///home/u/data/KVP%20Wallpaper.bmp'";
    using C = ProcessCommand;
    using V = std::vector<C>;
    const char* gnome = "org.gnome.desktop.background";
    // GNOME gets three keys: options first, then the light and dark picture URIs, both set to the
    // same value.
    EXPECT_EQ(WallpaperCommands(DesktopKind::Gnome, path, WallpaperStyle::Centered),
              (V{C{"gsettings", {"set", gnome, "picture-options", "'centered'"}},
                 C{"gsettings", {"set", gnome, "picture-uri", uri}},
                 C{"gsettings", {"set", gnome, "picture-uri-dark", uri}}}));
    EXPECT_EQ(WallpaperCommands(DesktopKind::Gnome, path, WallpaperStyle::Tiled)[0].args[3], "'wallpaper'");
    // Clearing sets the option to 'none' and both URIs to an empty GVariant string rather than
    // skipping them.
    EXPECT_EQ(WallpaperCommands(DesktopKind::Gnome, path, WallpaperStyle::Clear),
              (V{C{"gsettings", {"set", gnome, "picture-options", "'none'"}},
                 C{"gsettings", {"set", gnome, "picture-uri", "''"}},
                 C{"gsettings", {"set", gnome, "picture-uri-dark", "''"}}}));
    const char* cinnamon = "org.cinnamon.desktop.background";
    // Cinnamon has no dark key here, so only two commands.
    EXPECT_EQ(WallpaperCommands(DesktopKind::Cinnamon, path, WallpaperStyle::Tiled),
              (V{C{"gsettings", {"set", cinnamon, "picture-options", "'wallpaper'"}},
                 C{"gsettings", {"set", cinnamon, "picture-uri", uri}}}));
    // MATE takes a plain file name, not a URI, so the path is GVariant-quoted as is and its
    // apostrophe is backslash-escaped.
    EXPECT_EQ(WallpaperCommands(DesktopKind::Mate, "/d/it's.bmp", WallpaperStyle::Centered),
              (V{C{"gsettings", {"set", "org.mate.background", "picture-options", "'centered'"}},
                 C{"gsettings", {"set", "org.mate.background", "picture-filename", "'/d/it\\'s.bmp'"}}}));

    // KDE is driven by one dbus-send call whose last argument is a script for the Plasma shell.
    const V kde = WallpaperCommands(DesktopKind::Kde, "/d/a\"b'.bmp", WallpaperStyle::Tiled);
    ASSERT_EQ(kde.size(), 1u);
    EXPECT_EQ(kde[0].program, "dbus-send");
    ASSERT_EQ(kde[0].args.size(), 7u);
    EXPECT_EQ(kde[0].args[4], "/PlasmaShell");
    EXPECT_EQ(kde[0].args[5], "org.kde.PlasmaShell.evaluateScript");
    const std::string& script = kde[0].args[6];
    // The path goes in as a percent-encoded URI, so its double quote and apostrophe cannot end the
    // script's string literal.
    EXPECT_NE(script.find("d.writeConfig(\"Image\", \"file:///d/a%22b%27.bmp\")"), std::string::npos) << script;
    // Tiled and Centered map to different FillMode numbers in the script; Clear writes a colour
    // setting instead of an image.
    EXPECT_NE(script.find("\"FillMode\", 3"), std::string::npos);
    EXPECT_NE(WallpaperCommands(DesktopKind::Kde, path, WallpaperStyle::Centered)[0].args[6].find("\"FillMode\", 6"),
              std::string::npos);
    EXPECT_NE(WallpaperCommands(DesktopKind::Kde, path, WallpaperStyle::Clear)[0].args[6].find("org.kde.color"),
              std::string::npos);
    // An unknown desktop produces no commands, which DesktopWallpaper reports as failure.
    EXPECT_TRUE(WallpaperCommands(DesktopKind::None, path, WallpaperStyle::Centered).empty());
}

TEST(Wallpaper, XfceSetsEveryBackdropItLists)
{
    // The list mixes image keys, an image-style key, a color-style key, an unrelated key and a
    // CRLF-ended line.
    const std::string list = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                             "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\n"
                             "/backdrop/screen0/monitorHDMI-1/workspace0/color-style\n"
                             "/desktop-icons/style\n"
                             "/backdrop/screen0/monitoreDP-1/workspace0/last-image\r\n";
    auto runner = std::make_shared<FakeRunner>();
    runner->outputs["xfconf-query"] = list;
    DesktopWallpaper backend(runner, DesktopKind::Xfce);
    EXPECT_TRUE(backend.SetWallpaper("/d/KVP Wallpaper.bmp", WallpaperStyle::Tiled));
    using C = ProcessCommand;
    // After the -l query, each listed last-image key gets the path and each image-style key gets
    // the style number, 2 for Tiled; color-style and /desktop-icons/style are left alone. The
    // eDP-1 key is used without its trailing \r, and since only HDMI-1 lists an image-style, eDP-1
    // gets just the image.
    EXPECT_EQ(runner->ran,
              (std::vector<C>{
                  C{"xfconf-query", {"-c", "xfce4-desktop", "-l"}},
                  C{"xfconf-query", {"-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "-s", "/d/KVP Wallpaper.bmp"}},
                  C{"xfconf-query", {"-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "-s", "2"}},
                  C{"xfconf-query", {"-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitoreDP-1/workspace0/last-image", "-s", "/d/KVP Wallpaper.bmp"}},
              }));
    // Clearing with an empty path yields only the image-style write, with value 0; no last-image
    // key is written.
    const auto clear = XfceWallpaperCommands(list, "", WallpaperStyle::Clear);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0].args.back(), "0");
}

TEST(Wallpaper, BackendRunsTheCommandsAndReportsFailure)
{
    auto runner = std::make_shared<FakeRunner>();
    DesktopWallpaper gnome(runner, DesktopKind::Gnome);
    const std::string path = "/d/KVP Wallpaper.bmp";
    EXPECT_TRUE(gnome.SetWallpaper(path, WallpaperStyle::Centered));
    // With nothing failing, the backend runs exactly the commands WallpaperCommands builds, in
    // order.
    EXPECT_EQ(runner->ran, WallpaperCommands(DesktopKind::Gnome, path, WallpaperStyle::Centered));

    // Older GNOME has no dark picture key: that alone is no failure.
    runner->failing.insert("gsettings picture-uri-dark");
    // Only the picture-uri-dark call fails here; the light picture-uri call still succeeds because
    // FakeRunner matches whole arguments.
    EXPECT_TRUE(gnome.SetWallpaper(path, WallpaperStyle::Centered));
    runner->failing.insert("gsettings picture-uri");
    // Once the main picture-uri key fails too, the whole call reports false.
    EXPECT_FALSE(gnome.SetWallpaper(path, WallpaperStyle::Centered));
    runner->failing.clear();

    // Each refusal happens before any command runs: no desktop, a relative path such as "-x.bmp",
    // or an empty path.
    struct Case { const char* name; DesktopKind kind; std::string path; WallpaperStyle style; } refused[] = {
        {"unknown desktop", DesktopKind::None, path, WallpaperStyle::Centered},
        {"relative file", DesktopKind::Gnome, "-x.bmp", WallpaperStyle::Tiled},
        {"no file", DesktopKind::Mate, "", WallpaperStyle::Centered},
    };
    for (const Case& c : refused) {
        // ran is shared by all cases, so it is cleared before each one.
        runner->ran.clear();
        DesktopWallpaper backend(runner, c.kind);
        EXPECT_FALSE(backend.SetWallpaper(c.path, c.style)) << c.name;
        EXPECT_TRUE(runner->ran.empty()) << c.name;
    }
    DesktopWallpaper xfce(runner, DesktopKind::Xfce);
    // With the property list query failing, Xfce has no keys to set and reports false.
    runner->failing.insert("xfconf-query");
    EXPECT_FALSE(xfce.SetWallpaper(path, WallpaperStyle::Centered));
}

TEST(Wallpaper, BitmapPathKeepsTheFolderLimit)
{
    // A trailing slash on the folder is not doubled; without one, a slash is added.
    EXPECT_EQ(WallpaperBitmapPath("/home/u/.local/share/Kestrovane/"), "/home/u/.local/share/Kestrovane/KVP Wallpaper.bmp");
    EXPECT_EQ(WallpaperBitmapPath("/d"), "/d/KVP Wallpaper.bmp");
    // Worked: "/" plus 224 letters plus "/" is 226 characters and is still accepted; one more
    // letter, 227 characters, makes the function return an empty string, as an empty folder does.
    const std::string at226 = "/" + std::string(224, 'a') + "/";
    ASSERT_EQ(at226.size(), 226u);
    EXPECT_EQ(WallpaperBitmapPath(at226), at226 + "KVP Wallpaper.bmp");
    EXPECT_EQ(WallpaperBitmapPath("/" + std::string(225, 'a') + "/"), "");
    EXPECT_EQ(WallpaperBitmapPath(""), "");
}

TEST(Wallpaper, RecordingFakesRemember)
{
    RecordingWallpaperBackend wallpaper;
    // result is what SetWallpaper returns; the call is recorded either way.
    wallpaper.result = false;
    EXPECT_FALSE(wallpaper.SetWallpaper("/d/w.bmp", WallpaperStyle::Tiled));
    ASSERT_EQ(wallpaper.calls.size(), 1u);
    EXPECT_EQ(wallpaper.calls[0].path, "/d/w.bmp");
    EXPECT_EQ(wallpaper.calls[0].style, WallpaperStyle::Tiled);
    RecordingShellLauncher shell;
    // The recording launcher returns true here without setting anything and keeps the verb with
    // each call.
    EXPECT_TRUE(shell.OpenFile("/d/a b.jpg", ShellVerb::Edit));
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].verb, ShellVerb::Edit);
    EXPECT_STREQ(ShellVerbName(ShellVerb::Edit), "edit");
    EXPECT_STREQ(ShellVerbName(ShellVerb::Open), "open");
}

TEST(DesktopShell, RunnerPassesArgumentsUntouched)
{
    // The real Qt-based runner is used, so printf, false and the missing program are real process
    // starts.
    QtProcessRunner runner;
    for (const char* name : kHostileNames) {
        std::string out;
        // printf with "%s" echoes the name byte for byte only if it arrives as one argument with
        // no shell expansion; "%f.jpg" also checks that the name is not taken as the format.
        ASSERT_TRUE(runner.Run("printf", {"%s", name}, &out)) << name;
        EXPECT_EQ(out, name);
    }
    // A non-zero exit and a program that cannot be found both count as failure.
    EXPECT_FALSE(runner.Run("false", {}, nullptr));
    EXPECT_FALSE(runner.Run("kv-no-such-program", {}, nullptr));
    EXPECT_FALSE(runner.StartDetached("kv-no-such-program", {"x"}));
}

TEST(DesktopShell, SystemLookupByExtensionAndDesktopFile)
{
    const DesktopLookup lookup = SystemDesktopLookup();
    EXPECT_EQ(lookup.mimeForExtension(".jpg"), "image/jpeg");
    // ".GIF" resolves like a lower-case extension.
    EXPECT_EQ(lookup.mimeForExtension(".GIF"), "image/gif");
    // A whole path without an extension gets no type, which is what ShellFileExtension hands over
    // for such paths.
    EXPECT_EQ(lookup.mimeForExtension("/pics/noext"), "");
    EXPECT_EQ(lookup.mimeForExtension(".kv-unknown"), "");

    // The test's data folder is one of the applications folders.
    const char* data = std::getenv("XDG_DATA_HOME");
    // The test environment must set XDG_DATA_HOME; the desktop file is written below it so the
    // lookup can find it.
    ASSERT_NE(data, nullptr);
    const std::string folder = std::string(data) + "/applications";
    std::filesystem::create_directories(folder);
    // An action group with its own Exec comes first, so the lookup has to take Exec only from the
    // [Desktop Entry] group.
    ASSERT_TRUE(kvtest::WriteFileBytes(folder + "/kv-test-editor.desktop",
                                       "[Desktop Action New]\nExec=wrong\n[Desktop Entry]\nName=Editor\n"
                                       "Exec=\"/opt/Pic Editor/edit\" --new %F\n"));
    // The Exec value is returned raw, field code included; splitting it is the launcher's job.
    EXPECT_EQ(lookup.desktopEntryExec("kv-test-editor.desktop"), "\"/opt/Pic Editor/edit\" --new %F");
    EXPECT_EQ(lookup.desktopEntryExec("kv-missing.desktop"), "");
    // Ids with a path part, or without the .desktop suffix, return empty even though a matching
    // file exists.
    EXPECT_EQ(lookup.desktopEntryExec("../applications/kv-test-editor.desktop"), "");
    EXPECT_EQ(lookup.desktopEntryExec("kv-test-editor"), "");
}

TEST(DesktopShell, ProgramInstancesCanBeReplaced)
{
    auto launcher = std::make_shared<RecordingShellLauncher>();
    auto wallpaper = std::make_shared<RecordingWallpaperBackend>();
    // The setters swap the process-wide instances that theShellLauncher and theWallpaperBackend
    // hand out.
    SetShellLauncher(launcher);
    SetWallpaperBackend(wallpaper);
    theShellLauncher().OpenFile("/d/a.jpg", ShellVerb::Open);
    theWallpaperBackend().SetWallpaper("/d/w.bmp", WallpaperStyle::Centered);
    EXPECT_EQ(launcher->calls.size(), 1u);
    EXPECT_EQ(wallpaper->calls.size(), 1u);
    // Passing nullptr restores the desktop implementations, which also keeps the fakes from
    // carrying into later tests in this process.
    SetShellLauncher(nullptr);
    SetWallpaperBackend(nullptr);
    EXPECT_NE(dynamic_cast<DesktopShellLauncher*>(&theShellLauncher()), nullptr);
    EXPECT_NE(dynamic_cast<DesktopWallpaper*>(&theWallpaperBackend()), nullptr);
}

} // namespace
} // namespace kv
