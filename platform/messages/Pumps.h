#pragma once
// The pumps that keep a thread's windows alive during long work, the thread's
// main loop, and the hooks the application and the event-loop adapter plug in.
#include <functional>

#include "platform/messages/WindowMessages.h"

namespace kv {

// Handles one waiting message of `dialog` or a window below it (sent
// messages of the thread are always handled), then lets the platform process
// its own events once. The dispatch result, or 0 when nothing was waiting.
LRESULT PumpWindowMessage(HWND dialog);

// Handles one waiting message of the thread. WM_QUIT is posted again with
// exit code -1, so the main loop still ends after the wait; other messages go
// to the pre-translate hook and, when it does not take them, to their window.
// Then the platform events, then idle processing with counts 0 and 1, whether
// or not there was a message.
void PumpThreadMessage();

// The thread's main loop: idle processing whenever the queue is empty, then
// GetMessage, pre-translate, dispatch. Returns the WM_QUIT exit code.
int RunMessageLoop();

// Handles every message of the thread (not WM_QUIT, which stays queued) until
// `done` holds; false when `timeoutMs` passed first. For tests and tools that
// run windows without a GUI loop.
bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs);

// --- hooks of the calling thread ---
// Idle processing: called with count 0, 1, ... while it returns true.
void SetIdleHandler(std::function<bool(long count)> handler);
bool RunIdle(long count);
// Idle processing until the handler is done or a message arrives.
void RunIdleUntilBusy();
// Offered every message before dispatch; true when it took the message.
void SetPreTranslateHandler(std::function<bool(MSG& msg)> handler);
bool PreTranslate(MSG& msg);
// Lets the platform's own event loop run once (paint and input).
void SetPlatformEventsHandler(std::function<void()> handler);
void ProcessPlatformEvents();

} // namespace kv
