#pragma once
// What may be handed to the desktop, and how a handler's command becomes an
// argument vector. Nothing here starts anything; qt/DesktopOpen does.
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The schemes an address may have to be opened with the desktop's handler.
// Anything else (file:, a local path, a .desktop file, javascript: ...) could
// start a program or open a local document, so it is never opened.
enum class UrlSchemes {
    Web,        // http and https
    WebAndFtp,  // http, https and ftp
};

// True for "scheme://..." with an allowed scheme (any case), something after
// the "//", and no control characters anywhere.
bool IsOpenableUrl(std::string_view url, UrlSchemes allowed);

// A Windows "open" command of the .htm class, cut where the placeholder "%1"
// first stands in double quotes, else where a bare %1 first stands (the
// placeholder and all after it dropped); a command without one stays whole.
// The caller appends the address as one more argument.
std::string CutOpenCommand(std::string_view command);

// Splits a desktop file's Exec= line into arguments (double quotes group,
// backslash escapes inside them) and drops everything from the first field
// code (%u %U %f %F) on; the other field codes are removed, "%%" is "%".
std::vector<std::string> ExecLineArguments(std::string_view exec);

} // namespace kv
