#include "engine/AnalystWin.h"

#include "engine/LinkBaseSink.h"
#include "engine/XInternetScriptDownloader.h"

std::atomic<int32_t> g_nScriptPages{0};

CAnalystWin::CAnalystWin()
{
    SetLinkSink(&CLinkBaseSink::Instance());
}

CAnalystWin::~CAnalystWin() = default;

void CAnalystWin::SetInternet(CXInternet* internet)
{
    m_htmlParser.SetInternet(nullptr);
    m_internet.reset();
    if (internet != nullptr)
        m_internet = std::make_unique<CXInternetScriptDownloader>(*internet);
    m_htmlParser.SetInternet(m_internet.get());
}

void CAnalystWin::SetInternet(IScriptDownloader* internet)
{
    m_internet.reset();
    m_htmlParser.SetInternet(internet);
}

void CAnalystWin::SetLinkSink(ILinkSink* sink)
{
    m_htmlParser.SetLinkSink(sink);
    m_scriptParser.SetLinkSink(sink);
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
    try {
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
        loaded = m_scriptParser.Parse(m_htmlParser.ScriptPage(), url, title, taskId, level, m_stop);
    } catch (...) {
        loaded = false;
    }
    g_nScriptPages.fetch_add(1);
    return loaded ? 1 : 0;
}
