#pragma once
// Opening addresses (and, later, files) with the desktop's handlers: the
// desktop's own opener first (xdg-open or the portal), then the default
// handler's desktop file, started without a shell with the address as one
// argument. Only addresses IsOpenableUrl allows are ever handed on.
#include <QUrl>

#include <functional>
#include <string_view>

#include "platform/shellops/ShellCommand.h"

namespace kv {

// Opens `url` with the desktop's handler for its scheme. False, with nothing
// started, for an address that is not allowed or that no handler took.
bool OpenUrlWithDesktop(std::string_view url, UrlSchemes allowed);

// What hands a checked address to the desktop. Tests install one that records
// instead of starting a browser; an empty function restores the default.
using DesktopUrlLauncher = std::function<bool(const QUrl& url)>;
void SetDesktopUrlLauncher(DesktopUrlLauncher launcher);

} // namespace kv
