#pragma once
// The folders the program uses on Linux in place of its Windows folders.
#include <string>

namespace kv {

// $XDG_CONFIG_HOME (or ~/.config), without a trailing "/".
std::string UserConfigHome();
// The user's data folder, $XDG_DATA_HOME/Kestrovane/ (or ~/.local/share/...),
// with a trailing "/". It is created when missing. It stands in for the
// program folder when that is not writable, and for the Windows folder.
std::string UserDataFolder();
// The folder of the running executable, with a trailing "/".
std::string ExecutableFolder();
// The program folder: the executable's folder when it is writable, else the
// user's data folder. Always ends in "/".
std::string ProgramFolder();

} // namespace kv
