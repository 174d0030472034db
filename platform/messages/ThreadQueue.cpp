/*
 * Each thread owns one ThreadQueue, created on first use and shut down by a thread_local holder
 * when the thread ends. Other threads push posted messages into incoming_ and sent messages into
 * sent_ under mu_; the peeking side moves incoming_ into local_, which is used outside the lock.
 * Timers live in a map keyed by window and id and come out as WM_TIMER messages when due. Each
 * push notifies the condition variable only when someone sleeps, and fires an armed wake handler
 * once. A global list of weak pointers lets WakeAll reach every live queue when the clock moves.
 */
#include "platform/messages/ThreadQueue.h"

#include <algorithm>
#include <limits>

#include "platform/messages/MessageClock.h"

namespace kv::detail {
namespace {

// Handles are opaque pointers; as integers they give the ordered, hashable key that the window set
// and timer map use.
uintptr_t Key(HWND h) { return reinterpret_cast<uintptr_t>(h); }

// Every queue, so a moved clock can wake them all. Never destroyed.
struct QueueList {
    std::mutex mu;
    std::vector<std::weak_ptr<ThreadQueue>> queues;
};
QueueList& AllQueues()
{
    // Never destroyed, so Current and WakeAll stay usable while static objects are being torn
    // down.
    static QueueList* list = new QueueList;
    return *list;
}

// Owns the thread's queue; when the thread ends, its windows end with it.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        // Other threads may still hold the shared_ptr after this thread ends; the exited_ flag set
        // by Shutdown makes their later posts fail.
        if (queue)
            queue->Shutdown();
    }
};
thread_local QueueHolder t_holder;

} // namespace

ThreadQueue::ThreadQueue() : threadId_(std::this_thread::get_id()) {}
ThreadQueue::~ThreadQueue() = default;

const std::shared_ptr<ThreadQueue>& ThreadQueue::Current()
{
    if (!t_holder.queue) {
        t_holder.queue = std::make_shared<ThreadQueue>();
        auto& all = AllQueues();
        std::lock_guard lock(all.mu);
        // Expired entries of ended threads are pruned each time a queue is created, so the list
        // does not grow with every thread ever started.
        std::erase_if(all.queues, [](const auto& w) { return w.expired(); });
        all.queues.push_back(t_holder.queue);
    }
    return t_holder.queue;
}

void ThreadQueue::WakeAll()
{
    // Live queues are copied out first, so Wake, which locks each queue's mutex and may call its
    // handler, runs without the list lock held.
    std::vector<std::shared_ptr<ThreadQueue>> live;
    {
        auto& all = AllQueues();
        std::lock_guard lock(all.mu);
        for (const auto& w : all.queues)
            if (auto q = w.lock())
                live.push_back(std::move(q));
    }
    for (const auto& q : live)
        q->Wake();
}

void ThreadQueue::NotifyLocked(bool& notify, std::shared_ptr<const std::function<void()>>& wake)
{
    // Runs with mu_ held and only decides what to signal. Signal does the notify and the handler
    // call after the lock is released, so a wake handler can call back into this queue without
    // deadlock.
    notify = sleepers_ > 0;
    // The handler fires once per arming; later pushes do not call it again until ArmWake or
    // SetWakeHandler arms it again.
    if (wakeArmed_ && wakeHandler_) {
        wakeArmed_ = false;
        wake = wakeHandler_;
    }
}

void ThreadQueue::Signal(ThreadQueue& q, bool notify, const std::shared_ptr<const std::function<void()>>& wake)
{
    if (notify)
        q.cv_.notify_all();
    if (wake)
        (*wake)();
}

void ThreadQueue::AddWindow(HWND h)
{
    std::lock_guard lock(mu_);
    windows_.insert(Key(h));
}

bool ThreadQueue::Post(WindowRecord* rec, const MSG& msg)
{
    bool notify = false;
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(mu_);
        // A null rec is a thread message with no window, so only exited_ is checked for it.
        if (exited_ || (rec && !rec->alive.load(std::memory_order_relaxed)))
            return false;
        incoming_.push_back(msg);
        NotifyLocked(notify, wake);
    }
    Signal(*this, notify, wake);
    return true;
}

bool ThreadQueue::PushSent(WindowRecord* rec, const std::shared_ptr<SentMessage>& sm)
{
    bool notify = false;
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(mu_);
        // rec is dereferenced here, so a send always carries a window record.
        if (exited_ || !rec->alive.load(std::memory_order_relaxed))
            return false;
        sent_.push_back(sm);
        NotifyLocked(notify, wake);
    }
    Signal(*this, notify, wake);
    return true;
}

