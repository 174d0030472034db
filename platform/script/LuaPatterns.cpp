// string.find, match, gmatch and gsub for confined scripts: Lua 5.1 pattern
// matching, done with an explicit stack of choices instead of recursion,
// with a step count that lets the script's budget and stop request end it.
//
// Lua calls the functions below and their errors longjmp through them, so
// their frames hold only plain data; the matcher itself is noexcept and
// returns before any error is raised.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "platform/script/LuaControl.h"

namespace kv::script {

namespace {

// Upper bound on the captures a pattern may open; the "(" branch of DoMatch raises "too many
// captures" at this many.
constexpr int kMaxCaptures = LUA_MAXCAPTURES;
// The two negative len values a capture can hold; a finished capture always has len of zero or
// more.
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
// Returned by ClassEnd when the pattern is malformed, with ms->error set.
constexpr size_t kNoMatch = SIZE_MAX;
// Open choices (quantifiers and optional items being tried) at once.
constexpr size_t kMaxChoices = 10000;
// Steps between two looks at the clock and the stop request.
constexpr uint64_t kCheckEvery = 4096;
// Any of these characters in a find pattern forces the full matcher; without them FindAux does a
// plain byte search.
const char kSpecials[] = "^$*+?.([%-";

struct Capture {
    ptrdiff_t init;  // offset in the subject
    ptrdiff_t len;   // or kCapUnfinished, kCapPosition
};

// Plain data only (it lives in frames an error may unwind).
struct MatchState {
    // State of one matching run: Begin fills it, MatchAt reuses it for every start position, and
    // the push functions read the captures afterwards.
    lua_State* L;
    const char* src;
    size_t srcLen;
    const char* pat;
    size_t patLen;  // up to the pattern's first NUL, as in Lua 5.1
    int level;
    Capture capture[kMaxCaptures];
    // steps counts work done and nextCheck is the count at which Step next consults the clock and
    // stop request.
    uint64_t steps;
    uint64_t nextCheck;
    const char* error;  // set when the match failed with an error
};

// Error always comes with ms->error set, so callers raise it once the matcher has returned.
enum class Result { NoMatch, Matched, Error };

// Optional backs a "?" item, Longest backs "*" and "+", and Shortest backs "-".
enum class ChoiceKind : uint8_t { Optional, Longest, Shortest };

// One backtracking point; it keeps enough to resume the match at its next alternative without any
// recursion.
struct Choice {
    ChoiceKind kind;
    int level;        // captures open when the choice was made
    size_t s;         // subject position (Shortest: the current end)
    size_t p, ep;     // the item and its end in the pattern
    size_t count;     // Longest: repetitions still to give back
    size_t snapshot;  // where its captures are kept
};

// Reused between calls on one thread; a match never starts while another is
// under way on the same thread (replacement functions run between matches).
thread_local std::vector<Choice> t_choices;
// Captures saved by each choice, stacked in push order; a choice's snapshot field is its offset
// here, so popping the top choice truncates to it.
thread_local std::vector<Capture> t_snapshots;

// The byte as 0 to 255, so bytes above 127 compare by value and are valid arguments to the
// <cctype> functions.
unsigned char U(char c)
{
    return static_cast<unsigned char>(c);
}

// A lowercase class letter tests the class and its uppercase form tests the complement: for "%D"
// on '5', tolower gives 'd', isdigit is true and the result is false. Any other character, such as
// '.' in "%.", matches only itself.
bool MatchClass(int c, int cl)
{
    bool res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    default: return cl == c;
    }
    return std::islower(cl) ? res : !res;
}

// p on the "[", ec on the closing "]".
bool MatchBracketClass(const MatchState* ms, int c, size_t p, size_t ec)
{
    // found starts true and a leading "^" flips it, so each hit returns found and running off the
    // end returns its opposite: for "[^%d]" on '5' the "%d" hit returns false.
    const char* pat = ms->pat;
    bool found = true;
    if (pat[p + 1] == '^') {
        found = false;
        ++p;
    }
    while (++p < ec) {
        if (pat[p] == '%') {
            ++p;
            if (MatchClass(c, U(pat[p])))
                return found;
        } else if (pat[p + 1] == '-' && p + 2 < ec) {
            p += 2;
            if (U(pat[p - 2]) <= c && c <= U(pat[p]))
                return found;
        } else if (U(pat[p]) == c) {
            return found;
        }
    }
    return !found;
}

// ep is the end from ClassEnd, so for a bracket class ep - 1 is its closing "]"; callers only pass
// a c read from inside the subject.
bool SingleMatch(const MatchState* ms, int c, size_t p, size_t ep)
{
    switch (ms->pat[p]) {
    case '.': return true;
    case '%': return MatchClass(c, U(ms->pat[p + 1]));
    case '[': return MatchBracketClass(ms, c, p, ep - 1);
    default: return U(ms->pat[p]) == c;
    }
}

// The end of the single-character class at p, or kNoMatch with an error.
size_t ClassEnd(MatchState* ms, size_t p)
{
    // Returns the index just past one single-character class: two bytes for "%x", through the
    // matching "]" for a set, one byte otherwise.
    const char* pat = ms->pat;
    const size_t len = ms->patLen;
    const char c = pat[p++];
    if (c == '%') {
        if (p >= len) {
            ms->error = "malformed pattern (ends with '%')";
            return kNoMatch;
        }
        return p + 1;
    }
    if (c == '[') {
        if (p < len && pat[p] == '^')
            ++p;
        // The first byte after "[" or "[^" is taken before the "]" test, so "[]]" is a set holding
        // "]", and a byte after "%" is skipped, so "[%]]" works too.
        do {  // the first character may be a "]"
            if (p >= len) {
                ms->error = "malformed pattern (missing ']')";
                return kNoMatch;
            }
            if (pat[p++] == '%' && p < len)
                ++p;
        } while (p >= len || pat[p] != ']');
        return p + 1;
    }
    return p;
}

// n lets a bulk scan charge its length at once. Example: from Begin, nextCheck is 4096, so the
// step that reaches 4096 checks the stop reason and moves nextCheck to 8192.
bool Step(MatchState* ms, uint64_t n = 1)
{
    ms->steps += n;
    if (ms->steps < ms->nextCheck)
        return true;
    ms->nextCheck = ms->steps + kCheckEvery;
    if (const char* reason = ScriptStopReason(ms->L)) {
        ms->error = reason;
        return false;
    }
    return true;
}

// The current captures are copied so that backtracking to this choice undoes any capture opened or
// closed after it.
bool PushChoice(MatchState* ms, ChoiceKind kind, size_t s, size_t p, size_t ep, size_t count)
{
    if (t_choices.size() >= kMaxChoices) {
        ms->error = "pattern too complex";
        return false;
    }
    const size_t snapshot = t_snapshots.size();
    t_snapshots.insert(t_snapshots.end(), ms->capture, ms->capture + ms->level);
    t_choices.push_back(Choice{kind, ms->level, s, p, ep, count, snapshot});
    return true;
}

// Lowering level drops the captures opened after the choice; the copy restores the lengths of
// those that were open or finished then.
void RestoreCaptures(MatchState* ms, const Choice& choice)
{
    ms->level = choice.level;
    std::memcpy(ms->capture, t_snapshots.data() + choice.snapshot, sizeof(Capture) * size_t(choice.level));
}

// Only valid on the top choice, since its snapshot offset marks where later snapshots begin.
void PopChoice()
{
    t_snapshots.resize(t_choices.back().snapshot);
    t_choices.pop_back();
}

// Matches the pattern from p against the subject from s; the end of the
// match goes to *end.
Result DoMatch(MatchState* ms, size_t s, size_t p, size_t* end)
{
    const char* src = ms->src;
    const char* pat = ms->pat;
    const size_t srcLen = ms->srcLen;
    const size_t patLen = ms->patLen;
    // Each call starts with no choices; a successful match returns with its choices still stacked,
    // and they are discarded here on the next call.
    t_choices.clear();
    t_snapshots.clear();

    for (;;) {
        // One step per pattern item or backtrack, so a long pattern or deep backtracking still
        // reaches the stop check.
        if (!Step(ms))
            return Result::Error;
        bool failed = false;

        if (p >= patLen) {
            *end = s;
            return Result::Matched;
        }
        const char c = pat[p];
        // "()" records a position capture at s and consumes no subject; otherwise the capture
        // stays unfinished until its ")".
        if (c == '(') {
            if (ms->level >= kMaxCaptures) {
                ms->error = "too many captures";
                return Result::Error;
            }
            Capture& cap = ms->capture[ms->level++];
            cap.init = static_cast<ptrdiff_t>(s);
            if (p + 1 < patLen && pat[p + 1] == ')') {
                cap.len = kCapPosition;
                p += 2;
            } else {
                cap.len = kCapUnfinished;
                p += 1;
            }
            continue;
        }
        // ")" closes the innermost capture still unfinished, scanning down from the newest.
        if (c == ')') {
            int l = ms->level - 1;
            while (l >= 0 && ms->capture[l].len != kCapUnfinished)
                --l;
            if (l < 0) {
                ms->error = "invalid pattern capture";
                return Result::Error;
            }
            ms->capture[l].len = static_cast<ptrdiff_t>(s) - ms->capture[l].init;
            ++p;
            continue;
        }
        // "$" is an anchor only as the pattern's last byte; anywhere else it falls through to the
        // literal branch.
        if (c == '$' && p + 1 == patLen) {
            if (s == srcLen) {
                *end = s;
                return Result::Matched;
            }
            failed = true;
        } else if (c == '%' && p + 1 < patLen && pat[p + 1] == 'b') {
            if (p + 3 >= patLen) {
                ms->error = "unbalanced pattern";
                return Result::Error;
            }
            const char open = pat[p + 2];
            const char close = pat[p + 3];
            if (s >= srcLen || src[s] != open) {
                failed = true;
            } else {
                // Counts nesting until depth returns to zero. Example: "%b()" on "(a(b))c" at s 0
                // reaches depth 0 at q 5, so s becomes 6. No choice is pushed, so a balanced item
                // has no alternative lengths.
                int depth = 1;
                size_t q = s;
                while (++q < srcLen) {
                    if (src[q] == close) {
                        if (--depth == 0)
                            break;
                    } else if (src[q] == open) {
                        ++depth;
                    }
                }
                if (!Step(ms, (q - s) / 16))
                    return Result::Error;
                if (q >= srcLen) {
                    failed = true;
                } else {
                    s = q + 1;
                    p += 4;
                    continue;
                }
            }
        } else if (c == '%' && p + 1 < patLen && pat[p + 1] == 'f') {
            p += 2;
            if (p >= patLen || pat[p] != '[') {
                ms->error = "missing '[' after '%f' in pattern";
                return Result::Error;
            }
            const size_t ep = ClassEnd(ms, p);
            if (ep == kNoMatch)
                return Result::Error;
            // Outside the subject the frontier sees byte 0. Example: "%f[%w]" at the start of "ab"
            // sees 0 (not in the set) then 'a' (in it), so it matches with zero width.
            const int previous = s == 0 ? 0 : U(src[s - 1]);
            const int current = s < srcLen ? U(src[s]) : 0;
            if (!MatchBracketClass(ms, previous, p, ep - 1) && MatchBracketClass(ms, current, p, ep - 1)) {
                p = ep;
                continue;
            }
            failed = true;
        } else if (c == '%' && p + 1 < patLen && std::isdigit(U(pat[p + 1]))) {
            // The digit maps to a capture index, so "%0" gives -1 and is an error here. A position
            // capture has a negative len and so never matches as a back reference.
            const int l = pat[p + 1] - '1';
            if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished) {
                ms->error = "invalid capture index";
                return Result::Error;
            }
            const ptrdiff_t len = ms->capture[l].len;
            if (len >= 0 && srcLen - s >= size_t(len) &&
                std::memcmp(src + ms->capture[l].init, src + s, size_t(len)) == 0) {
                if (!Step(ms, size_t(len) / 16))
                    return Result::Error;
                s += size_t(len);
                p += 2;
                continue;
            }
            failed = true;
        } else {
            const size_t ep = ClassEnd(ms, p);
            if (ep == kNoMatch)
                return Result::Error;
            // m tells whether the item matches the current byte; the byte after the item decides
            // which quantifier applies.
            const bool m = s < srcLen && SingleMatch(ms, U(src[s]), p, ep);
            const char q = ep < patLen ? pat[ep] : '\0';
            if (q == '?') {
                if (m) {
                    if (!PushChoice(ms, ChoiceKind::Optional, s, p, ep, 0))
                        return Result::Error;
                    ++s;
                }
                p = ep + 1;
                continue;
            }
            // Greedy repetition: all matching bytes are taken at once and the choice records how
            // many may be given back. Example: "a*b" on "aaac" takes 3, then retries with 2, 1 and
            // 0 before the choice is popped.
            if (q == '*' || (q == '+' && m)) {
                const size_t from = q == '+' ? s + 1 : s;
                size_t count = 0;
                while (from + count < srcLen && SingleMatch(ms, U(src[from + count]), p, ep))
                    ++count;
                if (!Step(ms, count / 16) || !PushChoice(ms, ChoiceKind::Longest, from, p, ep, count))
                    return Result::Error;
                s = from + count;
                p = ep + 1;
                continue;
            }
            // Lazy repetition starts with zero repetitions; each backtrack to this choice takes
            // one more byte.
            if (q == '-') {
                if (!PushChoice(ms, ChoiceKind::Shortest, s, p, ep, 0))
                    return Result::Error;
                p = ep + 1;
                continue;
            }
            // A "+" item whose first byte fails falls to failed here, as does a plain item that
            // does not match.
            if (q != '+' && m) {
                ++s;
                p = ep;
                continue;
            }
            failed = true;
        }

        // Back to the latest choice that has an alternative left.
        while (failed) {
            if (t_choices.empty())
                return Result::NoMatch;
            if (!Step(ms))
                return Result::Error;
            Choice& choice = t_choices.back();
            RestoreCaptures(ms, choice);
            switch (choice.kind) {
            // An optional item has one alternative, skipping it at the saved position, so the
            // choice is removed once used.
            case ChoiceKind::Optional:
                s = choice.s;
                p = choice.ep + 1;
                PopChoice();
                failed = false;
                break;
            case ChoiceKind::Longest:
                if (choice.count == 0) {
                    PopChoice();
                    break;
                }
                --choice.count;
                s = choice.s + choice.count;
                p = choice.ep + 1;
                failed = false;
                break;
            case ChoiceKind::Shortest:
                // The choice stays stacked while its item can take one more byte, so later
                // failures extend it further.
                if (choice.s < srcLen && SingleMatch(ms, U(src[choice.s]), choice.p, choice.ep)) {
                    s = ++choice.s;
                    p = choice.ep + 1;
                    failed = false;
                } else {
                    PopChoice();
                }
                break;
            }
        }
    }
}

