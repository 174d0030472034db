#pragma once
// How a thread other than the user-interface thread moves a progress bar: it
// hands over the newest position and text, and the bar takes them on its own
// thread. Updates coalesce (the bar shows the latest), and a feed whose bar is
// gone swallows them, so a worker may outlive the window it reports to.
#include <cstdint>
#include <string>

namespace kv {

class IProgressBarFeed {
public:
    virtual ~IProgressBarFeed() = default;
    // Both are thread-safe and never wait for the user-interface thread.
    virtual void SetPos(int32_t pos) = 0;
    virtual void SetText(const std::string& text) = 0;
};

} // namespace kv
