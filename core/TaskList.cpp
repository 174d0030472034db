/*
 * Keeps a project's task records in a vector, with the default record first, together with the
 * last id given out and a count of tasks. Adding assigns the next id from the last one, updating
 * and deleting mark the list dirty, and sorting leaves the first record in place.
 */
#include "core/TaskList.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/ProjectErrors.h"

int32_t CTaskList::AddTask(const TaskRecord& record)
{
    try {
        TaskRecord copy = record;
        copy.MakeFolderName();
        // A nonzero id is replaced by the next one, while id 0 is kept as it is. For example, when
        // the last id is 7, a new task gets 8 and the last id becomes 8.
        if (copy.id != 0)
            copy.id = m_lastTaskId + 1;
        m_tasks.push_back(copy);
        // The counters rise only after the append succeeds, so an exception leaves them unchanged.
        if (copy.id != 0) {
            ++m_lastTaskId;
            ++m_taskCount;
        }
        m_dirty = true;
        return copy.id;
    } catch (const std::exception&) {
        m_lastError = PRJERR_LIST;
        return -1;
    }
}

int CTaskList::UpdateTask(int32_t id, const TaskRecord& record)
{
    TaskRecord* stored = FindTask(id);
    if (!stored)
        return 0;
    // An equal record changes nothing and leaves the dirty flag as it was.
    if (record.Equals(*stored))
        return 1;
    *stored = record;
    stored->MakeFolderName();
    m_dirty = true;
    return 1;
}

TaskRecord* CTaskList::FindTask(int32_t id)
{
    for (TaskRecord& t : m_tasks)
        if (t.id == id)
            return &t;
    return nullptr;
}

const TaskRecord* CTaskList::FindTask(int32_t id) const
{
    // The const form reuses the mutable search, which modifies nothing.
    return const_cast<CTaskList*>(this)->FindTask(id);
}

int32_t CTaskList::DeleteTask(int32_t id)
{
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [id](const TaskRecord& t) { return t.id == id; });
    if (it == m_tasks.end())
        return -1;
    m_tasks.erase(it);
    --m_taskCount;
    m_dirty = true;
    return m_taskCount;
}

void CTaskList::SortTasks(int column, bool ascending)
{
    // With fewer than three records there is at most one task after the default record, so there
    // is nothing to order.
    if (column < 0 || column > 2 || m_tasks.size() < 3)
        return;
    auto key = [column](const TaskRecord& a, const TaskRecord& b) {
        switch (column) {
        case 0:
            return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
        case 1:
            return Compare(a.name, b.name);
        default:
            return Compare(a.startUrl, b.startUrl);
        }
    };
    // The sort starts after the first element, so the default record stays first.
    std::stable_sort(m_tasks.begin() + 1, m_tasks.end(), [&](const TaskRecord& a, const TaskRecord& b) {
        const int c = key(a, b);
        // Equal keys give false in both directions, so the stable sort keeps their order whether
        // ascending or descending.
        return ascending ? c < 0 : c > 0;
    });
}

void CTaskList::Clear()
{
    m_tasks.clear();
    m_taskCount = 0;
    m_lastTaskId = 0;
    m_dirty = false;
}
