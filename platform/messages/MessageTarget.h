#pragma once
// What a window handle leads to: the object whose window procedure handles the
// messages of that window. It runs on the thread that registered the window.
#include "platform/messages/MessageTypes.h"

namespace kv {

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

} // namespace kv
