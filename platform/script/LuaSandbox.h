#pragma once
// A confined Lua 5.1 state for scripts that come with a project file, which
// may have been written by someone else.
//
//   - The standard libraries less what reaches outside the process or can
//     undo the confinement: no io, package, require, dofile, loadfile or
//     debug (nor newproxy, whose finalizers would run where the hook cannot
//     reach); os holds only time, date, clock and difftime. load and
//     loadstring stay but refuse precompiled (binary) chunks, which Lua 5.1
//     runs without any check. string.find, match, gmatch and gsub match
//     without recursion and within the budget (LuaControl.h).
//   - Every allocation counts against a memory cap; past it Lua raises "not
//     enough memory".
//   - A count hook ends the script when its time budget runs out or when the
//     owner asks it to stop; once tripped it fires on every instruction, so a
//     script that catches the error with pcall cannot go on.
//
// Registered functions are called back with their arguments checked
// strictly: a string argument must be a Lua string and a number a Lua number,
// with no conversion. The Lua library is C and reports errors with longjmp:
// every call into Lua that can fail runs in protected mode, and no C++ object
// ever lives in a frame that an error unwinds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;

namespace kv {
namespace script {
struct Control;
}

struct ScriptLimits {
    size_t memoryBytes = size_t(128) << 20;
    std::chrono::milliseconds timeBudget{30000};
    // Polled by the hook; true ends the script.
    std::function<bool()> stopRequested;
};

// The arguments of one call of a registered function, already checked
// against its signature.
class ScriptArgs {
public:
    explicit ScriptArgs(lua_State* L) : state_(L) {}
    // Argument i (from 1) that the signature declares a string.
    std::string_view Text(int i) const;
    // Argument i that the signature declares a number, truncated toward
    // zero and held to the range of int32_t (NaN gives 0).
    int32_t Int(int i) const;
    double Number(int i) const;

private:
    lua_State* state_;
};

enum class ScriptStatus {
    Ok,
    NotOpen,       // the state could not be made or set up
    Refused,       // a precompiled chunk
    SyntaxError,
    RuntimeError,  // includes "not enough memory" and a stop by the hook
};

class LuaSandbox {
public:
    // Signature letters: 's' a string, 'n' a number.
    using Callback = std::function<void(const ScriptArgs&)>;

    explicit LuaSandbox(ScriptLimits limits = {});
    ~LuaSandbox();
    LuaSandbox(const LuaSandbox&) = delete;
    LuaSandbox& operator=(const LuaSandbox&) = delete;

    bool IsOpen() const { return state_ != nullptr; }

    // Global table `name` with the given fields (all set to one table).
    bool SetGlobalTable(const char* name,
                        std::initializer_list<std::pair<const char*, std::string_view>> texts,
                        std::initializer_list<std::pair<const char*, double>> numbers);

    // Global function `name` taking arguments of the given signature ("ssn").
    // A wrong type raises "bad argument #i to 'name' (string expected, got
    // number)" in the script; the callback then is not called. A callback
    // that throws ends the call quietly; it returns no values to the script.
    bool RegisterFunction(const char* name, const char* signature, Callback callback);

    // Loads the chunk and calls it in protected mode with no arguments.
    ScriptStatus Run(std::string_view chunk, const char* chunkName = "=script");

    // The message of the last failure ("" when none).
    const std::string& LastError() const { return lastError_; }
    // Bytes the state holds now and at most during its life.
    size_t MemoryInUse() const;
    size_t PeakMemory() const;

    // Whether the hook ended the last run (budget or stop).
    bool WasStopped() const;

    struct Function;

private:
    bool Protected(int (*fn)(lua_State*), void* data);

    std::unique_ptr<script::Control> control_;
    std::vector<std::unique_ptr<Function>> functions_;  // kept at fixed addresses
    std::chrono::milliseconds budget_{0};
    lua_State* state_ = nullptr;
    std::string lastError_;
};

} // namespace kv
