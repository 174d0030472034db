#pragma once
// A download worker's page analysis: its HTML parser and its script parser,
// and the stop flag the run sets. The first runs on every page; the second,
// when the task lets scripts run, loads the HTML parser's script page into a
// hidden browser (the runner handed to BindScriptParser).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/HtmlParser.h"
#include "engine/LinkSink.h"
#include "engine/ScriptParser.h"

class CXInternet;
class IScriptDownloader;
class IScriptPageRunner;

// Pages that went through the hidden browser in this run (interlocked, zeroed
// at run start like the other run counters).
extern std::atomic<int32_t> g_nScriptPages;

class CAnalystWin {
public:
    // Pages are analysed up to this many bytes.
    static constexpr size_t kMaxPageLength = 2097151;

    // Links go to theLinkBase until SetLinkSink says otherwise.
    CAnalystWin();
    ~CAnalystWin();

    // Gives the script parser its hidden browser; true.
    bool BindScriptParser(IScriptPageRunner* runner) { return m_scriptParser.SetRunner(runner); }
    // The script parser's close step; nothing to release.
    bool CloseScriptParser() { return true; }

    // Where both parsers hand their links, and the worker's HTTP client
    // (not owned), which fetches the pages' external scripts.
    void SetLinkSink(ILinkSink* sink);
    void SetInternet(CXInternet* internet);
    void SetInternet(IScriptDownloader* internet);

    // 0 when the run is stopping or the HTML parse failed; 1 when the page
    // was analysed without the browser; otherwise whether the browser took
    // the script page.
    int Analyse(std::string_view text, std::string_view url, std::string_view title, int taskId, int level,
                int scriptSupport);

    // On (the default), a script page that holds nothing a browser could run
    // gives the links the browser would collect from it without a browser.
    // Off, every script page goes through the browser.
    void SetInertPageShortcut(bool on) { m_inertShortcut = on; }

    // The run's stop: ends the scan and skips the browser.
    void SetStopFlag(int stop);
    int StopFlag() const { return m_stop.load(); }
    // Script pages that the bound hidden browser failed to analyse (a stop
    // is no failure).
    // A page that had more links than a page hands over counts as failed
    // too: its first links were taken, the rest lost.
    int32_t ScriptFailures() const { return m_nScriptFailures; }
    // The error-row status of the last failure (ErrorLogText.h).
    int32_t LastFailureStatus() const { return m_lastFailureStatus; }

    CHtmlParser& HtmlParser() { return m_htmlParser; }
    CScriptParser& ScriptParser() { return m_scriptParser; }

private:
    // Hands the HTML parser's links on and keeps their URLs for the page.
    struct ParserLinks final : ILinkSink {
        ILinkSink* target = nullptr;
        bool keep = false;
        std::unordered_set<std::string> urls;
        int AddLink(LinkItem& link) override;
    };

    bool AddInertPageLinks(std::string_view url, std::string_view title, int taskId, int level);

    ParserLinks m_parserLinks;
    bool m_inertShortcut = true;
    CHtmlParser m_htmlParser;
    CScriptParser m_scriptParser;
    std::unique_ptr<IScriptDownloader> m_internet;
    std::atomic<int> m_stop{0};
    int32_t m_nScriptFailures = 0;
    int32_t m_lastFailureStatus = 0;
};
