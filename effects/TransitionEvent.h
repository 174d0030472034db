#pragma once
// An auto-reset event: Set() lets exactly one Wait() through (or the next
// one), and a successful Wait() resets it.
#include <condition_variable>
#include <mutex>

class TransitionEvent {
public:
    void Set();
    void Reset();
    // Waits until set, then resets it. A zero timeout only polls; a negative
    // one waits without limit. True when the event was set.
    bool Wait(int timeoutMs = -1);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};
