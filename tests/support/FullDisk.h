#pragma once
// A full disk for the calling process while in scope: no file may grow past
// its first byte, and a write past it fails (SIGXFSZ is ignored meanwhile)
// instead of ending the process. The limit and the signal's handling return
// as they were at the end of the scope.
#include <sys/resource.h>

namespace kvtest {

class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // False when the limit could not be set: the disk is not full.
    bool Active() const { return active_; }

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
    bool active_ = false;
};

} // namespace kvtest
