#pragma once
// Helpers for the message-layer tests: a window that records what it gets,
// and a thread that runs a message loop with windows of its own.
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages/MessageTarget.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"

namespace kvtest {

struct Got {
    kv::UINT message;
    kv::WPARAM wParam;
    kv::LPARAM lParam;
    bool operator==(const Got&) const = default;
};

class RecordingWindow : public kv::MessageTarget {
public:
    explicit RecordingWindow(kv::HWND parent = nullptr, int ctrlId = 0)
        : hwnd(kv::CreateWindowHandle(this, parent, ctrlId))
    {
    }
    ~RecordingWindow() override { kv::DestroyWindowHandle(hwnd); }

    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override
    {
        {
            std::lock_guard lock(mu);
            got.push_back({message, wParam, lParam});
        }
        return onMessage ? onMessage(message, wParam, lParam) : 0;
    }
    std::vector<Got> Messages()
    {
        std::lock_guard lock(mu);
        return got;
    }
    std::vector<kv::UINT> Numbers()
    {
        std::vector<kv::UINT> out;
        for (const auto& g : Messages())
            out.push_back(g.message);
        return out;
    }

    std::function<kv::LRESULT(kv::UINT, kv::WPARAM, kv::LPARAM)> onMessage;
    kv::HWND hwnd;

private:
    std::mutex mu;
    std::vector<Got> got;
};

// A thread with its own message loop. Run() executes a function on it (by a
// message sent to its control window) and returns when it is done.
class LoopThread {
public:
    static constexpr kv::UINT kRun = kv::WM_USER + 900;
    static constexpr kv::UINT kStop = kv::WM_USER + 901;

    LoopThread()
    {
        std::promise<kv::HWND> ready;
        auto f = ready.get_future();
        thread_ = std::thread([this, &ready] {
            control_ = std::make_unique<Control>();
            ready.set_value(control_->hwnd);
            exitCode_ = kv::RunMessageLoop();
            control_.reset();
        });
        control = f.get();
    }
    ~LoopThread() { Stop(); }

    void Run(const std::function<void()>& fn)
    {
        kv::SendMessage(control, kRun, reinterpret_cast<kv::WPARAM>(&fn));
    }
    void Stop()
    {
        if (thread_.joinable()) {
            kv::PostMessage(control, kStop);
            thread_.join();
        }
    }
    int ExitCode() const { return exitCode_; }

    kv::HWND control = nullptr;

private:
    struct Control : kv::MessageTarget {
        Control() : hwnd(kv::CreateWindowHandle(this)) {}
        kv::LRESULT WndProc(kv::UINT m, kv::WPARAM w, kv::LPARAM) override
        {
            if (m == kRun)
                (*reinterpret_cast<const std::function<void()>*>(w))();
            if (m == kStop)
                kv::PostQuitMessage(7);
            return 1;
        }
        kv::HWND hwnd;
    };
    std::thread thread_;
    std::unique_ptr<Control> control_;
    int exitCode_ = 0;
};

// Takes every waiting message of the calling thread (no idle, no waiting).
inline int DrainMessages(kv::HWND filter = nullptr)
{
    int n = 0;
    kv::MSG msg;
    while (kv::PeekMessage(&msg, filter, kv::PM_REMOVE)) {
        if (msg.message == kv::WM_QUIT)
            break;
        kv::DispatchMessage(&msg);
        ++n;
    }
    return n;
}

} // namespace kvtest
