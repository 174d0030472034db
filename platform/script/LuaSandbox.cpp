#include "platform/script/LuaSandbox.h"

#include "platform/script/LuaControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Functions below that Lua calls (allocator, hook, library replacements,
// the trampoline) raise errors with longjmp. They hold no C++ object with a
// destructor while an error can be raised; C++ work is done in separate
// functions that have returned by then.

namespace kv {

namespace {

// Instructions between two checks of the clock and the stop request.
constexpr int kHookCount = 1000;

const char kBudgetMessage[] = "script stopped: time budget exceeded";
const char kStopMessage[] = "script stopped: the run is stopping";
const char kClosingMessage[] = "script stopped";

} // namespace


struct LuaSandbox::Function {
    std::string name;
    std::string signature;
    Callback callback;
};

namespace {

using script::Control;
using script::ControlOf;

void* CappedAlloc(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* c = static_cast<Control*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        c->used -= osize;
        return nullptr;
    }
    if (nsize > osize && nsize - osize > c->limit - c->used)
        return nullptr;  // Lua raises "not enough memory"
    void* grown = std::realloc(ptr, nsize);
    if (grown == nullptr) {
        if (nsize <= osize && ptr != nullptr) {
            // Lua takes a shrink for granted; the larger block serves.
            c->used -= osize - nsize;
            return ptr;
        }
        return nullptr;
    }
    c->used = c->used - osize + nsize;
    if (c->used > c->peak)
        c->peak = c->used;
    return grown;
}

// The reason to end the script now, or nullptr. Never throws.
const char* StopReason(Control* c) noexcept
{
    if (std::chrono::steady_clock::now() >= c->deadline)
        return kBudgetMessage;
    try {
        if (c->stopRequested && c->stopRequested())
            return kStopMessage;
    } catch (...) {
        return kStopMessage;
    }
    return nullptr;
}

void CountHook(lua_State* L, lua_Debug*);

// Sets the reason once the script must end; from then on every instruction
// fails, so a pcall loop cannot outlast the stop.
const char* Trip(lua_State* L) noexcept
{
    Control* c = ControlOf(L);
    if (c->reason == nullptr) {
        c->reason = StopReason(c);
        if (c->reason == nullptr)
            return nullptr;
        lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
        if (c->mainState != nullptr && c->mainState != L)
            lua_sethook(c->mainState, CountHook, LUA_MASKCOUNT, 1);
    }
    return c->reason;
}

void CountHook(lua_State* L, lua_Debug*)
{
    const char* reason = Trip(L);
    if (reason != nullptr)
        luaL_error(L, "%s", reason);
}

bool IsPrecompiled(const char* text, size_t size)
{
    return size > 0 && text[0] == LUA_SIGNATURE[0];
}

// Compiles a chunk of source text, refusing precompiled chunks, with the
// results of loadstring: the function, or nil and the message.
int LoadSourceChunk(lua_State* L, const char* text, size_t size, const char* name)
{
    if (IsPrecompiled(text, size)) {
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not allowed");
        return 2;
    }
    if (luaL_loadbuffer(L, text, size, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// loadstring(s [, chunkname]) without precompiled chunks.
int SafeLoadString(lua_State* L)
{
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const char* name = luaL_optstring(L, 2, text);
    return LoadSourceChunk(L, text, size, name);
}

// load(reader [, chunkname]): the pieces are joined first, so the whole chunk
// is seen before it is loaded. The reader may be a C function that never
// ends (load(os.date)), where the hook never runs: each piece checks the
// budget, and the pieces gather in a buffer, in time linear in their size.
int SafeLoad(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        if (const char* reason = script::ScriptStopReason(L))
            return luaL_error(L, "%s", reason);
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TSTRING && lua_objlen(L, -1) == 0)) {
            lua_pop(L, 1);
            break;
        }
        if (lua_type(L, -1) != LUA_TSTRING)
            return luaL_error(L, "reader function must return a string");
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    return LoadSourceChunk(L, text, size, name);
}

// string.rep, refusing at once a result larger than the memory left (so an
// empty or huge repeat cannot spin in C code where the hook never runs).
int SafeRep(lua_State* L)
{
    size_t size = 0;
    luaL_checklstring(L, 1, &size);
    const lua_Number count = luaL_checknumber(L, 2);
    if (size == 0 || !(count >= 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    Control* c = ControlOf(L);
    const double total = static_cast<double>(size) * std::floor(count);
    if (total > static_cast<double>(c->limit - c->used))
        return luaL_error(L, "not enough memory");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// The error handler of xpcall, around the script's own. When the hook ends
// the script, the error is raised from inside the hook, where Lua runs the
// handler with the hook turned off: a handler that loops would never end.
// Once the script must end, the message passes through untouched.
int GuardedHandler(lua_State* L)
{
    if (script::ScriptStopReason(L) != nullptr)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall(f, handler), as the library's, with the handler guarded.
int SafeXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    if (lua_type(L, 2) == LUA_TFUNCTION)
        lua_pushcclosure(L, GuardedHandler, 1);
    lua_insert(L, 1);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// A library function run in C after a check of the budget. Functions such
// as table.sort, table.insert or string.upper take time in proportion to
// their data and run no instruction the hook counts, so a loop of a few
// instructions around one could outlast the budget many times over before
// the hook comes round. The library function runs in this frame, so its
// errors still name it.
int Guarded(lua_State* L)
{
    if (const char* reason = script::ScriptStopReason(L))
        return luaL_error(L, "%s", reason);
    const lua_CFunction fn = *static_cast<lua_CFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    return fn(L);
}

// Puts every C function of the global table `library` behind Guarded,
// except those named in `except`.
void GuardLibrary(lua_State* L, const char* library, std::initializer_list<std::string_view> except)
{
    lua_getglobal(L, library);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const lua_CFunction fn = lua_type(L, -2) == LUA_TSTRING ? lua_tocfunction(L, -1) : nullptr;
        lua_pop(L, 1);
        if (fn == nullptr || std::find(except.begin(), except.end(), lua_tostring(L, -1)) != except.end())
            continue;
        *static_cast<lua_CFunction*>(lua_newuserdata(L, sizeof(lua_CFunction))) = fn;
        lua_pushcclosure(L, Guarded, 1);
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);  // an existing key: the walk goes on
    }
    lua_pop(L, 1);
}

int OpenLibraries(lua_State* L)
{
    static const luaL_Reg libraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_OSLIBNAME, luaopen_os},
    };
    for (const luaL_Reg& lib : libraries) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }

    // Lua 5.1 runs finalizers with hooks off, so a looping __gc could never
    // be stopped; newproxy is the only way a script makes an object with one.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    // Nothing that reads files.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, SafeLoadString);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, SafeLoad);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, SafeXpcall);
    lua_setglobal(L, "xpcall");

    // os keeps only the clock and calendar functions.
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* keep : {"time", "date", "clock", "difftime"}) {
        lua_getfield(L, -2, keep);
        lua_setfield(L, -2, keep);
    }
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);

    GuardLibrary(L, LUA_TABLIBNAME, {});
    GuardLibrary(L, LUA_STRLIBNAME, {"find", "match", "gmatch", "gsub"});
    GuardLibrary(L, LUA_OSLIBNAME, {});
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_getfield(L, -1, "rep");
    lua_pushcclosure(L, SafeRep, 1);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);
    script::InstallBoundedPatterns(L);
    return 0;
}

