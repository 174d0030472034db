#pragma once
// A record of every post and send, for tests that check message routes
// literally ("the monitor posted WM_RUN_FINISHED, then sent it to the frame").
#include <functional>
#include <thread>

#include "platform/messages/MessageTypes.h"

namespace kv {

enum class MessageRoute { Posted, Sent };

struct MessageTraceRecord {
    std::thread::id thread;   // the calling thread
    HWND sender = nullptr;    // the window whose handler was running, if any
    HWND target = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    MessageRoute route = MessageRoute::Posted;
    bool delivered = false;   // false: the target was gone
};

using MessageTraceSink = std::function<void(const MessageTraceRecord&)>;

// Installs the sink for every thread (an empty function turns tracing off).
// The sink runs on the posting or sending thread and must be thread-safe.
void SetMessageTrace(MessageTraceSink sink);

// The window whose handler runs on this thread right now, or nullptr.
HWND CurrentlyHandledWindow();

namespace detail {
bool TraceOn();
void Trace(HWND target, UINT message, WPARAM wParam, LPARAM lParam, MessageRoute route, bool delivered);

// Marks the window whose handler runs on this thread while it lives.
class HandlingScope {
public:
    explicit HandlingScope(HWND h);
    ~HandlingScope();
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

private:
    HWND previous_;
};
} // namespace detail

} // namespace kv
