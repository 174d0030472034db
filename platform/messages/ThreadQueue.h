#pragma once
// Internal to the message layer: the message queue of one thread.
//
// Any thread may post or send to a window; the message lands in the queue of
// the thread that owns the window. Only the owner takes messages out. Lock
// rule: a thread never holds two queue locks at once, and the registry's lock
// is only ever taken inside a queue lock, never the other way round.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/messages/WindowRegistry.h"

namespace kv::detail {

// A message sent from another thread, waiting for the owner to handle it.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;
    std::atomic<bool> done{false};  // set under the sender queue's lock
};

class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The calling thread's queue, made on first use.
    static const std::shared_ptr<ThreadQueue>& Current();
    // Wakes every thread's loop (the clock moved).
    static void WakeAll();

    std::thread::id ThreadId() const { return threadId_; }

    // --- any thread ---
    void AddWindow(HWND h);
    // Queues a posted message; false when the window died or the thread ended.
    bool Post(WindowRecord* rec, const MSG& msg);
    // Queues a sent message; false when the window died or the thread ended.
    bool PushSent(WindowRecord* rec, const std::shared_ptr<SentMessage>& sm);
    // Takes a sent message back that the owner has not started; false when the
    // owner already took it.
    bool RemoveSent(const SentMessage* sm);
    bool SetTimer(WindowRecord* rec, UINT_PTR id, int64_t intervalMs);
    bool KillTimer(HWND h, UINT_PTR id);
    // Makes the owner's loop look at its queue again.
    void Wake();
    // The wake handler runs (on the waking thread) the first time something
    // arrives after ArmWake(); the Qt adapter uses it to post an event.
    void SetWakeHandler(std::function<void()> handler);
    void ArmWake();

    // --- owner thread only ---
    // Handles every message other threads have sent to this thread.
    void ServeSent();
    // The next message for `filter` (nullptr: any window of the thread):
    // sent messages are handled first, then posted messages in order, then
    // WM_QUIT (only without a filter, and only when allowQuit), then a due
    // WM_TIMER. Messages for other windows stay queued.
    bool Peek(MSG* out, HWND filter, UINT flags, bool allowQuit);
    // Blocks until something may have arrived for `filter`, or the deadline.
    void WaitForWork(HWND filter,
                     std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // Waits for the reply to `sm`, handling what is sent to this thread
    // meanwhile. False when the deadline passed first.
    bool WaitForReply(SentMessage& sm, std::optional<std::chrono::steady_clock::time_point> deadline);
    // Waits until `pred` holds or the deadline passes, handling sent messages;
    // `pred` is polled at least every few milliseconds.
    bool WaitServing(const std::function<bool()>& pred, std::chrono::steady_clock::time_point deadline);
    void PostQuit(int code);
    bool QuitPending();
    // The earliest due time of a timer for `filter`, or nullopt.
    std::optional<int64_t> NextTimerDue(HWND filter);
    // Whether a posted message, sent message or due timer waits for `filter`.
    bool HasWork(HWND filter);
    // Kills the windows (already marked in the registry's subtree order): drops
    // their posted messages and timers and fails the sends waiting for them.
    void DropWindows(const std::vector<std::shared_ptr<WindowRecord>>& dead);
    // The thread ends: its windows die, waiting senders get 0.
    void Shutdown();

    // Completes a sent message and wakes its sender.
    static void Complete(SentMessage& sm, LRESULT result);

private:
    struct TimerEntry {
        int64_t interval = 0;
        int64_t due = 0;
    };
    using TimerKey = std::pair<uintptr_t, UINT_PTR>;

    void PullIncomingLocked();
    bool MatchesFilter(HWND h, HWND filter);
    std::map<TimerKey, TimerEntry>::iterator DueTimerLocked(HWND filter, int64_t now);
    void NotifyLocked(bool& notify, std::shared_ptr<const std::function<void()>>& wake);
    static void Signal(ThreadQueue& q, bool notify, const std::shared_ptr<const std::function<void()>>& wake);

    const std::thread::id threadId_;
    std::mutex mu_;
    std::condition_variable cv_;
    // Guarded by mu_.
    std::deque<MSG> incoming_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::map<TimerKey, TimerEntry> timers_;
    std::unordered_set<uintptr_t> windows_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool exited_ = false;
    bool wakeRequested_ = false;
    int sleepers_ = 0;
    bool wakeArmed_ = false;
    std::shared_ptr<const std::function<void()>> wakeHandler_;
    // Owner thread only: posted messages already taken out of incoming_, in order.
    std::deque<MSG> local_;
};

} // namespace kv::detail
