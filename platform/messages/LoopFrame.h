#pragma once
// The message loops running on this thread, innermost last. The event-loop
// adapter reads it to know which messages it may hand out: inside a window
// pump only that window's messages, and WM_QUIT only to a loop that ends on it.
#include <functional>

#include "platform/messages/MessageTypes.h"

namespace kv {

enum class LoopKind {
    Main,        // the thread's main loop: ends on WM_QUIT
    Modal,       // a modal dialog or menu: WM_QUIT ends it and stays queued
    WindowPump,  // PumpWindowMessage: one window's messages only
    ThreadPump,  // PumpThreadMessage: takes WM_QUIT itself
};

class LoopFrame {
public:
    // `window`: the dialog of a modal loop or the filter of a window pump.
    // `onQuit`: how a Main or Modal loop run by the adapter ends on WM_QUIT.
    LoopFrame(LoopKind kind, HWND window, std::function<void(int exitCode)> onQuit = {});
    ~LoopFrame();
    LoopFrame(const LoopFrame&) = delete;
    LoopFrame& operator=(const LoopFrame&) = delete;

    LoopKind Kind() const { return kind_; }
    HWND Window() const { return window_; }
    // Ends the loop on WM_QUIT once; false when it has no way to or already did.
    bool EndOnQuit(int exitCode);
    bool QuitHandled() const { return quitHandled_; }

    // The innermost loop of this thread, or nullptr.
    static LoopFrame* Innermost();
    // The filter that pumps running now must respect: the window of the
    // innermost loop when it is a window pump, else nullptr (all windows).
    static HWND CurrentFilter();
    // Called whenever a loop ends (the adapter re-examines its queue then).
    static void SetLoopEndedHandler(std::function<void()> handler);

private:
    LoopKind kind_;
    HWND window_;
    std::function<void(int)> onQuit_;
    bool quitHandled_ = false;
    LoopFrame* outer_;
};

} // namespace kv
