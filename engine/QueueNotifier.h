#pragma once
// What the link base tells the Queue view. Adding, taking and putting back
// links post a command to the view's window (never sent: a worker holding the
// queue lock must not wait for the user-interface thread); clearing,
// reloading and re-checking the queue happen on the user-interface thread and
// update the view's row count directly.
#include <cstdint>

inline constexpr uint32_t ID_QUEUE_PUSH_FRONT = 32851;  // a link went in at the head
inline constexpr uint32_t ID_QUEUE_PUSH_BACK = 32852;   // a link went in at the tail
inline constexpr uint32_t ID_QUEUE_POP_FRONT = 32853;   // the head link was taken

class IQueueNotifier {
public:
    virtual ~IQueueNotifier() = default;

    // Posts WM_COMMAND with the command id to the view's window, only while
    // that window exists. Called from any thread with the queue lock held:
    // must return at once.
    virtual void PostQueueCommand(uint32_t commandId) = 0;
    // User-interface thread only.
    virtual void ResetItemCount() = 0;
    virtual void RefreshItemCount() = 0;
};