// Returns false when ServeSent, DropWindows or Shutdown already took the message out of sent_.
bool ThreadQueue::RemoveSent(const SentMessage* sm)
{
    std::lock_guard lock(mu_);
    auto it = std::find_if(sent_.begin(), sent_.end(), [sm](const auto& p) { return p.get() == sm; });
    if (it == sent_.end())
        return false;
    sent_.erase(it);
    return true;
}

bool ThreadQueue::SetTimer(WindowRecord* rec, UINT_PTR id, int64_t intervalMs)
{
    bool notify = false;
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(mu_);
        if (exited_ || !rec->alive.load(std::memory_order_relaxed))
            return false;
        // Setting an existing window and id pair again replaces its interval and restarts it from
        // now. For example, interval 100 at time 1000 is next due at 1100.
        timers_[{Key(rec->handle), id}] = TimerEntry{intervalMs, MessageClockNow() + intervalMs};
        // wakeRequested_ makes a sleeping WaitForWork return and recompute its sleep, since the
        // new timer may be due sooner than the one it was sleeping for.
        wakeRequested_ = true;
        NotifyLocked(notify, wake);
    }
    Signal(*this, notify, wake);
    return true;
}

bool ThreadQueue::KillTimer(HWND h, UINT_PTR id)
{
    std::lock_guard lock(mu_);
    return timers_.erase({Key(h), id}) > 0;
}

void ThreadQueue::Wake()
{
    bool notify = false;
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(mu_);
        wakeRequested_ = true;
        NotifyLocked(notify, wake);
    }
    Signal(*this, notify, wake);
}

void ThreadQueue::SetWakeHandler(std::function<void()> handler)
{
    std::lock_guard lock(mu_);
    // Stored as a shared_ptr to const, so a signaller can keep its own reference and call it after
    // dropping mu_ even if another thread replaces the handler meanwhile.
    wakeHandler_ = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    wakeArmed_ = true;
}

void ThreadQueue::ArmWake()
{
    std::lock_guard lock(mu_);
    wakeArmed_ = true;
}

void ThreadQueue::Complete(SentMessage& sm, LRESULT result)
{
    // The result and done flag are written under the sender's mutex, because the sender sleeps on
    // its own cv_ in WaitForReply. The release store serves the lock-free spin that also reads
    // done.
    ThreadQueue& sender = *sm.sender;
    bool notify = false;
    {
        std::lock_guard lock(sender.mu_);
        sm.result = result;
        sm.done.store(true, std::memory_order_release);
        notify = sender.sleepers_ > 0;
    }
    if (notify)
        sender.cv_.notify_all();
}

// Takes one message at a time and releases the lock around the handler, so the handler can post or
// send, even to this thread. Messages sent meanwhile are served in the same call.
void ThreadQueue::ServeSent()
{
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        {
            std::lock_guard lock(mu_);
            if (sent_.empty())
                return;
            sm = std::move(sent_.front());
            sent_.pop_front();
        }
        LRESULT result = 0;
        auto rec = WindowRegistry::Instance().Find(sm->hwnd);
        // The record must still be alive and belong to this queue; otherwise the sender gets 0 and
        // no handler runs.
        if (rec && rec->alive.load(std::memory_order_acquire) && rec->owner.get() == this)
            result = rec->target->WndProc(sm->message, sm->wParam, sm->lParam);
        Complete(*sm, result);
    }
}

void ThreadQueue::PullIncomingLocked()
{
    if (incoming_.empty())
        return;
    // Swapping moves the whole batch without copying when local_ is empty; otherwise new messages
    // are appended behind those still waiting, which keeps post order.
    if (local_.empty()) {
        local_.swap(incoming_);
    } else {
        for (auto& m : incoming_)
            local_.push_back(m);
        incoming_.clear();
    }
}

bool ThreadQueue::MatchesFilter(HWND h, HWND filter)
{
    // nullptr means every window; otherwise the filter window itself or any window the registry
    // places below it matches.
    return filter == nullptr || h == filter || WindowRegistry::Instance().IsSelfOrDescendant(h, filter);
}

std::map<ThreadQueue::TimerKey, ThreadQueue::TimerEntry>::iterator
ThreadQueue::DueTimerLocked(HWND filter, int64_t now)
{
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        // The earliest due timer wins, and the filter is checked only for candidates that would
        // beat the current best. With dues 900 and 950 both at or before now 1000, the 900 one
        // comes first; on a tie the earlier key in map order stays.
        if (it->second.due > now)
            continue;
        if (best != timers_.end() && best->second.due <= it->second.due)
            continue;
        if (MatchesFilter(reinterpret_cast<HWND>(it->first.first), filter))
            best = it;
    }
    return best;
}

