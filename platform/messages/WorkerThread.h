#pragma once
// A worker thread in the manner of the original framework: created suspended,
// resumed by its creator, never deleting itself. Whether it still runs is an
// atomic flag set when its function returns. A thread that will not stop can
// be abandoned: it then ends on its own, and whatever it uses must be shared
// with it (shared_ptr), never freed under it.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kv {

class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();  // joins a thread that was not abandoned
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; with `suspended` its function waits for Resume().
    bool Create(std::function<void()> body, bool suspended = true);
    void Resume();
    // True from Create until the function has returned.
    bool IsRunning() const;
    bool IsFinished() const;
    // Waits for the end; false when `timeoutMs` passed first (~0u: no limit).
    bool Join(unsigned timeoutMs = ~0u);
    // Lets the thread end by itself; this object forgets it.
    void Abandon();

private:
    struct State {
        std::function<void()> body;
        std::atomic<bool> resumed{false};
        std::atomic<bool> finished{false};
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace kv
