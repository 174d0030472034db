/*
 * Runs one page through the HTML parser and, when scripts may run, through the script parser, and
 * hands both parsers' links to one sink. Analyse parses the HTML first and stops there when there
 * is no script page, when the task allows no scripts or when the run is stopping. Otherwise it
 * tries the inert-page shortcut first and falls back to the script parser. ParserLinks stands
 * between the HTML parser and the sink and records each URL it passes on, so the shortcut can tell
 * which links were already handed over. Failures of the bound browser are counted, with the status
 * of the last one.
 */
#include "engine/AnalystWin.h"

#include "engine/ErrorLogText.h"
#include "engine/InertPage.h"
#include "engine/LinkBaseSink.h"
#include "engine/XInternetScriptDownloader.h"

// Raised once for each page taken by the inert-page shortcut and once for each page given to the
// script parser, whether or not that parse succeeded.
std::atomic<int32_t> g_nScriptPages{0};

CAnalystWin::CAnalystWin()
{
    SetLinkSink(&CLinkBaseSink::Instance());
}

CAnalystWin::~CAnalystWin() = default;

void CAnalystWin::SetInternet(CXInternet* internet)
{
    // The parser is detached before the owned downloader is released, so it does not hold a
    // pointer to the old one while it is destroyed.
    m_htmlParser.SetInternet(nullptr);
    m_internet.reset();
    if (internet != nullptr)
        m_internet = std::make_unique<CXInternetScriptDownloader>(*internet);
    m_htmlParser.SetInternet(m_internet.get());
}

void CAnalystWin::SetInternet(IScriptDownloader* internet)
{
    // The caller keeps ownership of this downloader; any downloader this object built from a
    // CXInternet is released.
    m_internet.reset();
    m_htmlParser.SetInternet(internet);
}

void CAnalystWin::SetLinkSink(ILinkSink* sink)
{
    // Only the HTML parser goes through the recording wrapper; the script parser hands its links
    // to the sink directly.
    m_parserLinks.target = sink;
    m_htmlParser.SetLinkSink(&m_parserLinks);
    m_scriptParser.SetLinkSink(sink);
}

int CAnalystWin::ParserLinks::AddLink(LinkItem& link)
{
    if (keep)
        urls.insert(link.url);  // before the sink may rewrite it
    // With no sink, the link is only recorded and 0 is returned.
    return target != nullptr ? target->AddLink(link) : 0;
}

bool CAnalystWin::AddInertPageLinks(std::string_view url, std::string_view title, int taskId, int level)
{
    std::vector<InertPageLink> found;
    // False when the script page holds something a browser would have to run; Analyse then falls
    // back to the script parser.
    if (!CollectInertPageLinks(m_htmlParser.ScriptPage(), url, found, &m_stop))
        return false;
    m_scriptParser.SetPageUrl(url);
    std::vector<CapturedLink> links;
    links.reserve(found.size());
    for (InertPageLink& f : found) {
        // A title the browser takes from the page's layout matters only for
        // a link the HTML parser did not hand over already: the link base
        // keeps the first record of a URL and refuses its repeats.
        if (!f.titleKnown && m_parserLinks.urls.count(m_scriptParser.RecordUrl(f.link.url)) == 0)
            return false;
        links.push_back(std::move(f.link));
    }
    m_scriptParser.AddLinks(links, title, taskId, level);
    return true;
}

void CAnalystWin::SetStopFlag(int stop)
{
    m_stop.store(stop);
    m_htmlParser.SetStopFlag(stop);
}

int CAnalystWin::Analyse(std::string_view text, std::string_view url, std::string_view title, int taskId,
                         int level, int scriptSupport)
{
    if (m_stop.load() != 0)
        return 0;
    m_htmlParser.SetScriptPageFlag(scriptSupport);
    // The recorded URLs belong to the current page only, and they are kept only when the shortcut
    // could be used.
    m_parserLinks.urls.clear();
    m_parserLinks.keep = scriptSupport != 0 && m_inertShortcut;
    try {
        // A string_view substr with a count past the end just takes the whole text, so short pages
        // pass unchanged.
        if (!m_htmlParser.Parse(text.substr(0, kMaxPageLength), url, title, taskId, level))
            return 0;
    } catch (...) {
        return 0;
    }
    if (m_htmlParser.ScriptPage().empty() || scriptSupport == 0 || m_stop.load() != 0)
        return 1;

    m_scriptParser.SetPageTitle(m_htmlParser.PageTitle());
    if (m_stop.load() != 0)
        return 0;
    bool loaded = false;
    try {
        if (m_inertShortcut && AddInertPageLinks(url, title, taskId, level)) {
            g_nScriptPages.fetch_add(1);
            return 1;
        }
        // A stop ends the reading early: the page is not handed on.
        if (m_stop.load() != 0)
            return 0;
        loaded = m_scriptParser.Parse(m_htmlParser.ScriptPage(), url, title, taskId, level, m_stop);
    } catch (...) {
        loaded = false;
    }
    g_nScriptPages.fetch_add(1);
    // A stop is no failure, and without a bound runner nothing is counted.
    if (!loaded && m_stop.load() == 0 && m_scriptParser.HasRunner()) {
        ++m_nScriptFailures;
        switch (m_scriptParser.LastFailure()) {
        case ScriptPageFailure::Late:
            m_lastFailureStatus = ERRLOG_ANALYSIS_LATE;
            break;
        case ScriptPageFailure::NotStarted:
            m_lastFailureStatus = ERRLOG_ANALYST_NOT_STARTED;
            break;
        case ScriptPageFailure::TooLarge:
            m_lastFailureStatus = ERRLOG_ANALYSIS_TOO_LARGE;
            break;
        default:
            m_lastFailureStatus = ERRLOG_ANALYSIS_FAILED;
            break;
        }
    } else if (loaded && m_scriptParser.LastCapped()) {
        ++m_nScriptFailures;
        m_lastFailureStatus = ERRLOG_TOO_MANY_LINKS;
    }
    return loaded ? 1 : 0;
}