// Any exception, such as a failed allocation while growing the stacks, becomes an Error result, so
// none leaves through the Lua frames around this call.
Result Match(MatchState* ms, size_t s, size_t p, size_t* end) noexcept
{
    try {
        return DoMatch(ms, s, p, end);
    } catch (...) {
        ms->error = "not enough memory";
        return Result::Error;
    }
}

void Begin(MatchState* ms, lua_State* L, const char* src, size_t srcLen, const char* pat)
{
    ms->L = L;
    ms->src = src;
    ms->srcLen = srcLen;
    ms->pat = pat;
    // strlen ends the pattern at its first NUL, whatever length Lua reported.
    ms->patLen = std::strlen(pat);
    ms->level = 0;
    ms->steps = 0;
    ms->nextCheck = kCheckEvery;
    ms->error = nullptr;
}

// Raises the match's error (longjmp).
int RaiseError(MatchState* ms)
{
    // The message is passed as an argument, never as a format string; luaL_error does not return.
    return luaL_error(ms->L, "%s", ms->error);
}

// One attempt to match the whole pattern at s, with no captures yet: true
// with *end set when it matches. A pattern error is raised.
bool MatchAt(MatchState* ms, size_t s, size_t* end)
{
    // A failed attempt can leave captures set, so each start position begins with none.
    ms->level = 0;
    const Result r = Match(ms, s, 0, end);
    if (r == Result::Error)
        RaiseError(ms);
    return r == Result::Matched;
}

