/*
 * Binds the worker's client, when given, to the analysis window.
 */
#include "engine/PageScriptAnalyser.h"

PageScriptAnalyser::PageScriptAnalyser(CXInternet* internet) : m_hook(m_window)
{
    if (internet != nullptr)
        m_window.SetInternet(internet);
}
