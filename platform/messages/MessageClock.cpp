/*
 * Holds the process-wide clock as an atomic pointer. A null pointer means the steady system clock,
 * which MessageClockNow then reads directly without locking.
 */
#include "platform/messages/MessageClock.h"

#include <chrono>

#include "platform/messages/ThreadQueue.h"

namespace kv {
namespace {

std::atomic<MessageClock*> g_clock{nullptr};

int64_t SystemNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int64_t MessageClockNow()
{
    const MessageClock* c = g_clock.load(std::memory_order_acquire);
    return c ? c->NowMs() : SystemNowMs();
}

void SetMessageClock(MessageClock* clock)
{
    g_clock.store(clock, std::memory_order_release);
    // Waiting loops computed their sleep from the old clock, so waking them makes each one
    // recompute its timers' due times.
    detail::ThreadQueue::WakeAll();
}

bool MessageClockIsSystem()
{
    return g_clock.load(std::memory_order_acquire) == nullptr;
}

void ManualClock::Advance(int64_t ms)
{
    now_.fetch_add(ms, std::memory_order_acq_rel);
    // Each sleeping loop re-checks its timers against the new time.
    detail::ThreadQueue::WakeAll();
}

} // namespace kv