struct TableData {
    const char* name;
    std::initializer_list<std::pair<const char*, std::string_view>> texts;
    std::initializer_list<std::pair<const char*, double>> numbers;
};

int MakeTable(lua_State* L)
{
    const auto* data = static_cast<const TableData*>(lua_touserdata(L, 1));
    lua_newtable(L);
    for (const auto& [key, text] : data->texts) {
        lua_pushlstring(L, text.data(), text.size());
        lua_setfield(L, -2, key);
    }
    for (const auto& [key, number] : data->numbers) {
        lua_pushnumber(L, number);
        lua_setfield(L, -2, key);
    }
    lua_setglobal(L, data->name);
    return 0;
}

// The position of the first argument that does not fit the signature, or 0.
int FirstBadArgument(lua_State* L, const char* signature)
{
    for (int i = 0; signature[i] != '\0'; ++i) {
        const int wanted = signature[i] == 's' ? LUA_TSTRING : LUA_TNUMBER;
        if (lua_type(L, i + 1) != wanted)
            return i + 1;
    }
    return 0;
}

void InvokeCallback(lua_State* L, LuaSandbox::Function* f) noexcept
{
    try {
        const ScriptArgs args(L);
        f->callback(args);
    } catch (...) {
        // The script goes on; what the call did until then stands.
    }
}

int Trampoline(lua_State* L)
{
    auto* f = static_cast<LuaSandbox::Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int bad = FirstBadArgument(L, f->signature.c_str());
    if (bad != 0)
        return luaL_typerror(L, bad, f->signature[bad - 1] == 's' ? "string" : "number");
    // A callback may take long (a whole page's analysis) and a loop of
    // calls runs few instructions between them: the budget is checked here
    // as well as by the hook.
    if (const char* reason = script::ScriptStopReason(L))
        return luaL_error(L, "%s", reason);
    InvokeCallback(L, f);
    return 0;
}