bool ThreadQueue::Peek(MSG* out, HWND filter, UINT flags, bool allowQuit)
{
    // Sends are served first, whatever the filter, so a filtered peek still answers other threads
    // waiting on this one.
    ServeSent();
    const bool remove = (flags & PM_REMOVE) != 0;
    {
        std::lock_guard lock(mu_);
        PullIncomingLocked();
    }
    // Posted messages come before WM_QUIT and timers, and the first one matching the filter is
    // taken even when unmatched ones wait ahead of it.
    for (auto it = local_.begin(); it != local_.end(); ++it) {
        if (!MatchesFilter(it->hwnd, filter))
            continue;
        *out = *it;
        if (remove) {
            if (it == local_.begin())
                local_.pop_front();
            else
                local_.erase(it);
        }
        return true;
    }
    std::lock_guard lock(mu_);
    // WM_QUIT is built from the quit_ flag, so two PostQuit calls give one message carrying the
    // last code. It goes only to unfiltered peeks that allow it.
    if (allowQuit && filter == nullptr && quit_) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(quitCode_)), 0};
        if (remove)
            quit_ = false;
        return true;
    }
    const int64_t now = MessageClockNow();
    auto t = DueTimerLocked(filter, now);
    if (t == timers_.end())
        return false;
    *out = MSG{reinterpret_cast<HWND>(t->first.first), WM_TIMER, t->first.second, 0};
    if (remove) {
        // The timer keeps its own period: intervals that passed unserved
        // coalesce into this one message.
        TimerEntry& e = t->second;
        // For example, with interval 100, due 1000 and now 1250, the factor is 250/100+1 = 3, so
        // due becomes 1300. When now equals due, it moves on by exactly one interval.
        e.due += e.interval * ((now - e.due) / e.interval + 1);
    }
    return true;
}

// Returns the earliest due time among the filter's timers, even one already past, or nothing when
// the filter has no timers.
std::optional<int64_t> ThreadQueue::NextTimerDue(HWND filter)
{
    std::lock_guard lock(mu_);
    std::optional<int64_t> best;
    for (const auto& [key, e] : timers_)
        if ((!best || e.due < *best) && MatchesFilter(reinterpret_cast<HWND>(key.first), filter))
            best = e.due;
    return best;
}

// Follows Peek's order without taking anything: any pending send counts whatever the filter, then
// a matching posted message, then a due timer. A pending quit is not counted.
bool ThreadQueue::HasWork(HWND filter)
{
    {
        std::lock_guard lock(mu_);
        if (!sent_.empty())
            return true;
        PullIncomingLocked();
    }
    for (const auto& m : local_)
        if (MatchesFilter(m.hwnd, filter))
            return true;
    std::lock_guard lock(mu_);
    return DueTimerLocked(filter, MessageClockNow()) != timers_.end();
}

void ThreadQueue::WaitForWork(HWND filter, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock lock(mu_);
    for (;;) {
        // Any post or send wakes the wait, even one for a window outside the filter, as do a Wake
        // or, for an unfiltered wait, a pending quit; returning consumes wakeRequested_.
        if (!sent_.empty() || !incoming_.empty() || wakeRequested_ || (filter == nullptr && quit_)) {
            wakeRequested_ = false;
            return;
        }
        std::optional<int64_t> due;
        for (const auto& [key, e] : timers_)
            if ((!due || e.due < *due) && MatchesFilter(reinterpret_cast<HWND>(key.first), filter))
                due = e.due;
        const int64_t now = MessageClockNow();
        if (due && *due <= now)
            return;
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return;
        auto until = std::chrono::steady_clock::time_point::max();
        // Only with the system clock can a due time become a sleep length; for example, due 1500
        // at now 1200 sleeps 300 ms. Any other clock leaves the sleep unbounded apart from the
        // deadline.
        if (due && MessageClockIsSystem())
            until = std::chrono::steady_clock::now() + std::chrono::milliseconds(*due - now);
        if (deadline)
            until = std::min(until, *deadline);
        // sleepers_ tells signallers whether a notify is needed at all.
        ++sleepers_;
        if (until == std::chrono::steady_clock::time_point::max())
            cv_.wait(lock);
        else
            cv_.wait_until(lock, until);
        --sleepers_;
        // A timer that fell due during the sleep returns at once; anything else, spurious wake-ups
        // included, is re-examined from the top.
        if (due && MessageClockNow() >= *due)
            return;
    }
}

