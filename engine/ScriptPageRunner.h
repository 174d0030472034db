#pragma once
// The hidden browser as the script-page analysis sees it: it loads a
// rewritten page (the HTML parser's script page) into a document whose URL is
// the page's URL, lets its scripts run with no network, fires its select
// lists, submit buttons and forms, captures and cancels every navigation the
// page attempts, and collects the links of the resulting document.
#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/CapturedLink.h"

// A page hands over at most this many links, its navigations and its
// document's links together. Real pages hold a few thousand at most; a page
// whose script makes more is cut here, so that its links can never take the
// program's memory.
inline constexpr size_t kMaxPageLinks = 10000;

// Why a page the runner was given came back without its links (or with only
// part of them).
enum class ScriptPageFailure {
    None,
    Failed,      // the browser could not load or analyse it
    Late,        // its answer did not come within the page's time budget
    NotStarted,  // the browser (the analyst program) could not be started
    TooLarge,    // its renderer grew past the memory bound while it ran, and was ended
};

// The time a page may take in the hidden browser, step by step: about:blank
// in 200 polls of 50 ms; the page's write (its inline scripts run then) as
// long, plus 10 s a megabyte; the written page settling in 201 polls of
// 25 ms; the scripts that fire and collect as long again each.
//
// What a step's budget counts is the page's own work: the time its renderer
// spent on the processor while the step ran (RendererWatch.h), not the wall
// time a busy machine makes it take. A page's renderer that shares the cores
// with busy programs gets a part of a core, and an honest page that needs 4 s
// of a free core needs many more seconds of the clock. The page's work as a
// whole also has a wall-clock bound, counted from when its renderer begins
// it: kWallPerWork times its steps' budgets together (ScriptPageWorkMs), so
// that it ends whatever its renderer spends (a renderer that never gets the
// processor, or whose time cannot be read); the page's stated worst case is
// made of that bound. A wait for a renderer (about:blank, a write that the
// renderer has not begun) is not the page's work and counts the clock alone,
// kWallPerWork times as long as its polls (about:blank's).
namespace script_page {
inline constexpr int kBlankPolls = 200;
inline constexpr int kBlankPollMs = 50;
inline constexpr int kWritePolls = 201;
inline constexpr int kWritePollMs = 25;
inline constexpr int kScriptBudgetMs = kWritePolls * kWritePollMs;
inline constexpr int kWriteMsPerMB = 10000;
// The clock's bound of a page's work, in times its budgets together: an
// honest page spends a small part of them (one that builds 84,000 elements
// some 4 s of its 30 s), so it is read while its renderer gets a tenth of a
// core or more.
inline constexpr int kWallPerWork = 3;
} // namespace script_page

// The page's own work once its renderer has begun it (its write, settling,
// firing and collecting), in its renderer's processor time.
constexpr long long ScriptPageWorkBudgetMs(size_t bytes)
{
    using namespace script_page;
    const long long write = kBlankPolls * kBlankPollMs + static_cast<long long>(bytes >> 20) * kWriteMsPerMB;
    return write + (kWritePolls * kWritePollMs + kScriptBudgetMs) + 2LL * kScriptBudgetMs;
}

// The longest the page's own work takes by the clock, from when its renderer
// begins it.
constexpr long long ScriptPageWorkMs(size_t bytes)
{
    return script_page::kWallPerWork * ScriptPageWorkBudgetMs(bytes);
}

// The longest a script page of `bytes` bytes takes by the clock: about:blank's
// bound and that of its work.
constexpr long long ScriptPageBudgetMs(size_t bytes)
{
    using namespace script_page;
    return kWallPerWork * kBlankPolls * kBlankPollMs + ScriptPageWorkMs(bytes);
}

// How long a page may wait before a renderer begins it: for a hidden page
// while the pages in flight run theirs (each ends within its own budget),
// for its blank document and for its renderer. The browser holds a page to
// it apart from the page's own work, and again after each reload; a page
// that waits longer fails alone.
inline constexpr long long kScriptPageStartWaitMs = 60000;

// How long a page's time may stand still while the browser could not take
// its answers: the browser engine itself holds its GUI thread while it waits
// for a renderer that was ended to be reaped, and on a machine whose cores
// are all busy the kernel took from 8 s to over six minutes to reap one
// (most under four); a page whose own work was done meanwhile is not late
// for it. This is the page's in all: its budgets in the browser take what
// the ones before left (GuiStall.h), and so does the program's deadline for
// a page in the analyst, across the page's moves and sends (AnalystProcess.h,
// which states a page's worst case there). Past it, the page's time runs on,
// so a browser held up for good still ends every page.
inline constexpr long long kScriptPageStallCreditMs = 300000;

// How long an analyst (AnalystProcess.h) may hold a page it was sent before
// the page goes to a fresh analyst, and how often a page goes again (held,
// or once, alone, after its analyst ended under it). The
// reaps that held an analyst for minutes did not end while it lived (not with
// its renderers stopped, nor with the zygote itself killed) and ended within
// a second of its end; an ordinary reap holds it well under a second. Ending
// a held analyst and sending its pages again costs them only their work so
// far.
inline constexpr long long kScriptPageHeldResendMs = 15000;
inline constexpr int kScriptPageHeldResends = 2;

// What a runner tells of a page while it runs: a renderer began its own work
// (its budget counts from here), or the page waits again for one (its
// renderer was ended under it and it is loaded again).
enum class ScriptPageProgress { Begun, Waiting };

struct ScriptPageResult {
    bool loaded = false;               // the page was written and its links collected
    bool capped = false;               // the page had more than kMaxPageLinks links; the first ones are here
    ScriptPageFailure failure = ScriptPageFailure::None;  // when not loaded
    std::vector<CapturedLink> links;   // navigations first, then the document's links
};

class IScriptPageRunner {
public:
    virtual ~IScriptPageRunner() = default;
    // Runs on the worker's thread; returns early (loaded false) once stop
    // becomes non-zero.
    virtual ScriptPageResult Run(std::string_view scriptPage, std::string_view pageUrl,
                                 const std::atomic<int>& stop) = 0;
};
