#pragma once
// The second half of the built-in analysis: runs the HTML parser's script
// page in a hidden browser and turns every navigation the page attempts, and
// every link of the resulting document, into a link for the link sink.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CapturedLink.h"
#include "engine/ScriptPageRunner.h"

#include "engine/XParser.h"

class ILinkSink;
class IScriptPageRunner;

class CScriptParser : public CXParser {
public:
    // The hidden browser this parser loads pages into (not owned). Without
    // one, Parse does nothing and gives false.
    bool SetRunner(IScriptPageRunner* runner)
    {
        m_runner = runner;
        return true;
    }
    bool HasRunner() const { return m_runner != nullptr; }
    // How the last Parse went: why the browser gave no links, and whether
    // the page had more links than it hands over.
    ScriptPageFailure LastFailure() const { return m_lastFailure; }
    bool LastCapped() const { return m_lastCapped; }
    void SetLinkSink(ILinkSink* sink) { m_linkSink = sink; }
    void SetPageTitle(std::string_view title) { m_pageTitle.assign(title); }
    const std::string& PageTitle() const { return m_pageTitle; }

    // True when the script page was loaded into the browser (also when it
    // gave no link). stop ends a browser run early.
    bool Parse(std::string_view scriptPage, std::string_view pageUrl, std::string_view incomingTitle,
               int taskId, int level, const std::atomic<int>& stop);

    // Hands the links the browser found on the page at pageUrl (set by
    // Parse, or first by SetPageUrl) to the link sink as link records.
    void AddLinks(const std::vector<CapturedLink>& links, std::string_view incomingTitle, int taskId, int level);
    // The URL a captured link's record gets; "" for a link the link base
    // refuses for it (no web address, or one of kResultSize bytes or more).
    std::string RecordUrl(std::string url);

private:
    std::string m_pageTitle;
    IScriptPageRunner* m_runner = nullptr;
    ScriptPageFailure m_lastFailure = ScriptPageFailure::None;
    bool m_lastCapped = false;
    ILinkSink* m_linkSink = nullptr;
};

// Leaves out of links, found on the page at pageUrl, those whose record
// would get no URL (RecordUrl): the link base would refuse them. The analyst
// drops them before its answer, so that a page's very long addresses never
// make the answer large.
void DropUnrecordedLinks(std::vector<CapturedLink>& links, std::string_view pageUrl);