bool ThreadQueue::WaitForReply(SentMessage& sm, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // Most handlers answer within microseconds: spin a little before going to
    // sleep, which saves the sender's own wake-up in the round trip.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
    // done is checked every turn, but the clock only every 64 turns, to keep the spin cheap.
    for (int i = 0; !sm.done.load(std::memory_order_acquire); ++i) {
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= spinUntil)
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (;;) {
        // Sends to this thread are served while it waits, so two threads sending to each other do
        // not deadlock.
        ServeSent();
        if (sm.done.load(std::memory_order_acquire))
            return true;
        std::unique_lock lock(mu_);
        // Checked again under mu_: Complete sets done under this same mutex, so a reply cannot
        // slip in between this check and the wait.
        if (sm.done.load(std::memory_order_acquire))
            return true;
        if (!sent_.empty())
            continue;
        ++sleepers_;
        bool timedOut = false;
        if (deadline)
            timedOut = cv_.wait_until(lock, *deadline) == std::cv_status::timeout;
        else
            cv_.wait(lock);
        --sleepers_;
        // A timeout gives up only when neither the reply nor a new send arrived; otherwise the
        // loop goes round once more.
        if (timedOut && !sm.done.load(std::memory_order_acquire) && sent_.empty())
            return false;
    }
}

// Polls pred, whose state may change without any signal, so the sleep is cut into 2 ms slices with
// sends served between checks.
bool ThreadQueue::WaitServing(const std::function<bool()>& pred, std::chrono::steady_clock::time_point deadline)
{
    constexpr auto kSlice = std::chrono::milliseconds(2);
    for (;;) {
        ServeSent();
        if (pred())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::unique_lock lock(mu_);
        if (!sent_.empty())
            continue;
        ++sleepers_;
        cv_.wait_until(lock, std::min(deadline, now + kSlice));
        --sleepers_;
    }
}

void ThreadQueue::PostQuit(int code)
{
    bool notify = false;
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(mu_);
        // quit_ is a flag, not a queued message, so Peek hands it out only after every matching
        // posted message.
        quit_ = true;
        quitCode_ = code;
        NotifyLocked(notify, wake);
    }
    Signal(*this, notify, wake);
}

bool ThreadQueue::QuitPending()
{
    std::lock_guard lock(mu_);
    return quit_;
}

// Marks each dead record not alive under mu_, so Post, PushSent and SetTimer refuse it from then
// on, and removes its posts, timers and sends. Its senders are completed with 0 after unlocking,
// because Complete takes the sender's mutex, which may be this one.
void ThreadQueue::DropWindows(const std::vector<std::shared_ptr<WindowRecord>>& dead)
{
    std::unordered_set<uintptr_t> keys;
    for (const auto& rec : dead)
        keys.insert(Key(rec->handle));
    std::vector<std::shared_ptr<SentMessage>> failed;
    {
        std::lock_guard lock(mu_);
        for (const auto& rec : dead) {
            rec->alive.store(false, std::memory_order_release);
            windows_.erase(Key(rec->handle));
        }
        std::erase_if(incoming_, [&](const MSG& m) { return keys.count(Key(m.hwnd)) > 0; });
        std::erase_if(timers_, [&](const auto& t) { return keys.count(t.first.first) > 0; });
        for (auto it = sent_.begin(); it != sent_.end();) {
            if (keys.count(Key((*it)->hwnd))) {
                failed.push_back(std::move(*it));
                it = sent_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // local_ is cleaned outside the lock, as all local_ access is.
    std::erase_if(local_, [&](const MSG& m) { return keys.count(Key(m.hwnd)) > 0; });
    for (const auto& sm : failed)
        Complete(*sm, 0);
}

void ThreadQueue::Shutdown()
{
    std::vector<std::shared_ptr<SentMessage>> failed;
    std::vector<uintptr_t> windows;
    {
        std::lock_guard lock(mu_);
        // Every later Post, PushSent or SetTimer fails, so nothing is queued for a thread that
        // will never read it.
        exited_ = true;
        for (auto& sm : sent_)
            failed.push_back(std::move(sm));
        sent_.clear();
        incoming_.clear();
        timers_.clear();
        windows.assign(windows_.begin(), windows_.end());
        windows_.clear();
    }
    local_.clear();
    auto& registry = WindowRegistry::Instance();
    // The window keys were copied out under mu_, so the registry is called without that lock held.
    for (uintptr_t key : windows)
        registry.Kill(reinterpret_cast<HWND>(key));
    // Waiting senders get 0 as their reply.
    for (const auto& sm : failed)
        Complete(*sm, 0);
}

} // namespace kv::detail
