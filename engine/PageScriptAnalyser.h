#pragma once
// A worker's page step over the real analysis: its analysis window (HTML
// parser and script parser) and the task-script hook, with links going to
// theLinkBase. Without a hidden browser bound, pages of tasks that allow
// scripts are analysed by the HTML parser alone.
#include "engine/AnalystWin.h"
#include "engine/PageAnalyser.h"
#include "engine/PageScriptHook.h"

class CXInternet;

class PageScriptAnalyser final : public IPageAnalyser {
public:
    // internet: the worker's client, which fetches external scripts (may be null).
    explicit PageScriptAnalyser(CXInternet* internet);

    int AnalysePage(std::string_view text, std::string_view url, std::string_view referrer, std::string_view title,
                    int taskId, int level) override
    {
        const int32_t failures = m_window.ScriptFailures();
        const int result = m_hook.AnalysePage(text, url, referrer, title, taskId, level);
        m_pageFailed = m_window.ScriptFailures() != failures;
        m_pageFailStatus = m_pageFailed ? m_window.LastFailureStatus() : 0;
        return result;
    }
    void SetStopFlag(int stop) override { m_window.SetStopFlag(stop); }
    bool PageFailed() const override { return m_pageFailed; }
    int32_t PageFailStatus() const override { return m_pageFailStatus; }

    CAnalystWin& Window() { return m_window; }

private:
    CAnalystWin m_window;
    CPageScriptHook m_hook;
    bool m_pageFailed = false;
    int32_t m_pageFailStatus = 0;
};
