#pragma once
// Shared by the sandbox and its string-pattern functions (not for other
// callers): where the limits of a confined state live, and the one check
// that ends a script.
#include <chrono>
#include <cstddef>
#include <functional>

struct lua_State;

namespace kv::script {

struct Control {
    size_t used = 0;
    size_t peak = 0;
    size_t limit = 0;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::function<bool()> stopRequested;
    lua_State* mainState = nullptr;
    const char* reason = nullptr;  // set once the script must end
};

// The control of a state made by the sandbox.
Control* ControlOf(lua_State* L);

// nullptr while the script may go on; otherwise the reason it must end (the
// count hook then fails every instruction). Never raises an error itself.
const char* ScriptStopReason(lua_State* L) noexcept;

// Replaces string.find, match, gmatch and gsub with versions that keep
// Lua 5.1's results but match without recursion, give up on patterns of more
// than a set number of open choices ("pattern too complex"), and stop when
// the script's time runs out or the owner asks it to stop. The library's own
// matcher would recurse once per pattern item (a long pattern overflows the
// stack) and can backtrack for hours where no hook can reach it.
void InstallBoundedPatterns(lua_State* L);

} // namespace kv::script
