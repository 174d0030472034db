#pragma once
// The per-task page script: when a task carries a script, it takes over the
// analysis of every page fetched for that task. Each page gets a fresh,
// confined Lua 5.1 state (see platform/script/LuaSandbox.h) holding the
// global table "HTML" (Content, Url, Title, Referer, TaskID, Level) and two
// functions:
//   DefaultParser(content, url, title, taskId, level) runs the built-in
//     analysis on any text, for the task with that id;
//   AddLink(url, referer, title, postData, taskId, level) hands one link to
//     the link base, which admits it by the task's rules.
// Arguments are checked strictly (no conversion between strings and
// numbers); numbers are truncated toward zero. Script errors end the script
// quietly; the links added until then stand.
//
// The download worker owns one hook and calls AnalysePage for every page.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

class CAnalystWin;
class ILinkSink;
namespace kv {
class ScriptArgs;
}

class CPageScriptHook {
public:
    // What one page's script may use.
    static constexpr size_t kMemoryLimit = size_t(128) << 20;
    static constexpr std::chrono::milliseconds kTimeBudget{30000};

    // Links added by scripts go to linkSink; by default to theLinkBase.
    explicit CPageScriptHook(CAnalystWin& window, ILinkSink* linkSink = nullptr);

    // Analyses one page for its task: with the task's script when it has one
    // (then 0), else with the built-in analysis (its result). A task that is
    // not running analyses nothing (0).
    int AnalysePage(std::string_view text, std::string_view url, std::string_view referrer, std::string_view title,
                    int taskId, int level);

    // The program's side of the two script functions.
    void ScriptDefaultParser(const kv::ScriptArgs& args);
    void ScriptAddLink(const kv::ScriptArgs& args);

    // The error that ended the last script ("" when it ran to its end).
    const std::string& LastScriptError() const { return m_lastError; }
    void SetTimeBudget(std::chrono::milliseconds budget) { m_timeBudget = budget; }

private:
    CAnalystWin& m_window;
    ILinkSink* m_linkSink;
    std::chrono::milliseconds m_timeBudget = kTimeBudget;
    std::string m_lastError;
};
