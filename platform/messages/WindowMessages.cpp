/*
 * The functions forward window and message calls to the registry and to the calling thread's or
 * the owner thread's queue. A window's record ties its handle to its target and to the queue of
 * the thread that created it. A call aimed at that thread runs the handler directly. Any other
 * thread goes through the owner's queue: posts are queued, and sends block on WaitForReply until
 * the owner completes them. Pumps, timers, quit and the wake hook all act on the calling thread's
 * own queue.
 */
#include "platform/messages/WindowMessages.h"

#include <cassert>
#include <map>
#include <mutex>
#include <string>

#include "platform/messages/MessageTrace.h"
#include "platform/messages/ThreadQueue.h"
#include "platform/text/Text.h"

namespace kv {

using detail::SentMessage;
using detail::ThreadQueue;
using detail::WindowRecord;
using detail::WindowRegistry;

namespace {

// Per-thread nesting count of live CrossThreadSendForbidden guards; a cross-thread send asserts it
// is zero.
thread_local int t_sendForbidden = 0;

// Find can still return a record whose window was killed, so the alive flag is checked as well;
// the acquire load pairs with the release store in Kill.
std::shared_ptr<WindowRecord> LiveRecord(HWND h)
{
    auto rec = WindowRegistry::Instance().Find(h);
    if (!rec || !rec->alive.load(std::memory_order_acquire))
        return nullptr;
    return rec;
}

// Runs the handler on the calling thread; every caller first checks that the record belongs to
// this thread's queue.
LRESULT CallHandler(WindowRecord& rec, UINT message, WPARAM wParam, LPARAM lParam)
{
    detail::HandlingScope scope(rec.handle);
    return rec.target->WndProc(message, wParam, lParam);
}

} // namespace

HWND CreateWindowHandle(MessageTarget* target, HWND parent, int ctrlId)
{
    if (!target || (parent && !IsWindow(parent)))
        return nullptr;
    const auto& queue = ThreadQueue::Current();
    // The new window is owned by the creating thread's queue, which also learns the handle so it
    // can accept messages for it.
    auto rec = WindowRegistry::Instance().Add(target, parent, ctrlId, queue);
    queue->AddWindow(rec->handle);
    return rec->handle;
}

bool DestroyWindowHandle(HWND h)
{
    auto rec = LiveRecord(h);
    if (!rec || rec->owner != ThreadQueue::Current())
        return false;
    auto& registry = WindowRegistry::Instance();
    auto dead = registry.SubtreeOf(h);
    // Only windows of the same owner die here; descendants created by other threads stay
    // registered.
    std::erase_if(dead, [&](const auto& r) { return r->owner != rec->owner; });
    // The queue drops the windows' messages and timers and fails their waiting sends before the
    // registry forgets the handles.
    rec->owner->DropWindows(dead);
    for (const auto& r : dead)
        registry.Remove(r->handle);
    return true;
}

bool IsWindow(HWND h) { return LiveRecord(h) != nullptr; }

HWND GetParent(HWND h)
{
    auto rec = LiveRecord(h);
    return rec ? rec->parent : nullptr;
}

int GetDlgCtrlID(HWND h)
{
    auto rec = LiveRecord(h);
    return rec ? rec->ctrlId : 0;
}

HWND GetDlgItem(HWND parent, int ctrlId)
{
    return parent ? WindowRegistry::Instance().ChildWithId(parent, ctrlId) : nullptr;
}

bool IsChild(HWND parent, HWND h)
{
    if (!parent || !IsWindow(h) || h == parent)
        return false;
    return WindowRegistry::Instance().IsSelfOrDescendant(h, parent);
}

MessageTarget* GetWindowTarget(HWND h)
{
    auto rec = LiveRecord(h);
    return rec && rec->owner == ThreadQueue::Current() ? rec->target : nullptr;
}

bool IsWindowOfCurrentThread(HWND h)
{
    auto rec = LiveRecord(h);
    return rec && rec->owner->ThreadId() == std::this_thread::get_id();
}

UINT RegisterWindowMessage(std::string_view name)
{
    static std::mutex mu;
    static std::map<std::string, UINT> ids;
    std::lock_guard lock(mu);
    // Names are lower-cased first, so two spellings differing only in case share one number.
    auto [it, added] = ids.emplace(ToLowerAscii(name), 0);
    if (added)
        it->second = 0xC000 + static_cast<UINT>(ids.size() - 1);
    return it->second;
}

bool PostMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool ok = false;
    if (!h) {
        // A null handle queues a message without a window on the caller's own queue;
        // DispatchMessage later returns 0 for it.
        ok = ThreadQueue::Current()->Post(nullptr, MSG{nullptr, message, wParam, lParam});
    } else if (auto rec = WindowRegistry::Instance().Find(h)) {
        // Find rather than LiveRecord: the owner's Post reports false itself for a dead window or
        // an ended thread.
        ok = rec->owner->Post(rec.get(), MSG{h, message, wParam, lParam});
    }
    if (detail::TraceOn())
        detail::Trace(h, message, wParam, lParam, MessageRoute::Posted, ok);
    return ok;
}

