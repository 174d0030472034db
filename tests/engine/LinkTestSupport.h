#pragma once
// Running tasks and a recording Queue view for the link base tests.
#include <memory>
#include <string>
#include <vector>

#include "core/RunningTaskList.h"
#include "engine/IQueueView.h"
#include "engine/URLParser.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/WindowMessages.h"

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

// A Queue view with a window of the test's thread: records the commands
// posted to it (handled when Commands() pumps them) and the direct calls.
class RecordingQueueView : public IQueueView, public kv::MessageTarget {
public:
    RecordingQueueView() : hwnd(kv::CreateWindowHandle(this)) {}
    ~RecordingQueueView() override { kv::DestroyWindowHandle(hwnd); }
    RecordingQueueView(const RecordingQueueView&) = delete;
    RecordingQueueView& operator=(const RecordingQueueView&) = delete;

    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override
    {
        if (message == kv::WM_COMMAND && lParam == 0)
            commands_.push_back(kv::LOWORD(wParam));
        return 0;
    }
    void ResetItemCount() override { ++resets; }
    void RefreshItemCount() override { ++refreshes; }

    // Every command posted so far, in order.
    const std::vector<uint32_t>& Commands()
    {
        kv::MSG msg;
        while (kv::PeekMessage(&msg, hwnd, kv::PM_REMOVE))
            kv::DispatchMessage(&msg);
        return commands_;
    }
    void ClearCommands()
    {
        Commands();
        commands_.clear();
    }

    const kv::HWND hwnd;
    int resets = 0;
    int refreshes = 0;

private:
    std::vector<uint32_t> commands_;
};

} // namespace kvtest
