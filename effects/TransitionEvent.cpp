#include "effects/TransitionEvent.h"

#include <chrono>

void TransitionEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

void TransitionEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool TransitionEvent::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (timeoutMs < 0) {
        cv_.wait(lock, [this] { return signalled_; });
    } else if (timeoutMs == 0) {
        // A poll: no timed wait, which would cost a system call and the
        // timer's slack on every frame.
        if (!signalled_)
            return false;
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) {
        return false;
    }
    signalled_ = false;
    return true;
}
