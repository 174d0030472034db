#pragma once
// A modal loop without a GUI toolkit: it handles every message of the thread
// until End() is called. WM_QUIT ends it with -1 and is posted again, so the
// loops outside it end too.
#include <atomic>

#include "platform/messages/MessageTypes.h"

namespace kv {

class ModalLoop {
public:
    // `dialog` is the window the loop runs for (may be nullptr).
    explicit ModalLoop(HWND dialog = nullptr) : dialog_(dialog) {}

    int Run();
    // Ends the loop with `result` after the message being handled. From
    // another thread only when the loop has a dialog window.
    void End(int result);
    bool IsRunning() const { return running_.load(); }

private:
    HWND dialog_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> result_{0};
};

} // namespace kv
