#include "platform/inet/InetHandleTable.h"

namespace kv::inet {

InetHandleTable& InetHandleTable::Instance()
{
    // Never destroyed: handles may still be closed by code that runs while
    // the process exits.
    static InetHandleTable* table = new InetHandleTable;
    return *table;
}

HINTERNET InetHandleTable::Add(std::shared_ptr<InetObject> object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const HINTERNET id = m_nextId++;
    m_objects.emplace(id, std::move(object));
    return id;
}

std::shared_ptr<InetObject> InetHandleTable::Find(HINTERNET handle) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<InetObject> InetHandleTable::Remove(HINTERNET handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_objects.find(handle);
    if (it == m_objects.end())
        return nullptr;
    auto object = std::move(it->second);
    m_objects.erase(it);
    return object;
}

} // namespace kv::inet
