/*
 * Exercises LuaSandbox through its public calls: strict argument checks for registered functions,
 * the library surface left to scripts, refusal of bytecode, and the limits on time, memory and
 * outside stop requests. Each test judges by the status Run returns and the text of LastError.
 * Most build a fresh sandbox with a 16 MiB cap and a short budget. Probe adds a Report function
 * that collects strings, so a chunk can show what it saw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/LuaSandbox.h"

namespace {

using kv::LuaSandbox;
using kv::ScriptLimits;
using kv::ScriptStatus;

// 16 << 20 is 16 MiB, the cap MemoryIsCapped checks PeakMemory against.
ScriptLimits Short(std::chrono::milliseconds budget = std::chrono::milliseconds(200))
{
    ScriptLimits limits;
    limits.memoryBytes = size_t(16) << 20;
    limits.timeBudget = budget;
    return limits;
}

// Runs a chunk that reports through Report(text).
struct Probe {
    LuaSandbox lua;
    // Report's arguments, in call order.
    std::vector<std::string> reports;
    // Report is registered only after checking that the state opened.
    explicit Probe(ScriptLimits limits = Short()) : lua(std::move(limits))
    {
        EXPECT_TRUE(lua.IsOpen());
        lua.RegisterFunction("Report", "s", [this](const kv::ScriptArgs& a) { reports.emplace_back(a.Text(1)); });
    }
    ScriptStatus Run(const std::string& chunk) { return lua.Run(chunk); }
};

TEST(LuaSandbox, GlobalTableAndStrictArguments)
{
    LuaSandbox lua(Short());
    // The name holds a zero byte, and the test expects all three bytes to reach F.
    ASSERT_TRUE(lua.SetGlobalTable("T", {{"Name", std::string_view("a\0b", 3)}}, {{"Count", 2.5}}));
    std::vector<std::pair<std::string, int>> calls;
    lua.RegisterFunction("F", "sn", [&](const kv::ScriptArgs& a) { calls.emplace_back(a.Text(1), a.Int(2)); });

    // Int turns numbers toward zero and clamps them: 2.5 from the table gives 2, -2.9 gives -2,
    // 1e300 gives 2147483647, and NaN gives 0.
    EXPECT_EQ(lua.Run("F(T.Name, T.Count) F('x', -2.9) F('y', 1e300) F('z', 0/0)"), ScriptStatus::Ok);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (std::pair<std::string, int>{std::string("a\0b", 3), 2}));
    EXPECT_EQ(calls[1].second, -2);
    EXPECT_EQ(calls[2].second, 2147483647);
    EXPECT_EQ(calls[3].second, 0);

    // No conversion either way; the error stops the script at that call.
    const struct {
        const char* chunk;
        const char* message;
    } bad[] = {
        {"F(1, 2) F('after', 1)", "bad argument #1 to 'F' (string expected, got number)"},
        {"F('a', '2') F('after', 1)", "bad argument #2 to 'F' (number expected, got string)"},
        {"F('a') F('after', 1)", "bad argument #2 to 'F' (number expected, got no value)"},
    };
    // calls is cleared for each case. Staying empty shows the error fires before the callback
    // runs, and the call of 'after' is never reached because the error ends the chunk.
    for (const auto& b : bad) {
        calls.clear();
        EXPECT_EQ(lua.Run(b.chunk), ScriptStatus::RuntimeError) << b.chunk;
        EXPECT_NE(lua.LastError().find(b.message), std::string::npos) << lua.LastError();
        EXPECT_TRUE(calls.empty()) << b.chunk;
    }
}

TEST(LuaSandbox, CallbackThatThrowsEndsOnlyThatCall)
{
    LuaSandbox lua(Short());
    int after = 0;
    // The throw does not fail the run: Run still returns Ok and After is still called, so only
    // Boom's own call is cut short.
    lua.RegisterFunction("Boom", "", [](const kv::ScriptArgs&) { throw std::runtime_error("x"); });
    lua.RegisterFunction("After", "", [&](const kv::ScriptArgs&) { ++after; });
    EXPECT_EQ(lua.Run("Boom() After()"), ScriptStatus::Ok);
    EXPECT_EQ(after, 1);
}

TEST(LuaSandbox, NothingReachesOutsideTheProcess)
{
    Probe p;
    // Lists names that must be gone (file, module and debug access) and os functions: those
    // reaching the process are removed, the four time functions are kept.
    EXPECT_EQ(p.Run("for _, name in ipairs({'io', 'package', 'require', 'dofile', 'loadfile', 'debug', 'module'}) do"
                    "  Report(name .. '=' .. type(_G[name])) end"
                    " for _, name in ipairs({'execute', 'remove', 'rename', 'exit', 'getenv', 'tmpname', 'time',"
                    "  'date', 'clock', 'difftime'}) do Report(name .. '=' .. type(os[name])) end"),
              ScriptStatus::Ok);
    EXPECT_EQ(p.reports, (std::vector<std::string>{"io=nil", "package=nil", "require=nil", "dofile=nil",
                                                    "loadfile=nil", "debug=nil", "module=nil", "execute=nil",
                                                    "remove=nil", "rename=nil", "exit=nil", "getenv=nil",
                                                    "tmpname=nil", "time=function", "date=function",
                                                    "clock=function", "difftime=function"}));

    // Each attempt fails as a plain script error.
    for (const char* chunk : {"io.open('/etc/passwd')", "os.execute('true')", "require('os')"}) {
        // Each chunk indexes or calls a removed name, which is nil, hence an "attempt to ..."
        // error.
        EXPECT_EQ(p.Run(chunk), ScriptStatus::RuntimeError) << chunk;
        EXPECT_NE(p.lua.LastError().find("attempt to"), std::string::npos) << p.lua.LastError();
    }
}

TEST(LuaSandbox, PrecompiledChunksAreRefused)
{
    Probe p;
    // string.dump still works, but loadstring gives nil plus the message instead of a function.
    EXPECT_EQ(p.Run("local f, e = loadstring(string.dump(function() return 1 end)) Report(tostring(f) .. ':' .. e)"),
              ScriptStatus::Ok);
    // load is fed the dump in two pieces, the first holding a single byte, so the refusal cannot
    // depend on seeing the whole signature in one piece.
    EXPECT_EQ(p.Run("local parts = {string.dump(function() end):sub(1, 1), string.dump(function() end):sub(2)}"
                    " local i = 0 local f, e = load(function() i = i + 1 return parts[i] end)"
                    " Report(tostring(f) .. ':' .. e)"),
              ScriptStatus::Ok);
    EXPECT_EQ(p.reports, (std::vector<std::string>{"nil:precompiled chunks are not allowed",
                                                    "nil:precompiled chunks are not allowed"}));
    // Source text still loads.
    EXPECT_EQ(p.Run("Report(loadstring('return 1 + 1')() .. '') Report(load(function() end) and 'empty' or 'x')"),
              ScriptStatus::Ok);
    // A reader that returns nothing gives an empty chunk, which still loads as a function.
    EXPECT_EQ(p.reports.back(), "empty");

    // Run itself turns away a chunk starting with Lua's bytecode signature, with its own status
    // Refused rather than RuntimeError.
    EXPECT_EQ(p.lua.Run(std::string("\x1bLua\x51\x00", 6)), ScriptStatus::Refused);
}

TEST(LuaSandbox, RunawayScriptsAreStopped)
{
    // Each chunk must be ended by the 100 ms budget with WasStopped set: plain loops, endless tail
    // calls, loops inside pcall, coroutines and error handlers, and long work inside C functions.
    const char* chunks[] = {
        "while true do end",
        "local function f() return f() end f()",
        "while true do pcall(function() while true do end end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "while true do pcall(string.rep, '', 2^31 - 1) end",
        "local t = {} for i = 1, 1e9 do t[#t % 1000 + 1] = tostring(i) end",
        // An error handler runs with the hook off when the hook raised the error.
        "xpcall(function() while true do end end, function() while true do end end)",
        "while true do xpcall(error, function() while true do end end) end",
        // Loops inside C functions, where the hook never runs.
        "load(os.date)",
        "string.gsub(('x'):rep(1e5), '(y*)', ('%1'):rep(1e6))",
    };
    // A fresh sandbox per chunk keeps each chunk's outcome apart from the one before.
    for (const char* chunk : chunks) {
        LuaSandbox lua(Short(std::chrono::milliseconds(100)));
        EXPECT_EQ(lua.Run(chunk), ScriptStatus::RuntimeError) << chunk;
        EXPECT_TRUE(lua.WasStopped()) << chunk;
        EXPECT_NE(lua.LastError().find("time budget exceeded"), std::string::npos) << chunk << ": " << lua.LastError();
    }
}

TEST(LuaSandbox, MemoryIsCapped)
{
    // Covers several ways to allocate: one huge rep, repeated doubling, a growing array, and
    // tables with the collector stopped. Each must fail with "not enough memory" while PeakMemory
    // stays within the 16 MiB cap.
    const char* chunks[] = {
        "local s = string.rep('x', 2^30)",
        "local s = ('x'):rep(1e8)",
        "local s = 'x' while true do s = s .. s end",
        "local t = {} for i = 1, 1e9 do t[i] = i end",
        "collectgarbage('stop') local t = {} while true do t[#t + 1] = {} end",
    };
    for (const char* chunk : chunks) {
        // The five-second budget lets the memory limit be reached before the time limit.
        LuaSandbox lua(Short(std::chrono::milliseconds(5000)));
        EXPECT_EQ(lua.Run(chunk), ScriptStatus::RuntimeError) << chunk;
        EXPECT_NE(lua.LastError().find("not enough memory"), std::string::npos) << chunk << ": " << lua.LastError();
        EXPECT_LE(lua.PeakMemory(), size_t(16) << 20) << chunk;
    }
}

TEST(LuaSandbox, StopRequestEndsTheScript)
{
    // Atomic because the stopper thread sets it while the script runs on this one.
    std::atomic<bool> stop{false};
    // An hour's budget, so only the stop request, true after about 50 ms, can end the loop.
    ScriptLimits limits = Short(std::chrono::hours(1));
    limits.stopRequested = [&] { return stop.load(); };
    LuaSandbox lua(std::move(limits));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    EXPECT_EQ(lua.Run("while true do end"), ScriptStatus::RuntimeError);
    stopper.join();
    EXPECT_NE(lua.LastError().find("the run is stopping"), std::string::npos) << lua.LastError();
}

TEST(LuaSandbox, StopIsSeenAtTheNextCallOfARegisteredFunction)
{
    // A registered function may run long (a page's analysis) while the
    // script between calls runs too few instructions for the hook.
    bool stop = false;
    // A plain bool is enough here: it is set inside Work and read by the sandbox on the same
    // thread.
    ScriptLimits limits = Short(std::chrono::hours(1));
    limits.stopRequested = [&] { return stop; };
    LuaSandbox lua(std::move(limits));
    int calls = 0;
    lua.RegisterFunction("Work", "", [&](const kv::ScriptArgs&) {
        ++calls;
        stop = true;
    });
    // Work sets stop on its first call; the second call is refused before the callback runs, so
    // calls stays at 1.
    EXPECT_EQ(lua.Run("for i = 1, 100 do Work() end"), ScriptStatus::RuntimeError);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(lua.LastError().find("the run is stopping"), std::string::npos) << lua.LastError();

    // So are the library functions whose time grows with their data.
    for (const char* loop : {"table.insert(t, 1, i)", "table.sort(t)", "s = s:upper()", "s = os.date(s)"}) {
        stop = false;
        calls = 0;
        // Work sets stop first, then the loop calls a library function whose work grows with its
        // data; the run must end at that call, with calls still 1.
        const std::string chunk =
            std::string("local t, s = {}, 'x' Work() for i = 1, 100 do ") + loop + " end";
        EXPECT_EQ(lua.Run(chunk), ScriptStatus::RuntimeError) << loop;
        EXPECT_EQ(calls, 1) << loop;
    }
    // Their argument errors still name them.
    stop = false;
    // stop is cleared, so this error comes from insert's own argument check.
    EXPECT_EQ(lua.Run("table.insert(1, 2)"), ScriptStatus::RuntimeError);
    EXPECT_NE(lua.LastError().find("bad argument #1 to 'insert'"), std::string::npos) << lua.LastError();
}

TEST(LuaSandbox, ErrorsAndFinalizers)
{
    LuaSandbox lua(Short());
    // A parse error gives SyntaxError, kept apart from RuntimeError.
    EXPECT_EQ(lua.Run("x = = 1"), ScriptStatus::SyntaxError);
    EXPECT_EQ(lua.Run("error({})"), ScriptStatus::RuntimeError);
    // An error object that is not a string is reported with this fixed text.
    EXPECT_EQ(lua.LastError(), "(error object is not a string)");
    // xpcall's handler sees the error and gives the second result.
    std::vector<std::string> seen;
    lua.RegisterFunction("Report", "s", [&](const kv::ScriptArgs& a) { seen.emplace_back(a.Text(1)); });
    // Three xpcall cases: a handler whose result becomes the second value; a number as handler,
    // giving "error in error handling"; and a successful call whose results pass through
    // unchanged.
    EXPECT_EQ(lua.Run("Report(select(2, xpcall(function() error('e', 0) end, function(m) return 'handled ' .. m end)))"
                      " Report(tostring(select(2, xpcall(function() error('e', 0) end, 42))))"
                      " local ok, a, b = xpcall(function() return 'r1', 'r2' end, print) Report(a .. b)"),
              ScriptStatus::Ok);
    EXPECT_EQ(seen, (std::vector<std::string>{"handled e", "error in error handling", "r1r2"}));
    // Finalizers run where the hook cannot stop them: a script cannot make
    // an object that has one.
    EXPECT_EQ(lua.Run("local p = newproxy(true) getmetatable(p).__gc = function() while true do end end"),
              ScriptStatus::RuntimeError);
    // In Lua 5.1 __gc on a table's metatable has no effect, so this run ends Ok even after a full
    // collection.
    EXPECT_EQ(lua.Run("setmetatable({}, {__gc = function() while true do end end}) collectgarbage()"),
              ScriptStatus::Ok);
}

TEST(LuaSandbox, TooSmallACapFailsCleanly)
{
    ScriptLimits limits = Short();
    // 1024 bytes is too little for the state to open, and each later call then reports failure
    // instead of running.
    limits.memoryBytes = 1024;
    LuaSandbox lua(std::move(limits));
    EXPECT_FALSE(lua.IsOpen());
    EXPECT_EQ(lua.Run("return 1"), ScriptStatus::NotOpen);
    EXPECT_FALSE(lua.SetGlobalTable("T", {}, {}));
}

} // namespace
