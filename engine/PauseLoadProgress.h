#pragma once
// The progress dialog that reloading a paused queue drives ("Loading paused
// links..."): the shell implements it with its modeless dialog.
#include <cstdint>

class IPauseLoadProgress {
public:
    virtual ~IPauseLoadProgress() = default;

    virtual void Begin(int32_t total) = 0;
    // One link done; kind 0 counts it as valid.
    virtual void Step(int kind) = 0;
    // Serves up to `count` of the dialog's pending window messages.
    virtual void PumpMessages(int count) = 0;
    // Set once the user pressed Cancel.
    virtual bool IsCancelled() const = 0;
};
