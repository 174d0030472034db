#pragma once
// Running tasks and a Queue view double for the link base tests.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/RunningTaskList.h"
#include "engine/QueueNotifier.h"
#include "engine/URLParser.h"

namespace kvtest {

inline RunningTask MakeRunningTask(int32_t id, const std::string& startUrl)
{
    RunningTask task;
    task.id = id;
    task.startUrl = std::make_shared<CURLParser>(startUrl);
    return task;
}

// Fills theRunningTaskList for one test and empties it again at the end.
class RunningTasks {
public:
    RunningTasks() { theRunningTaskList.FreeRecords(); }
    ~RunningTasks() { theRunningTaskList.FreeRecords(); }
    RunningTasks(const RunningTasks&) = delete;
    RunningTasks& operator=(const RunningTasks&) = delete;

    RunningTask& Add(const RunningTask& task)
    {
        theRunningTaskList.Add(task);
        return *theRunningTaskList.FindTask(task.id);
    }
};

// Records what the link base tells the Queue view.
class RecordingQueueView : public IQueueNotifier {
public:
    void PostQueueCommand(uint32_t commandId) override
    {
        std::lock_guard lock(m_lock);
        commands.push_back(commandId);
    }
    void ResetItemCount() override { ++resets; }
    void RefreshItemCount() override { ++refreshes; }

    std::vector<uint32_t> commands;
    int resets = 0;
    int refreshes = 0;

private:
    std::mutex m_lock;
};

} // namespace kvtest
