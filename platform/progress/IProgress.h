#pragma once
// What a long loop of the storage code needs from the progress dialog that
// watches it: a total, a step per item, a chance to keep the windows alive,
// and the user's cancel. The shell implements it with its progress dialogs;
// tests use a fake.
//
// The loop pattern: Begin(total); for each item: PumpPending(5), stop when
// Cancelled(), do the item, Step(kind).
#include <cstdint>

namespace kv {

class IProgress {
public:
    virtual ~IProgress() = default;
    // Sets the number of items; counters and the cancel flag start at 0.
    virtual void Begin(int32_t total) = 0;
    // One item done, of a kind: the dialog counts kinds 1 and 0 apart (for
    // the maintenance passes, finished and unused records); other kinds count
    // only towards the total. Reaching the total ends the dialog.
    virtual void Step(int kind) = 0;
    // Handles up to `count` waiting messages of the dialog.
    virtual void PumpPending(int count) = 0;
    virtual bool Cancelled() const = 0;
};

} // namespace kv
