#pragma once
// The window-message layer: window handles, posted and sent messages between
// threads, filtered pumps, timers and the quit message.
//
// Each thread has one queue. A window belongs to the thread that created its
// handle; its messages are handled there only.
// - PostMessage queues a message (any thread; FIFO per receiving thread).
// - SendMessage calls the handler directly on the owner thread; from another
//   thread it blocks until the owner has handled it. The owner handles sent
//   messages inside every pump (GetMessage, PeekMessage whatever its filter,
//   the modal loops), and a blocked sender handles what is sent to it.
// - Timers and WM_QUIT live in the queue: WM_TIMER is made when a timer is
//   due and nothing else waits for the pump's filter, at most one per timer.
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/messages/MessageTarget.h"

namespace kv {

// --- windows ---
// Registers `target` as a window of the calling thread. `parent` must be a
// live window (or nullptr); `ctrlId` is the control id. nullptr on failure.
HWND CreateWindowHandle(MessageTarget* target, HWND parent = nullptr, int ctrlId = 0);
// Ends the window and every window below it: their queued messages and timers
// are dropped and senders waiting on them get 0. Only the owner thread may do
// it; false otherwise or when the window is already gone.
bool DestroyWindowHandle(HWND h);
// Thread-safe.
bool IsWindow(HWND h);
HWND GetParent(HWND h);
int GetDlgCtrlID(HWND h);
// The live child of `parent` with the control id.
HWND GetDlgItem(HWND parent, int ctrlId);
// True when `h` lies below `parent` (not `parent` itself).
bool IsChild(HWND parent, HWND h);
// The target of a live window of the calling thread, else nullptr.
MessageTarget* GetWindowTarget(HWND h);
bool IsWindowOfCurrentThread(HWND h);

// A message number for a name, the same for the whole run (0xC000 and up);
// names are compared without regard to case.
UINT RegisterWindowMessage(std::string_view name);

// --- posting and sending ---
// Queues a message for the window's thread; false when the window is gone.
// A null handle queues a message for the calling thread itself.
bool PostMessage(HWND h, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// The handler's result, or 0 when the window is gone (also when it dies while
// the sender waits).
LRESULT SendMessage(HWND h, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// As SendMessage, waiting at most `timeoutMs` for another thread; false on a
// time-out or a missing window, and then *result is 0.
bool SendMessageTimeout(HWND h, UINT message, WPARAM wParam, LPARAM lParam, unsigned timeoutMs,
                        LRESULT* result);

// --- pumps ---
// The next message for `filter` (nullptr: any window of the thread; else that
// window and the windows below it). Sent messages are handled first; WM_QUIT
// is returned only without a filter, after the posted messages; WM_TIMER last.
bool PeekMessage(MSG* msg, HWND filter, UINT flags);
// Waits for the next message for `filter`; false when it is WM_QUIT.
bool GetMessage(MSG* msg, HWND filter);
// Calls the handler of the message's window; 0 when it is gone or belongs to
// another thread.
LRESULT DispatchMessage(const MSG* msg);
// Sets the calling thread's quit flag; GetMessage then returns false after
// the posted messages.
void PostQuitMessage(int exitCode);
bool QuitMessagePending();
// Handles the messages other threads have sent to this thread.
void ServeSentMessages();
// Waits until `done` holds or `timeoutMs` passes, handling sent messages
// meanwhile (`done` is polled every couple of milliseconds). False on time-out.
bool WaitServingSentMessages(const std::function<bool()>& done, unsigned timeoutMs);
// Sleeps until something arrives for the thread or the deadline passes.
void WaitForMessageUntil(std::chrono::steady_clock::time_point deadline);
// Whether a message or a due timer waits for `filter`.
bool HasPendingMessages(HWND filter = nullptr);

// --- timers ---
// Starts or replaces the timer (h, id) with the period `ms` (10 at least).
// Returns id (1 for id 0), or 0 when the window is gone.
UINT_PTR SetTimer(HWND h, UINT_PTR id, unsigned ms);
// Stops the timer and drops its pending WM_TIMER; false when there was none.
bool KillTimer(HWND h, UINT_PTR id);

// --- for the event-loop adapter ---
// Runs `handler` from whatever thread posts or sends to the calling thread's
// queue, once per ArmQueueWake(); the adapter posts itself an event with it.
void SetQueueWakeHandler(std::function<void()> handler);
void ArmQueueWake();
// The earliest due time (clock ms) of a timer for `filter`, or -1.
int64_t NextTimerDue(HWND filter);
// A PeekMessage that never takes WM_QUIT.
bool PeekMessageNoQuit(MSG* msg, HWND filter, UINT flags);

// While one lives, this thread may not send to another thread's window
// (checked in debug builds): held by code that owns a lock the owner thread
// may wait for.
class CrossThreadSendForbidden {
public:
    CrossThreadSendForbidden();
    ~CrossThreadSendForbidden();
    CrossThreadSendForbidden(const CrossThreadSendForbidden&) = delete;
    CrossThreadSendForbidden& operator=(const CrossThreadSendForbidden&) = delete;
};

} // namespace kv
