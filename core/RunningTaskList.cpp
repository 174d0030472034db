/*
 * Keeps the tasks of the current run in a deque guarded by one mutex, and counts each task's
 * queued links. The changed flag is raised when a count reaches 1 or drops to 0 or below. FindTask
 * hands back a pointer that is used after the lock is released, so the list must not change while
 * workers run.
 */
#include "core/RunningTaskList.h"

#include <exception>
#include <system_error>

#include "core/ProjectErrors.h"

CRunningTaskList theRunningTaskList;

int32_t CRunningTaskList::Add(const RunningTask& task)
{
    // Id 0 is refused, so a task in the list never has id 0.
    if (task.id == 0)
        return 0;
    try {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(task);
        return task.id;
    } catch (const std::exception&) {
        m_lastError = PRJERR_LIST;
        return -1;
    }
}

RunningTask* CRunningTaskList::FindTask(int32_t id)
{
    try {
        std::lock_guard lock(m_lock);
        for (RunningTask& t : m_tasks)
            if (t.id == id)
                return &t;
    } catch (const std::system_error&) {
        // The lock could not be taken: nothing is found.
    }
    return nullptr;
}

void CRunningTaskList::AddRef(int32_t id)
{
    if (RunningTask* t = FindTask(id))
        if (t->useCount.fetch_add(1) + 1 == 1)
            m_changed.store(true);
}

void CRunningTaskList::Release(int32_t id)
{
    if (RunningTask* t = FindTask(id))
        if (t->useCount.fetch_sub(1) - 1 <= 0)
            m_changed.store(true);
}

void CRunningTaskList::FreeRecords()
{
    std::lock_guard lock(m_lock);
    // Swapping with an empty deque releases its storage, which clear() need not do.
    std::deque<RunningTask>().swap(m_tasks);
}

size_t CRunningTaskList::Size() const
{
    std::lock_guard lock(m_lock);
    return m_tasks.size();
}
