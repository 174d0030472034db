#pragma once
// Internal to the message layer: the process-wide table of window handles.
//
// Handles come from a counter and are never reused, so a record found for a
// handle is that window's record for the whole run; whether the window still
// lives is its `alive` flag, which changes only under the owner queue's lock.
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/messages/MessageTarget.h"

namespace kv::detail {

class ThreadQueue;

struct WindowRecord {
    HWND handle = nullptr;
    MessageTarget* target = nullptr;
    HWND parent = nullptr;
    int ctrlId = 0;
    std::shared_ptr<ThreadQueue> owner;
    std::atomic<bool> alive{true};
};

class WindowRegistry {
public:
    static WindowRegistry& Instance();

    std::shared_ptr<WindowRecord> Add(MessageTarget* target, HWND parent, int ctrlId,
                                      std::shared_ptr<ThreadQueue> owner);
    // The record of a handle, dead or alive; nullptr for a handle never given
    // out or already removed.
    std::shared_ptr<WindowRecord> Find(HWND h);
    void Remove(HWND h);
    // Marks the window dead and removes it, without the per-thread lookup
    // cache (used while a thread ends, when its cache may be gone).
    void Kill(HWND h);

    // `h` itself and every window below it, parents before children.
    std::vector<std::shared_ptr<WindowRecord>> SubtreeOf(HWND h);
    // True when `h` is `ancestor` or lies below it.
    bool IsSelfOrDescendant(HWND h, HWND ancestor);
    // The direct child of `parent` with the control id, or nullptr.
    HWND ChildWithId(HWND parent, int ctrlId);

private:
    WindowRegistry() = default;

    std::shared_mutex mu_;
    std::unordered_map<uintptr_t, std::shared_ptr<WindowRecord>> map_;
    uintptr_t next_ = 0x10000;
};

} // namespace kv::detail
