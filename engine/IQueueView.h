#pragma once
// What the link base needs of the Queue view. Adding, taking and putting back
// links post WM_COMMAND with one of the commands below to the view's window
// (posted, never sent: a worker holding the queue lock must not wait for the
// user-interface thread; a window that is gone gets nothing). Clearing,
// reloading and re-checking the queue happen on the user-interface thread and
// call the view directly.
// ID_QUEUE_PUSH_FRONT (a link went in at the head), ID_QUEUE_PUSH_BACK (at
// the tail) and ID_QUEUE_POP_FRONT (the head link was taken).
#include <cstdint>

#include "res/CommandIds.h"

class IQueueView {
public:
    virtual ~IQueueView() = default;

    // Row count 0, without scrolling.
    virtual void ResetItemCount() = 0;
    // Row count from the link base's queued count, without scrolling.
    virtual void RefreshItemCount() = 0;
};
