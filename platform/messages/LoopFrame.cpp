/*
 * Keeps a per-thread stack of running loops as a list linked through outer_, with t_innermost as
 * its top. Each frame pushes itself when constructed and pops itself when destroyed, so frames
 * must end in the reverse order of their creation, as scoped locals do.
 */
#include "platform/messages/LoopFrame.h"

namespace kv {
namespace {

thread_local LoopFrame* t_innermost = nullptr;
thread_local std::function<void()> t_loopEnded;

} // namespace

LoopFrame::LoopFrame(LoopKind kind, HWND window, std::function<void(int)> onQuit)
    : kind_(kind), window_(window), onQuit_(std::move(onQuit)), outer_(t_innermost)
{
    t_innermost = this;
}

LoopFrame::~LoopFrame()
{
    // The hook runs after the pop, so it already sees the outer loop as innermost.
    t_innermost = outer_;
    if (t_loopEnded)
        t_loopEnded();
}

bool LoopFrame::EndOnQuit(int exitCode)
{
    // quitHandled_ limits onQuit_ to one call per frame.
    if (quitHandled_ || !onQuit_)
        return false;
    quitHandled_ = true;
    onQuit_(exitCode);
    return true;
}

LoopFrame* LoopFrame::Innermost() { return t_innermost; }

HWND LoopFrame::CurrentFilter()
{
    return t_innermost && t_innermost->kind_ == LoopKind::WindowPump ? t_innermost->window_ : nullptr;
}

void LoopFrame::SetLoopEndedHandler(std::function<void()> handler)
{
    t_loopEnded = std::move(handler);
}

} // namespace kv
