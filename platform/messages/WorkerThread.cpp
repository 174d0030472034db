/*
 * Runs one function on a std::thread that first blocks on an atomic resume flag and sets a
 * finished flag when the function returns. The function and both flags live in a State shared by
 * this object and the thread, so Abandon can drop the object's share while the thread keeps its
 * own.
 */
#include "platform/messages/WorkerThread.h"

#include <chrono>

namespace kv {

WorkerThread::~WorkerThread()
{
    // A thread still suspended would wait forever, so it is resumed before the join.
    if (state_ && thread_.joinable()) {
        Resume();
        thread_.join();
    }
}

bool WorkerThread::Create(std::function<void()> body, bool suspended)
{
    if (state_)
        return false;
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    state->resumed = !suspended;
    try {
        thread_ = std::thread([state] {
            state->resumed.wait(false);
            state->body();
            state->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    // Stored only once the thread exists, so a failed Create leaves the object free for another
    // try.
    state_ = std::move(state);
    return true;
}

void WorkerThread::Resume()
{
    if (state_ && !state_->resumed.exchange(true))
        state_->resumed.notify_all();
}

bool WorkerThread::IsRunning() const { return state_ && !state_->finished.load(std::memory_order_acquire); }

bool WorkerThread::IsFinished() const { return state_ && state_->finished.load(std::memory_order_acquire); }

bool WorkerThread::Join(unsigned timeoutMs)
{
    if (!state_ || !thread_.joinable())
        return true;
    // std::thread has no timed join, so the finished flag is polled each millisecond. Join does
    // not resume a suspended thread.
    if (timeoutMs != ~0u) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!state_->finished.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    thread_.join();
    return true;
}

void WorkerThread::Abandon()
{
    if (thread_.joinable())
        thread_.detach();
    state_.reset();
}

} // namespace kv
