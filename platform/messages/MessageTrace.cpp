/*
 * Tracing keeps one global sink behind a mutex, plus an atomic flag that gives TraceOn a cheap
 * check. A per-thread variable records which window's handler is running, and Trace copies it into
 * each record as the sender.
 */
#include "platform/messages/MessageTrace.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace kv {
namespace {

std::atomic<bool> g_traceOn{false};
std::mutex g_traceMu;
MessageTraceSink* g_sink = nullptr;  // guarded by g_traceMu; leaked on purpose
thread_local HWND t_handling = nullptr;

} // namespace

void SetMessageTrace(MessageTraceSink sink)
{
    std::lock_guard lock(g_traceMu);
    delete g_sink;
    g_sink = sink ? new MessageTraceSink(std::move(sink)) : nullptr;
    // The flag is read relaxed and is only a hint; Trace still checks g_sink under the lock, so a
    // sink removed in between is never called.
    g_traceOn.store(g_sink != nullptr, std::memory_order_release);
}

HWND CurrentlyHandledWindow() { return t_handling; }

namespace detail {

bool TraceOn() { return g_traceOn.load(std::memory_order_relaxed); }

void Trace(HWND target, UINT message, WPARAM wParam, LPARAM lParam, MessageRoute route, bool delivered)
{
    MessageTraceRecord r{std::this_thread::get_id(), t_handling, target, message, wParam, lParam, route, delivered};
    // The lock serialises sink calls across threads and against SetMessageTrace replacing the
    // sink.
    std::lock_guard lock(g_traceMu);
    if (g_sink)
        (*g_sink)(r);
}

// Scopes nest: each restores the window marked before it, so after a nested send on this thread
// the outer handler is again reported as the sender.
HandlingScope::HandlingScope(HWND h) : previous_(t_handling) { t_handling = h; }
HandlingScope::~HandlingScope() { t_handling = previous_; }

} // namespace detail
} // namespace kv
