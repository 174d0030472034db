#pragma once
// The hidden browser as the script-page analysis sees it: it loads a
// rewritten page (the HTML parser's script page) into a document whose URL is
// the page's URL, lets its scripts run with no network, fires its select
// lists, submit buttons and forms, captures and cancels every navigation the
// page attempts, and collects the links of the resulting document.
#include <atomic>
#include <string_view>
#include <vector>

#include "engine/CapturedLink.h"

struct ScriptPageResult {
    bool loaded = false;               // the page was written and its links collected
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
