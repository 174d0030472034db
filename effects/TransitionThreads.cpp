#include "effects/TransitionThreads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Helpers beside the calling thread: a 4K frame needs about three more
// cores to keep its pace, and more would only crowd a busy machine.
constexpr unsigned kMaxHelpers = 3;

// Set while this thread draws a part: a part that splits again runs its own
// parts itself.
thread_local bool t_inPart = false;

class PartPool {
public:
    ~PartPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
    }

    void Run(int parts, const std::function<void(int)>& part)
    {
        std::unique_lock<std::mutex> busy(runMutex_, std::defer_lock);
        if (t_inPart || !busy.try_lock() || !StartHelpers()) {
            std::exception_ptr error;
            for (int i = 0; i < parts; ++i) {
                try {
                    part(i);
                } catch (...) {
                    if (!error)
                        error = std::current_exception();
                }
            }
            if (error)
                std::rethrow_exception(error);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            part_ = &part;
            parts_ = parts;
            next_ = 0;
            unfinished_ = parts;
            error_ = nullptr;
            ++generation_;
        }
        wake_.notify_all();
        DrawParts();  // this thread takes parts too, so a frame never waits on a helper to start
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return unfinished_ == 0; });
        part_ = nullptr;
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    // Starts the helpers on first use; false when not even one can be had.
    bool StartHelpers()
    {
        if (!helpers_.empty())
            return true;
        if (triedStart_)
            return false;
        triedStart_ = true;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::min(kMaxHelpers, cores - 1);
        try {
            for (unsigned i = 0; i < count; ++i)
                helpers_.emplace_back([this] { HelperLoop(); });
        } catch (const std::exception&) {
            // Fewer helpers than wished (possibly none).
        }
        return !helpers_.empty();
    }

    // Takes parts until none is left; with mutex_ not held.
    void DrawParts()
    {
        for (;;) {
            int i;
            const std::function<void(int)>* part;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (part_ == nullptr || next_ >= parts_)
                    return;
                i = next_++;
                part = part_;
            }
            std::exception_ptr error;
            t_inPart = true;
            try {
                (*part)(i);
            } catch (...) {
                error = std::current_exception();
            }
            t_inPart = false;
            std::lock_guard<std::mutex> lock(mutex_);
            if (error && !error_)
                error_ = error;
            if (--unfinished_ == 0)
                done_.notify_all();
        }
    }

    void HelperLoop()
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
            }
            DrawParts();
        }
    }

    std::mutex runMutex_;  // one frame at a time on the pool
    std::mutex mutex_;     // guards everything below
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> helpers_;
    bool triedStart_ = false;
    bool stop_ = false;
    uint64_t generation_ = 0;
    const std::function<void(int)>* part_ = nullptr;
    int parts_ = 0;
    int next_ = 0;
    int unfinished_ = 0;
    std::exception_ptr error_;
};

PartPool& Pool()
{
    static PartPool pool;
    return pool;
}

} // namespace

int TransitionFrameParts(int64_t pixels)
{
    return pixels < int64_t(1024) * 512 ? 1 : 8;
}

void TransitionRunParts(int parts, const std::function<void(int part)>& part)
{
    if (parts <= 1) {
        if (parts == 1)
            part(0);
        return;
    }
    Pool().Run(parts, part);
}

void TransitionSplitRange(int count, int parts, const std::function<void(int first, int last)>& body)
{
    parts = std::clamp(parts, 1, std::max(count, 1));
    TransitionRunParts(parts, [&](int i) {
        body(int(int64_t(count) * i / parts), int(int64_t(count) * (i + 1) / parts));
    });
}
