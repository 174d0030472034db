#pragma once
// Command handling in the manner of the original framework: each target keeps
// a table of command ids with handlers and update rules; a frame routes a
// command to its active view first, then to itself, then to the application,
// by overriding OnCmdMsg.
#include <functional>
#include <vector>

#include "platform/messages/CmdUI.h"

namespace kv {

class CommandTarget {
public:
    virtual ~CommandTarget() = default;

    // code CN_COMMAND: runs the handler for `id`; CN_UPDATE_COMMAND_UI: runs
    // the update rule on `ui`; CN_QUERY_HANDLER: only reports whether a
    // handler exists. True when this target (or one it routes to) had it.
    virtual bool OnCmdMsg(UINT id, int code, CmdUI* ui);

protected:
    void OnCommandId(UINT id, std::function<void()> handler);
    void OnCommandRange(UINT first, UINT last, std::function<void(UINT id)> handler);
    void OnUpdate(UINT id, std::function<void(CmdUI&)> rule);
    void OnUpdateRange(UINT first, UINT last, std::function<void(CmdUI&)> rule);

private:
    struct Entry {
        UINT first;
        UINT last;
        std::function<void(UINT)> command;
        std::function<void(CmdUI&)> update;
    };
    std::vector<Entry> entries_;
};

// WM_COMMAND as a window receives it (wParam = MAKEWPARAM(id, code), code 0
// from a menu and 1 from an accelerator; lParam = the control's window or 0).
// A menu or accelerator command first runs its update rule, and a disabled
// command is dropped without a word. True when the command was handled or
// dropped.
bool OnCommand(CommandTarget& route, WPARAM wParam, LPARAM lParam);

// The state of a menu item or toolbar button: the update rule's answer, or,
// when there is no rule, enabled exactly when some target handles the id.
CmdUI UpdateCommandUI(CommandTarget& route, UINT id);

} // namespace kv