int RegisterTrampoline(lua_State* L)
{
    auto* f = static_cast<LuaSandbox::Function*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, f);
    lua_pushcclosure(L, Trampoline, 1);
    lua_setglobal(L, f->name.c_str());
    return 0;
}

// The message on top of the stack as text (error objects may be anything).
std::string TopMessage(lua_State* L)
{
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t size = 0;
        const char* text = lua_tolstring(L, -1, &size);
        return std::string(text, size);
    }
    return "(error object is not a string)";
}

} // namespace

namespace script {

Control* ControlOf(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<Control*>(ud);
}

const char* ScriptStopReason(lua_State* L) noexcept
{
    return Trip(L);
}

} // namespace script

std::string_view ScriptArgs::Text(int i) const
{
    size_t size = 0;
    const char* text = lua_type(state_, i) == LUA_TSTRING ? lua_tolstring(state_, i, &size) : nullptr;
    return text != nullptr ? std::string_view(text, size) : std::string_view();
}

double ScriptArgs::Number(int i) const
{
    return lua_type(state_, i) == LUA_TNUMBER ? lua_tonumber(state_, i) : 0.0;
}

int32_t ScriptArgs::Int(int i) const
{
    const double value = std::trunc(Number(i));
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

LuaSandbox::LuaSandbox(ScriptLimits limits)
    : control_(std::make_unique<Control>())
{
    control_->limit = limits.memoryBytes;
    control_->stopRequested = std::move(limits.stopRequested);
    budget_ = limits.timeBudget;
    state_ = lua_newstate(CappedAlloc, control_.get());
    if (state_ == nullptr) {
        lastError_ = "not enough memory";
        return;
    }
    control_->mainState = state_;
    if (!Protected(OpenLibraries, nullptr)) {
        lua_close(state_);
        state_ = nullptr;
    }
}

LuaSandbox::~LuaSandbox()
{
    if (state_ == nullptr)
        return;
    // Finalizers a script left behind run at close; they get no time.
    control_->reason = kClosingMessage;
    lua_sethook(state_, CountHook, LUA_MASKCOUNT, 1);
    lua_close(state_);
}

bool LuaSandbox::Protected(int (*fn)(lua_State*), void* data)
{
    const int status = lua_cpcall(state_, fn, data);
    if (status == 0)
        return true;
    lastError_ = TopMessage(state_);
    lua_settop(state_, 0);
    return false;
}

bool LuaSandbox::SetGlobalTable(const char* name,
                                std::initializer_list<std::pair<const char*, std::string_view>> texts,
                                std::initializer_list<std::pair<const char*, double>> numbers)
{
    if (state_ == nullptr)
        return false;
    TableData data{name, texts, numbers};
    return Protected(MakeTable, &data);
}

bool LuaSandbox::RegisterFunction(const char* name, const char* signature, Callback callback)
{
    if (state_ == nullptr)
        return false;
    functions_.push_back(std::make_unique<Function>(Function{name, signature, std::move(callback)}));
    return Protected(RegisterTrampoline, functions_.back().get());
}

ScriptStatus LuaSandbox::Run(std::string_view chunk, const char* chunkName)
{
    lastError_.clear();
    if (state_ == nullptr) {
        lastError_ = "the script could not be set up";
        return ScriptStatus::NotOpen;
    }
    if (IsPrecompiled(chunk.data(), chunk.size())) {
        lastError_ = "precompiled chunks are not allowed";
        return ScriptStatus::Refused;
    }

    control_->reason = nullptr;
    control_->deadline = std::chrono::steady_clock::now() + budget_;
    lua_sethook(state_, CountHook, LUA_MASKCOUNT, kHookCount);

    ScriptStatus result = ScriptStatus::Ok;
    const int loaded = luaL_loadbuffer(state_, chunk.data(), chunk.size(), chunkName);
    if (loaded != 0) {
        result = loaded == LUA_ERRSYNTAX ? ScriptStatus::SyntaxError : ScriptStatus::RuntimeError;
        lastError_ = TopMessage(state_);
    } else if (lua_pcall(state_, 0, 0, 0) != 0) {
        result = ScriptStatus::RuntimeError;
        lastError_ = TopMessage(state_);
    }
    lua_settop(state_, 0);
    return result;
}

size_t LuaSandbox::MemoryInUse() const
{
    return control_->used;
}

size_t LuaSandbox::PeakMemory() const
{
    return control_->peak;
}

bool LuaSandbox::WasStopped() const
{
    return control_->reason != nullptr;
}

} // namespace kv
