#pragma once
// The clock that window timers run on. By default the monotonic system clock;
// tests install a ManualClock and step timers without waiting in real time.
#include <atomic>
#include <cstdint>

namespace kv {

class MessageClock {
public:
    virtual ~MessageClock() = default;
    // Milliseconds on a monotonic scale.
    virtual int64_t NowMs() const = 0;
};

// The installed clock's time.
int64_t MessageClockNow();
// Installs `clock` for every thread (nullptr: the system clock again) and wakes
// every waiting message loop so it looks at its timers again. The caller keeps
// the clock alive while it is installed.
void SetMessageClock(MessageClock* clock);
// True while the system clock is installed (waits can then sleep until a timer
// is due; with another clock they sleep until the clock is moved).
bool MessageClockIsSystem();

// A clock that moves only when told to.
class ManualClock : public MessageClock {
public:
    explicit ManualClock(int64_t startMs = 1000) : now_(startMs) {}
    int64_t NowMs() const override { return now_.load(std::memory_order_acquire); }
    // Moves the time on and wakes every message loop.
    void Advance(int64_t ms);

private:
    std::atomic<int64_t> now_;
};

} // namespace kv
