#pragma once
// Installs the opener that hands addresses to the desktop's browser.
namespace kv {
void InstallDesktopUrlOpener();
}
