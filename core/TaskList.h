#pragma once
// The task list of a project: its records (the default record, id 0, first),
// the last task id given out and the task count. The project object keeps one
// and offers these operations as its own; they run on the user-interface
// thread only, without a lock. Failures of the list set PRJERR_LIST.
#include <cstdint>
#include <vector>

#include "core/TaskRecord.h"

class CTaskList {
public:
    // Gives the record its folder name and, unless its id is 0, the next task
    // id (last id and count rise by 1). Appends a copy; the id, or -1.
    int32_t AddTask(const TaskRecord& record);
    // 0 when no task has `id`; 1 when found, storing the record (with a fresh
    // folder name) only when it differs from the stored one.
    int UpdateTask(int32_t id, const TaskRecord& record);
    TaskRecord* FindTask(int32_t id);
    const TaskRecord* FindTask(int32_t id) const;
    // The new count, or -1 when no task has `id`.
    int32_t DeleteTask(int32_t id);
    // Sorts all records but the first by id (column 0), name (1) or start URL
    // (2), texts by byte order; stable. Any other column changes nothing.
    void SortTasks(int column, bool ascending);

    // Empties the list and resets the counters.
    void Clear();

    std::vector<TaskRecord>& Tasks() { return m_tasks; }
    const std::vector<TaskRecord>& Tasks() const { return m_tasks; }
    int32_t TaskCount() const { return m_taskCount; }
    void SetTaskCount(int32_t count) { m_taskCount = count; }
    int32_t LastTaskId() const { return m_lastTaskId; }
    void SetLastTaskId(int32_t id) { m_lastTaskId = id; }
    bool IsDirty() const { return m_dirty; }
    void SetDirty(bool dirty) { m_dirty = dirty; }
    int LastError() const { return m_lastError; }

private:
    int32_t m_taskCount = 0;
    int32_t m_lastTaskId = 0;
    std::vector<TaskRecord> m_tasks;
    int m_lastError = 0;
    bool m_dirty = false;
};
