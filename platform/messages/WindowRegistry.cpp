#include "platform/messages/WindowRegistry.h"

#include <algorithm>
#include <mutex>

namespace kv::detail {
namespace {

// Posting threads usually talk to one window again and again: remember the
// last record looked up, so the hot path takes no registry lock. Handles are
// never reused, so a remembered record can never belong to another window.
thread_local uintptr_t t_lastKey = 0;
thread_local std::shared_ptr<WindowRecord> t_lastRecord;

uintptr_t Key(HWND h) { return reinterpret_cast<uintptr_t>(h); }

} // namespace

WindowRegistry& WindowRegistry::Instance()
{
    // Never destroyed: threads that outlive main() may still post.
    static WindowRegistry* registry = new WindowRegistry;
    return *registry;
}

std::shared_ptr<WindowRecord> WindowRegistry::Add(MessageTarget* target, HWND parent, int ctrlId,
                                                  std::shared_ptr<ThreadQueue> owner)
{
    auto rec = std::make_shared<WindowRecord>();
    rec->target = target;
    rec->parent = parent;
    rec->ctrlId = ctrlId;
    rec->owner = std::move(owner);
    std::unique_lock lock(mu_);
    const uintptr_t key = next_++;
    rec->handle = reinterpret_cast<HWND>(key);
    map_.emplace(key, rec);
    return rec;
}

std::shared_ptr<WindowRecord> WindowRegistry::Find(HWND h)
{
    const uintptr_t key = Key(h);
    if (key == 0)
        return nullptr;
    if (key == t_lastKey)
        return t_lastRecord;
    std::shared_ptr<WindowRecord> rec;
    {
        std::shared_lock lock(mu_);
        auto it = map_.find(key);
        if (it == map_.end())
            return nullptr;
        rec = it->second;
    }
    t_lastKey = key;
    t_lastRecord = rec;
    return rec;
}

void WindowRegistry::Remove(HWND h)
{
    std::unique_lock lock(mu_);
    map_.erase(Key(h));
}

void WindowRegistry::Kill(HWND h)
{
    std::unique_lock lock(mu_);
    auto it = map_.find(Key(h));
    if (it == map_.end())
        return;
    it->second->alive.store(false, std::memory_order_release);
    map_.erase(it);
}

std::vector<std::shared_ptr<WindowRecord>> WindowRegistry::SubtreeOf(HWND h)
{
    std::vector<std::shared_ptr<WindowRecord>> out;
    std::shared_lock lock(mu_);
    auto self = map_.find(Key(h));
    if (self == map_.end())
        return out;
    out.push_back(self->second);
    // Breadth-first over the parent links; window counts are small.
    for (size_t i = 0; i < out.size(); ++i) {
        const HWND parent = out[i]->handle;
        for (const auto& [key, rec] : map_)
            if (rec->parent == parent)
                out.push_back(rec);
    }
    return out;
}

bool WindowRegistry::IsSelfOrDescendant(HWND h, HWND ancestor)
{
    // A parent always exists before its child, so the chain has no cycles.
    while (h) {
        if (h == ancestor)
            return true;
        auto rec = Find(h);
        if (!rec)
            return false;
        h = rec->parent;
    }
    return false;
}

HWND WindowRegistry::ChildWithId(HWND parent, int ctrlId)
{
    std::shared_lock lock(mu_);
    HWND found = nullptr;
    for (const auto& [key, rec] : map_)
        if (rec->parent == parent && rec->ctrlId == ctrlId && rec->alive.load()
            && (!found || Key(rec->handle) < Key(found)))
            found = rec->handle;  // the earliest created, as the first in Z order
    return found;
}

} // namespace kv::detail
