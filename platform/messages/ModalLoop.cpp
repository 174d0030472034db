/*
 * Runs the thread's messages under a Modal loop frame until End sets ended_. End may be called
 * from a handler that this same loop dispatched.
 */
#include "platform/messages/ModalLoop.h"

#include "platform/messages/LoopFrame.h"
#include "platform/messages/Pumps.h"

namespace kv {

int ModalLoop::Run()
{
    LoopFrame frame(LoopKind::Modal, dialog_);
    running_ = true;
    ended_ = false;
    while (!ended_) {
        MSG msg;
        // A false return means WM_QUIT was taken, so it is posted again with its code for the
        // outer loops, and this loop reports -1.
        if (!GetMessage(&msg, nullptr)) {
            PostQuitMessage(static_cast<int>(static_cast<intptr_t>(msg.wParam)));
            running_ = false;
            return -1;
        }
        if (!PreTranslate(msg))
            DispatchMessage(&msg);
    }
    running_ = false;
    return result_;
}

void ModalLoop::End(int result)
{
    result_ = result;
    ended_ = true;
    // Wakes the loop when another thread ends it while it waits.
    if (dialog_)
        PostMessage(dialog_, WM_NULL);
}

} // namespace kv
