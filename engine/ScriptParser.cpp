/*
 * Runs a script page through the runner and turns its captured links into link records. Parse
 * resets the last outcome and sets the page URL used for resolving. On success it hands the
 * runner's links to AddLinks, which resolves each through RecordUrl and passes it to the link
 * sink. DropUnrecordedLinks reuses RecordUrl with a throwaway parser to filter links.
 */
#include "engine/ScriptParser.h"

#include <vector>

#include "core/LinkItem.h"
#include "engine/LinkSink.h"
#include "engine/ScriptPageRunner.h"
#include "platform/text/Text.h"

bool CScriptParser::Parse(std::string_view scriptPage, std::string_view pageUrl, std::string_view incomingTitle,
                          int taskId, int level, const std::atomic<int>& stop)
{
    // Reset first, so no return reports the previous page's outcome.
    m_lastFailure = ScriptPageFailure::None;
    m_lastCapped = false;
    if (m_runner == nullptr)
        return false;
    // Set before the run, so RecordUrl resolves captured URLs against this page.
    SetPageUrl(pageUrl);

    const ScriptPageResult result = m_runner->Run(scriptPage, pageUrl, stop);
    if (!result.loaded) {
        // A runner that gives no reason is reported as Failed, so a page that did not load is
        // never left at None.
        m_lastFailure = result.failure == ScriptPageFailure::None ? ScriptPageFailure::Failed : result.failure;
        return false;
    }
    m_lastCapped = result.capped;

    AddLinks(result.links, incomingTitle, taskId, level);
    return true;
}

std::string CScriptParser::RecordUrl(std::string url)
{
    // A URL the page wrote in quotes loses them.
    if (!url.empty() && (url.front() == '\'' || url.front() == '"')) {
        // Both ends become blanks for TrimBlanks to strip, so "\"a.jpg\"" becomes a.jpg; the last
        // character is blanked whether or not it is a quote.
        url.front() = ' ';
        url.back() = ' ';
    }
    url = kv::TrimBlanks(url);
    const char* resolved = ResolveUrl(url);
    return resolved ? resolved : "";
}

void CScriptParser::AddLinks(const std::vector<CapturedLink>& links, std::string_view incomingTitle, int taskId,
                             int level)
{
    // An incoming title shorter than 8 characters gives way to the page's own title, e.g. "Home".
    const std::string fallbackTitle(incomingTitle.size() >= 8 ? incomingTitle : std::string_view(m_pageTitle));
    for (const CapturedLink& captured : links) {
        LinkItem link;
        link.title = kv::TrimBlanks(captured.title);
        if (link.title.empty())
            link.title = fallbackTitle;
        link.url = RecordUrl(captured.url);
        link.postData = captured.post;
        link.referrer = m_baseUrl;
        link.taskId = taskId;
        link.kind = LINK_UNKNOWN;
        // Links found here sit one level below the page.
        link.level = level + 1;
        if (m_linkSink != nullptr)
            m_linkSink->AddLink(link);
    }
}

void DropUnrecordedLinks(std::vector<CapturedLink>& links, std::string_view pageUrl)
{
    CScriptParser parser;
    parser.SetPageUrl(pageUrl);
    std::erase_if(links, [&](const CapturedLink& link) { return parser.RecordUrl(link.url).empty(); });
}
