#pragma once
// The tasks of the current run (one process list, theRunningTaskList).
//
// The list is filled and emptied on the user-interface thread while no worker
// runs; workers, the link base and the script hook look tasks up meanwhile,
// under the list lock. A task found stays at the same address until the list
// is emptied. Use counts change only under the link base's queue lock; where
// both locks are held, the link base's is taken first.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/RunningTask.h"

class CRunningTaskList {
public:
    // Appends a copy; the task's id, 0 for id 0 (refused, nothing added), or
    // -1 (PRJERR_LIST).
    int32_t Add(const RunningTask& task);
    // The running task with that id, or none.
    RunningTask* FindTask(int32_t id);
    // Counts one more queued link of the task; the changed flag is set when
    // the count becomes 1. An unknown id does nothing.
    void AddRef(int32_t id);
    // Counts one queued link less; the changed flag is set when the count
    // drops to 0 or below.
    void Release(int32_t id);
    // Empties the list (no worker may run).
    void FreeRecords();
    void Clear() { FreeRecords(); }

    size_t Size() const;
    int LastError() const { return m_lastError; }
    // Read and cleared by the project pane when it marks the busy tasks.
    bool IsChanged() const { return m_changed.load(); }
    void SetChanged(bool changed) { m_changed.store(changed); }

private:
    std::deque<RunningTask> m_tasks;  // a deque keeps found tasks in place
    int m_lastError = 0;
    std::atomic<bool> m_changed{false};
    mutable std::mutex m_lock;
};

extern CRunningTaskList theRunningTaskList;
