#pragma once
// The page step of a download worker: the task's page script or the built-in
// analysis, which hand the links they find to the link base.
#include <cstddef>
#include <cstdint>
#include <string_view>

class IPageAnalyser {
public:
    virtual ~IPageAnalyser() = default;
    virtual int AnalysePage(std::string_view text, std::string_view url, std::string_view referrer,
                            std::string_view title, int taskId, int level) = 0;
    // The run's stop: ends an analysis in progress.
    virtual void SetStopFlag(int stop) = 0;
    // The last page could not be analysed (the hidden browser failed it), so
    // its links may be missing: the worker records the page as failed.
    virtual bool PageFailed() const { return false; }
    // The status its error row gets (ErrorLogText.h): 0, "Can't get the
    // file", unless the analysis says why.
    virtual int32_t PageFailStatus() const { return 0; }
};
