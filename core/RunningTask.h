#pragma once
// One task of the current download run, as the workers see it: a copy of the
// task's options and profile, its parsed start URL and names, and the number
// of its links now queued.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ProfileRecord.h"
#include "core/TaskOptions.h"

// The URL parser belongs to the download engine, which builds on this
// library; the run start parses the start URL and hands the parser over.
// A running task never changes it, so copies share it.
class CURLParser;

struct RunningTask {
    int32_t id = 0;                                // never 0 in the list
    std::shared_ptr<const CURLParser> startUrl;    // the task's start URL, parsed
    std::string folderName;                        // for the per-task folder mode
    std::string taskName;                          // for the file-name template
    ProfileRecord profile;                         // the task's picture filter
    TaskOptions options;                           // with the plain site password
    // Links of this task now queued. Changed by the link base under its queue
    // lock; atomic so that a reader outside that lock sees whole values.
    std::atomic<int32_t> useCount{0};

    RunningTask() = default;
    RunningTask(const RunningTask& other);
    RunningTask& operator=(const RunningTask& other);
};
