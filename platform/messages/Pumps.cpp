/*
 * Each pump pushes a LoopFrame for as long as it takes messages, so the event-loop adapter sees
 * which filter holds. The hooks are thread_local, so each thread installs its own idle,
 * pre-translate and platform-event handlers. An unset hook makes its call do nothing, and
 * PreTranslate and RunIdle then return false.
 */
#include "platform/messages/Pumps.h"

#include <chrono>

#include "platform/messages/LoopFrame.h"

namespace kv {
namespace {

thread_local std::function<bool(long)> t_idle;
thread_local std::function<bool(MSG&)> t_preTranslate;
thread_local std::function<void()> t_platformEvents;

} // namespace

LRESULT PumpWindowMessage(HWND dialog)
{
    LoopFrame frame(LoopKind::WindowPump, dialog);
    LRESULT result = 0;
    MSG msg;
    // PeekMessageNoQuit leaves WM_QUIT queued, so a window pump never consumes the quit meant for
    // an outer loop.
    if (PeekMessageNoQuit(&msg, dialog, PM_REMOVE))
        result = DispatchMessage(&msg);
    ProcessPlatformEvents();
    return result;
}

void PumpThreadMessage()
{
    {
        // The frame is scoped to end before idle processing, so the idle handler runs with the
        // outer loop innermost and that loop's filter in force.
        LoopFrame frame(LoopKind::ThreadPump, nullptr);
        MSG msg;
        if (PeekMessage(&msg, nullptr, PM_REMOVE)) {
            // Taking WM_QUIT cleared it, so it is posted again before the message goes on.
            if (msg.message == WM_QUIT)
                PostQuitMessage(-1);
            if (!PreTranslate(msg))
                DispatchMessage(&msg);
        }
        ProcessPlatformEvents();
    }
    RunIdle(0);
    RunIdle(1);
}

int RunMessageLoop()
{
    LoopFrame frame(LoopKind::Main, nullptr);
    for (;;) {
        // Idle work runs before each wait and stops as soon as a message is queued.
        RunIdleUntilBusy();
        MSG msg;
        if (!GetMessage(&msg, nullptr))
            return static_cast<int>(static_cast<intptr_t>(msg.wParam));
        if (!PreTranslate(msg))
            DispatchMessage(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        // Every waiting message is drained before done is checked, so a condition met by a handler
        // is seen in the same round.
        while (PeekMessageNoQuit(&msg, nullptr, PM_REMOVE))
            if (!PreTranslate(msg))
                DispatchMessage(&msg);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        WaitForMessageUntil(deadline);
    }
}

void SetIdleHandler(std::function<bool(long)> handler) { t_idle = std::move(handler); }

bool RunIdle(long count) { return t_idle ? t_idle(count) : false; }

void RunIdleUntilBusy()
{
    if (!t_idle)
        return;
    // count rises by one per call. For example, a handler that returns true, true, then false is
    // called with 0, 1 and 2, and the loop also stops early once a message is pending.
    for (long count = 0; !HasPendingMessages(nullptr) && RunIdle(count); ++count) {
    }
}

void SetPreTranslateHandler(std::function<bool(MSG&)> handler) { t_preTranslate = std::move(handler); }

bool PreTranslate(MSG& msg) { return t_preTranslate ? t_preTranslate(msg) : false; }

void SetPlatformEventsHandler(std::function<void()> handler) { t_platformEvents = std::move(handler); }

void ProcessPlatformEvents()
{
    if (t_platformEvents)
        t_platformEvents();
}

} // namespace kv
