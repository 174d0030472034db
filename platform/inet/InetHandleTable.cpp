/*
 * Maps handle ids to shared objects in one process-wide table, with one mutex so that any thread
 * may add, find or remove. Ids start at 1.
 */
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
    std::lock_guard<std::mutex> guard(lock_);
    // The id is taken under the lock, so two threads never get the same one.
    const HINTERNET id = nextId_++;
    objects_.emplace(id, std::move(object));
    return id;
}

std::shared_ptr<InetObject> InetHandleTable::Find(HINTERNET handle) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<InetObject> InetHandleTable::Remove(HINTERNET handle)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = objects_.find(handle);
    if (it == objects_.end())
        return nullptr;
    // Moved out before the erase, so the caller can keep the object alive after its handle is
    // gone.
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
}

} // namespace kv::inet