LRESULT SendMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    SendMessageTimeout(h, message, wParam, lParam, ~0u, &result);
    return result;
}

bool SendMessageTimeout(HWND h, UINT message, WPARAM wParam, LPARAM lParam, unsigned timeoutMs, LRESULT* result)
{
    *result = 0;
    auto rec = LiveRecord(h);
    if (detail::TraceOn())
        detail::Trace(h, message, wParam, lParam, MessageRoute::Sent, rec != nullptr);
    if (!rec)
        return false;
    const auto& me = ThreadQueue::Current();
    if (rec->owner == me) {
        *result = CallHandler(*rec, message, wParam, lParam);
        return true;
    }
    assert(t_sendForbidden == 0 && "cross-thread send while holding a lock the owner may wait for");
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = h;
    sm->message = message;
    sm->wParam = wParam;
    sm->lParam = lParam;
    sm->sender = me;
    if (!rec->owner->PushSent(rec.get(), sm))
        return false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // ~0u, which SendMessage passes, means no deadline.
    if (timeoutMs != ~0u)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!me->WaitForReply(*sm, deadline)) {
        // Taken back before the owner started on it, or abandoned while the
        // owner still runs the handler; either way the caller sees a time-out.
        rec->owner->RemoveSent(sm.get());
        // The owner may complete the message between the time-out and the removal; then the reply
        // still counts and true is returned.
        if (!sm->done.load(std::memory_order_acquire))
            return false;
    }
    *result = sm->result;
    return true;
}

bool PeekMessage(MSG* msg, HWND filter, UINT flags)
{
    return ThreadQueue::Current()->Peek(msg, filter, flags, true);
}

bool PeekMessageNoQuit(MSG* msg, HWND filter, UINT flags)
{
    return ThreadQueue::Current()->Peek(msg, filter, flags, false);
}

bool GetMessage(MSG* msg, HWND filter)
{
    const auto& me = ThreadQueue::Current();
    for (;;) {
        // WM_QUIT is allowed here, so the loop ends with false once the quit flag surfaces after
        // the posted messages.
        if (me->Peek(msg, filter, PM_REMOVE, true))
            return msg->message != WM_QUIT;
        // Sleeps until the queue may hold something for the filter, then peeks again.
        me->WaitForWork(filter);
    }
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg->hwnd)
        return 0;
    auto rec = LiveRecord(msg->hwnd);
    if (!rec || rec->owner != ThreadQueue::Current())
        return 0;
    return CallHandler(*rec, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) { ThreadQueue::Current()->PostQuit(exitCode); }

bool QuitMessagePending() { return ThreadQueue::Current()->QuitPending(); }

void ServeSentMessages() { ThreadQueue::Current()->ServeSent(); }

bool WaitServingSentMessages(const std::function<bool()>& done, unsigned timeoutMs)
{
    return ThreadQueue::Current()->WaitServing(
        done, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

void WaitForMessageUntil(std::chrono::steady_clock::time_point deadline)
{
    ThreadQueue::Current()->WaitForWork(nullptr, deadline);
}

bool HasPendingMessages(HWND filter) { return ThreadQueue::Current()->HasWork(filter); }

UINT_PTR SetTimer(HWND h, UINT_PTR id, unsigned ms)
{
    auto rec = LiveRecord(h);
    if (!rec)
        return 0;
    // The period is raised to USER_TIMER_MINIMUM: asking for 0 ms gives a timer at that minimum.
    if (!rec->owner->SetTimer(rec.get(), id, std::max<int64_t>(ms, USER_TIMER_MINIMUM)))
        return 0;
    // Id 0 is stored as 0, but the caller receives 1.
    return id ? id : 1;
}

bool KillTimer(HWND h, UINT_PTR id)
{
    // Find rather than LiveRecord, so the call still reaches the owner's queue for a window that
    // Kill has marked dead.
    auto rec = WindowRegistry::Instance().Find(h);
    return rec && rec->owner->KillTimer(h, id);
}

void SetQueueWakeHandler(std::function<void()> handler)
{
    ThreadQueue::Current()->SetWakeHandler(std::move(handler));
}

void ArmQueueWake() { ThreadQueue::Current()->ArmWake(); }

int64_t NextTimerDue(HWND filter)
{
    auto due = ThreadQueue::Current()->NextTimerDue(filter);
    // An empty optional becomes -1 for the adapter.
    return due ? *due : -1;
}

// Guards nest: each one raises the count, and sends are allowed again only when the last one ends.
CrossThreadSendForbidden::CrossThreadSendForbidden() { ++t_sendForbidden; }
CrossThreadSendForbidden::~CrossThreadSendForbidden() { --t_sendForbidden; }

} // namespace kv
