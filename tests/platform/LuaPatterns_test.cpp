// The confined state's pattern functions against Lua 5.1's own: the same
// results and errors on a table of cases and on many generated ones; then
// what the library's matcher cannot do: give up on a runaway pattern.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/script/LuaSandbox.h"

namespace {

// Runs each expression and gives back "type:value,..." or "error:message".
const char kHarness[] = R"(
local function ser(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    t[#t + 1] = type(v) .. ':' .. tostring(v)
  end
  return table.concat(t, ',')
end
local function gm(s, p)
  local t, n = {}, 0
  for a, b in string.gmatch(s, p) do
    n = n + 1
    t[#t + 1] = tostring(a) .. '|' .. tostring(b)
    if n == 20 then break end
  end
  return table.concat(t, ';')
end
local function fn(...) return '[' .. ser(...) .. ']' end
for i = 1, #Cases, 2 do
  local s, p = Cases[i], Cases[i + 1]
  for _, f in ipairs({
      function() return string.find(s, p) end,
      function() return string.find(s, p, 2) end,
      function() return string.find(s, p, -3, true) end,
      function() return string.match(s, p) end,
      function() return string.gsub(s, p, '<%0>') end,
      function() return string.gsub(s, p, fn, 3) end,
      function() return gm(s, p) end }) do
    local ok, r = pcall(function() return ser(f()) end)
    Out(ok and r or ('error:' .. tostring(r)))
  end
end
)";

// Where ReferenceOut appends; Reference points it at its own vector only for the length of one
// run.
std::vector<std::string>* g_out = nullptr;

// Out for the plain state: copies argument 1 with its length, so results holding zero bytes stay
// whole.
int ReferenceOut(lua_State* L)
{
    size_t len = 0;
    const char* text = lua_tolstring(L, 1, &len);
    g_out->emplace_back(text, len);
    return 0;
}

// Builds Cases as a 1-based array with lua_pushlstring, so embedded zero bytes (the "%z" case)
// reach the plain state intact.
void PushCases(lua_State* L, const std::vector<std::string>& cases)
{
    lua_newtable(L);
    for (size_t i = 0; i < cases.size(); ++i) {
        lua_pushlstring(L, cases[i].data(), cases[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "Cases");
}

// Runs the harness in a plain state with all standard libraries to get the expected lines, seven
// per subject/pattern pair.
std::vector<std::string> Reference(const std::vector<std::string>& cases)
{
    std::vector<std::string> out;
    g_out = &out;
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "Out", ReferenceOut);
    PushCases(L, cases);
    // On failure the message is on top of the stack, so it is read before lua_close.
    EXPECT_EQ(luaL_dostring(L, kHarness), 0) << lua_tostring(L, -1);
    lua_close(L);
    return out;
}

// Runs the same harness in the sandbox; the sixty-second budget keeps the 3000 generated pairs
// from reaching the time limit.
std::vector<std::string> Confined(const std::vector<std::string>& cases)
{
    std::vector<std::string> out;
    kv::ScriptLimits limits;
    limits.timeBudget = std::chrono::seconds(60);
    kv::LuaSandbox lua(std::move(limits));
    lua.RegisterFunction("Out", "s", [&](const kv::ScriptArgs& a) { out.emplace_back(a.Text(1)); });
    // The case table goes in as a Lua chunk of string literals.
    std::string chunk = "Cases = {";
    // Every byte becomes a decimal escape such as \104, so quotes, backslashes, zero and high
    // bytes need no other quoting, and no digit can follow an escape and lengthen it.
    for (const std::string& c : cases) {
        chunk += "\"";
        for (const char ch : c)
            chunk += "\\" + std::to_string(static_cast<unsigned char>(ch));
        chunk += "\",";
    }
    chunk += "}\n";
    EXPECT_EQ(lua.Run(chunk + kHarness), kv::ScriptStatus::Ok) << lua.LastError();
    return out;
}

// Error texts without the chunk's name and line (the chunks differ).
std::vector<std::string> WithoutPlaces(std::vector<std::string> out)
{
    // The lazy .*? stops at the first ":<digits>: ", so "error:CHUNK:12: msg" becomes "error:msg"
    // and the two differently named chunks compare equal.
    static const std::regex place("^error:.*?:[0-9]+: ");
    for (auto& line : out)
        line = std::regex_replace(line, place, "error:");
    return out;
}

// The sizes are checked with ASSERT first, so the index loop cannot read past got.
void ExpectSame(const std::vector<std::string>& cases)
{
    const auto want = WithoutPlaces(Reference(cases));
    const auto got = WithoutPlaces(Confined(cases));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "subject '" << cases[(i / 7) * 2] << "' pattern '" << cases[(i / 7) * 2 + 1]
                                   << "' call " << i % 7;
}

TEST(LuaPatterns, SameAsLuaOnATableOfCases)
{
    // Malformed patterns are included so that their error texts are compared too, along with a
    // zero byte in a subject, deep capture nesting and raw high bytes in a set.
    ExpectSame({
        "hello world", "o",
        "hello world", "(o)(r)",
        "hello world", "^(h)(.-)o",
        "hello world", "%a+",
        "hello world", "%w+$",
        "key = value", "(%w+)%s*=%s*(%w+)",
        "<a href=\"x.html\">", "href=\"(.-)\"",
        "f(a(b)c)d", "%b()",
        "THE (quick) fox", "%f[%a]%a+",
        "aaa", "a-b",
        "aaa", "a*",
        "aaab", "a+b",
        "ab12cd", "[%d]+",
        "ab12cd", "[^%a]",
        "a-b]c", "[]a-]+",
        "abcabc", "(abc)%1",
        "x", "()x()",
        "", "",
        "abc", "",
        "abc", "$",
        "a$b", "$b",
        "hello", "l?l?l?o",
        "one two three", "(%a+) (%a+)",
        std::string("a\0b", 3), "%z",
        "abc", "%",
        "abc", "[a",
        "abc", "(a",
        "abc", "a)",
        "abc", "%1",
        "abc", "%b",
        "abc", "%fa",
        "abc", "((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))",
        "10.5.3", "%.",
        "a.b", ".",
        "ÄÖ ü", "[\xc3][\x80-\xbf]",
    });
}

TEST(LuaPatterns, SameAsLuaOnGeneratedCases)
{
    const char* tokens[] = {"a", "b", ".", "%a", "%d", "[ab]", "[^a]", "*", "+", "-", "?", "(", ")", "()",
                            "%1", "%bab", "%f[a]", "^", "$", "[a-c]", "%", "x", "%s"};
    // The fixed seed gives the same 3000 pairs on every run, so a failure repeats.
    std::mt19937 rng(20261214);
    std::vector<std::string> cases;
    for (int n = 0; n < 3000; ++n) {
        std::string subject;
        // Subjects are 0-9 characters from a five-letter alphabet and patterns are 1-5 tokens;
        // tokens such as "%" or "(" make many of them malformed, so errors get compared as well.
        const int sl = static_cast<int>(rng() % 10);
        for (int i = 0; i < sl; ++i)
            subject += "ab1 x"[rng() % 5];
        std::string pattern;
        const int pl = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < pl; ++i)
            pattern += tokens[rng() % std::size(tokens)];
        cases.push_back(subject);
        cases.push_back(pattern);
    }
    ExpectSame(cases);
}

// Each case has its own budget: short for the backtracking ones, long for the deep one, so that
// the depth limit's message, not the time limit's, is the one that arrives.
TEST(LuaPatterns, RunawayPatternsAreStopped)
{
    using std::chrono::milliseconds;
    struct {
        const char* chunk;
        const char* message;
        milliseconds budget;
    } cases[] = {
        // Backtracks for hours in the library's matcher.
        {"string.find(('a'):rep(40), ('a*'):rep(40) .. 'b')", "time budget exceeded", milliseconds(200)},
        {"local s = ('a'):rep(5000) for w in s:gmatch('(a-)(a-)(a-)b') do end", "time budget exceeded",
         milliseconds(200)},
        // Recurses once per item in the library's matcher (a stack overflow).
        // A generous budget: on a loaded machine the time limit must not
        // answer before the depth limit does.
        {"string.find(('a'):rep(100000), ('a?'):rep(100000))", "pattern too complex", milliseconds(20000)},
    };
    for (const auto& c : cases) {
        kv::ScriptLimits limits;
        limits.timeBudget = c.budget;
        kv::LuaSandbox lua(std::move(limits));
        EXPECT_EQ(lua.Run(c.chunk), kv::ScriptStatus::RuntimeError) << c.chunk;
        EXPECT_NE(lua.LastError().find(c.message), std::string::npos) << c.chunk << ": " << lua.LastError();
    }
}

// The needle ends in 'b', so it never occurs; a search comparing up to a million bytes at each of
// about three million start positions could not finish within the budget.
TEST(LuaPatterns, PlainFindStaysLinear)
{
    kv::ScriptLimits limits;
    limits.timeBudget = std::chrono::seconds(60);
    kv::LuaSandbox lua(std::move(limits));
    std::vector<std::string> out;
    lua.RegisterFunction("Out", "s", [&](const kv::ScriptArgs& a) { out.emplace_back(a.Text(1)); });
    // tostring turns find's single nil into "nil", the only expected output.
    EXPECT_EQ(lua.Run("local s = ('a'):rep(4000000) local n = ('a'):rep(1000000) .. 'b'"
                      " Out(tostring(string.find(s, n, 1, true)))"),
              kv::ScriptStatus::Ok)
        << lua.LastError();
    EXPECT_EQ(out, (std::vector<std::string>{"nil"}));
}

} // namespace