void PushOneCapture(MatchState* ms, int i, size_t s, size_t e)
{
    // With no captures, index 0 stands for the whole match; any other missing index is an error. A
    // pattern with an unclosed "(" can still match and then raises "unfinished capture" here.
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->L, ms->src + s, e - s);
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    const ptrdiff_t len = ms->capture[i].len;
    if (len == kCapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (len == kCapPosition)
        lua_pushinteger(ms->L, ms->capture[i].init + 1);
    else
        lua_pushlstring(ms->L, ms->src + ms->capture[i].init, size_t(len));
}

// wholeMatch false: only the captures (for find).
int PushCaptures(MatchState* ms, size_t s, size_t e, bool wholeMatch)
{
    // find passes wholeMatch false, so a match without captures pushes nothing beyond its two
    // positions.
    const int n = (ms->level == 0 && wholeMatch) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; ++i)
        PushOneCapture(ms, i, s, e);
    return n;
}

// Negative positions count from the end: -1 with len 5 gives 5, and -10 gives -4, clamped to 0.
ptrdiff_t RelativePosition(ptrdiff_t pos, size_t len)
{
    if (pos < 0)
        pos += static_cast<ptrdiff_t>(len) + 1;
    return pos >= 0 ? pos : 0;
}

int FindAux(lua_State* L, bool find)
{
    size_t srcLen = 0;
    size_t patLen = 0;
    const char* src = luaL_checklstring(L, 1, &srcLen);
    const char* pat = luaL_checklstring(L, 2, &patLen);
    // Turned into a 0-based start clamped to the subject: 1 gives 0, 0 gives -1 then 0, and
    // anything past the end gives srcLen.
    ptrdiff_t init = RelativePosition(luaL_optinteger(L, 3, 1), srcLen) - 1;
    if (init < 0)
        init = 0;
    else if (size_t(init) > srcLen)
        init = static_cast<ptrdiff_t>(srcLen);

    if (find && (lua_toboolean(L, 4) || std::strpbrk(pat, kSpecials) == nullptr)) {
        // glibc's memmem is linear in the subject, whatever the needle.
        const void* at = patLen == 0 ? src + init : memmem(src + init, srcLen - size_t(init), pat, patLen);
        if (at != nullptr) {
            const ptrdiff_t start = static_cast<const char*>(at) - src;
            lua_pushinteger(L, start + 1);
            lua_pushinteger(L, start + static_cast<ptrdiff_t>(patLen));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }

    MatchState ms;
    // A leading "^" is stripped and the loop below makes only one attempt.
    const bool anchor = *pat == '^';
    Begin(&ms, L, src, srcLen, pat + (anchor ? 1 : 0));
    size_t s = size_t(init);
    do {
        size_t e = 0;
        if (MatchAt(&ms, s, &e)) {
            if (find) {
                // The 0-based exclusive end e equals the 1-based inclusive end Lua expects.
                lua_pushinteger(L, static_cast<lua_Integer>(s + 1));
                lua_pushinteger(L, static_cast<lua_Integer>(e));
                return PushCaptures(&ms, 0, 0, false) + 2;
            }
            return PushCaptures(&ms, s, e, true);
        }
    } while (s++ < srcLen && !anchor);
    lua_pushnil(L);
    return 1;
}

int StrFind(lua_State* L)
{
    return FindAux(L, true);
}

int StrMatch(lua_State* L)
{
    return FindAux(L, false);
}

// Upvalues hold the subject, the pattern and the next start position. The pattern keeps any
// leading "^", which is then matched as an ordinary byte.
int GmatchNext(lua_State* L)
{
    size_t srcLen = 0;
    const char* src = lua_tolstring(L, lua_upvalueindex(1), &srcLen);
    const char* pat = lua_tostring(L, lua_upvalueindex(2));
    MatchState ms;
    Begin(&ms, L, src, srcLen, pat);
    for (size_t s = size_t(lua_tointeger(L, lua_upvalueindex(3))); s <= srcLen; ++s) {
        size_t e = 0;
        if (MatchAt(&ms, s, &e)) {
            // An empty match moves on by one.
            lua_pushinteger(L, static_cast<lua_Integer>(e == s ? e + 1 : e));
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, s, e, true);
        }
    }
    return 0;
}

int StrGmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    // Leaves exactly the subject and pattern on the stack, so with the start 0 they become the
    // closure's three upvalues.
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchNext, 3);
    return 1;
}

void AddString(MatchState* ms, luaL_Buffer* b, size_t s, size_t e)
{
    size_t len = 0;
    // A number replacement is read through lua_tolstring as its string form.
    const char* repl = lua_tolstring(ms->L, 3, &len);
    // A long replacement of empty captures adds nothing to the result, so
    // the memory cap never ends it: its length counts against the budget.
    if (!Step(ms, len))
        RaiseError(ms);
    for (size_t i = 0; i < len; ++i) {
        if (repl[i] != '%') {
            luaL_addchar(b, repl[i]);
            continue;
        }
        ++i;  // the character after "%" (the terminator after a last "%")
        // "%" followed by a non-digit adds that byte literally, so "%%" gives "%"; "%1" to "%9"
        // map to indexes 0 to 8, so with no captures "%1" is the whole match.
        if (!std::isdigit(U(repl[i]))) {
            luaL_addchar(b, repl[i]);
        } else if (repl[i] == '0') {
            luaL_addlstring(b, ms->src + s, e - s);
        } else {
            PushOneCapture(ms, repl[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void AddValue(MatchState* ms, luaL_Buffer* b, size_t s, size_t e)
{
    lua_State* L = ms->L;
    // Only these four types reach here, since StrGsub checks the type before matching.
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        AddString(ms, b, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = PushCaptures(ms, s, e, true);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    }
    // lua_isstring is also true for numbers, so a numeric result is accepted and added as text.
    if (!lua_toboolean(L, -1)) {  // nil or false keeps the text
        lua_pop(L, 1);
        lua_pushlstring(L, ms->src + s, e - s);
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int StrGsub(lua_State* L)
{
    size_t srcLen = 0;
    const char* src = luaL_checklstring(L, 1, &srcLen);
    const char* pat = luaL_checkstring(L, 2);
    const int replType = lua_type(L, 3);
    // The default limit of srcLen + 1 allows a match at every position including the end.
    const int maxCount = luaL_optint(L, 4, static_cast<int>(srcLen) + 1);
    luaL_argcheck(L,
                  replType == LUA_TNUMBER || replType == LUA_TSTRING || replType == LUA_TFUNCTION ||
                      replType == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchor = *pat == '^';
    MatchState ms;
    Begin(&ms, L, src, srcLen, pat + (anchor ? 1 : 0));
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t s = 0;
    int n = 0;
    while (n < maxCount) {
        size_t e = 0;
        const bool matched = MatchAt(&ms, s, &e);
        if (matched) {
            ++n;
            AddValue(&ms, &b, s, e);
        }
        // After a non-empty match the search resumes at its end; otherwise one byte is copied
        // unchanged and the next position is tried. Example: "%w*" with "x" over "abc" matches
        // "abc", then the empty string at 3, giving "xx" and 2.
        if (matched && e > s)
            s = e;
        else if (s < srcLen)
            luaL_addchar(&b, src[s++]);
        else
            break;
        if (anchor)
            break;
    }
    // Appends whatever the loop did not consume, such as the rest of the subject after an anchored
    // attempt or a reached limit.
    luaL_addlstring(&b, src + s, srcLen - s);
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

void InstallBoundedPatterns(lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"find", StrFind},
        {"match", StrMatch},
        {"gmatch", StrGmatch},
        {"gsub", StrGsub},
    };
    // Overwrites the four fields of the global string table in place; the sandbox leaves exactly
    // these four out of GuardLibrary, since they check the stop reason themselves through Step.
    lua_getglobal(L, "string");
    for (const luaL_Reg& f : functions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    lua_pop(L, 1);
}

} // namespace kv::script
