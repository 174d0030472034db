/*
 * Runs a task's page script in a fresh Lua sandbox for each page, or hands the page to the
 * analysis window when the task has no script. AnalysePage copies the script and the script
 * setting from the running task list, exposes the page as the HTML table, and binds DefaultParser
 * and AddLink back to this hook. Those callbacks re-enter the same window or pass a LinkItem to
 * the link sink. Script errors only set the last error.
 */
#include "engine/PageScriptHook.h"

#include "core/LinkItem.h"
#include "core/RunningTaskList.h"
#include "engine/AnalystWin.h"
#include "engine/LinkBaseSink.h"
#include "engine/LinkSink.h"
#include "platform/script/LuaSandbox.h"

namespace {

// Texts cross into the program as C strings would: up to the first zero byte.
std::string_view UpToNul(std::string_view text)
{
    // Without a zero byte, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

} // namespace

CPageScriptHook::CPageScriptHook(CAnalystWin& window, ILinkSink* linkSink)
    : m_window(window), m_linkSink(linkSink != nullptr ? linkSink : &CLinkBaseSink::Instance())
{
}

int CPageScriptHook::AnalysePage(std::string_view text, std::string_view url, std::string_view referrer,
                                 std::string_view title, int taskId, int level)
{
    // Cleared first, so a page without a script, or for a task that is not running, reports no
    // earlier page's error.
    m_lastError.clear();
    const std::string_view content = UpToNul(text);
    std::string script;
    int scriptSupport = 0;
    {
        // Only the script text and setting are copied out, so the task pointer is not used past
        // this block.
        const RunningTask* task = theRunningTaskList.FindTask(taskId);
        if (task == nullptr)
            return 0;
        script = task->options.script.str();
        scriptSupport = task->options.scriptSupport;
    }
    if (script.empty())
        return m_window.Analyse(content, url, title, taskId, level, scriptSupport);

    kv::ScriptLimits limits;
    limits.memoryBytes = kMemoryLimit;
    limits.timeBudget = m_timeBudget;
    // The window's stop flag becomes the script's stop test.
    limits.stopRequested = [this] { return m_window.StopFlag() != 0; };
    kv::LuaSandbox lua(std::move(limits));
    // The specs give the argument types in order: "sssnn" for content, url, title, taskId and
    // level, and "ssssnn" for url, referrer, title, postData, taskId and level.
    const bool ready =
        lua.SetGlobalTable("HTML",
                           {{"Content", content}, {"Url", UpToNul(url)}, {"Title", UpToNul(title)},
                            {"Referer", UpToNul(referrer)}},
                           {{"TaskID", taskId}, {"Level", level}}) &&
        lua.RegisterFunction("DefaultParser", "sssnn",
                             [this](const kv::ScriptArgs& args) { ScriptDefaultParser(args); }) &&
        lua.RegisterFunction("AddLink", "ssssnn", [this](const kv::ScriptArgs& args) { ScriptAddLink(args); });
    if (!ready) {
        // An empty sandbox error is replaced, because "" means the script ran to its end.
        m_lastError = lua.LastError().empty() ? "the script could not be set up" : lua.LastError();
        return 0;
    }
    if (lua.Run(script, "=task script") != kv::ScriptStatus::Ok)
        m_lastError = lua.LastError();
    // Always 0 after a script, because its links go to the sink and not through the result.
    return 0;
}

void CPageScriptHook::ScriptDefaultParser(const kv::ScriptArgs& args)
{
    // Arguments are counted from 1, so index 4 is taskId and index 5 is level.
    const int taskId = args.Int(4);
    int scriptSupport = 0;
    {
        const RunningTask* task = theRunningTaskList.FindTask(taskId);
        // A task that has stopped running in the meantime gets no analysis.
        if (task == nullptr)
            return;
        scriptSupport = task->options.scriptSupport;
    }
    m_window.Analyse(UpToNul(args.Text(1)), UpToNul(args.Text(2)), UpToNul(args.Text(3)), taskId, args.Int(5),
                     scriptSupport);
}

void CPageScriptHook::ScriptAddLink(const kv::ScriptArgs& args)
{
    LinkItem link;
    link.url = UpToNul(args.Text(1));
    link.referrer = UpToNul(args.Text(2));
    link.title = UpToNul(args.Text(3));
    link.postData = UpToNul(args.Text(4));
    link.taskId = args.Int(5);
    link.level = args.Int(6);
    // Links from a script carry no kind of their own.
    link.kind = LINK_UNKNOWN;
    if (m_linkSink != nullptr)
        m_linkSink->AddLink(link);
}
