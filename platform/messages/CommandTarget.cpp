/*
 * Each target keeps a flat list of entries, each covering an id range with either a command
 * handler or an update rule. OnCmdMsg scans the list in the order entries were added, and the
 * first entry that fits both the id and the code answers. OnCommand and UpdateCommandUI drive a
 * route through OnCmdMsg: an update pass decides enablement before a command runs, and an item
 * with no rule is enabled only when a handler query succeeds.
 */
#include "platform/messages/CommandTarget.h"

namespace kv {

bool CommandTarget::OnCmdMsg(UINT id, int code, CmdUI* ui)
{
    // An entry whose range fits but lacks what the code needs is skipped, so a later entry for the
    // same id can still answer. An update-only entry asked for CN_COMMAND is one example.
    for (const Entry& e : entries_) {
        if (id < e.first || id > e.last)
            continue;
        if (code == CN_UPDATE_COMMAND_UI && e.update) {
            if (ui)
                e.update(*ui);
            return true;
        }
        if (code == CN_COMMAND && e.command) {
            e.command(id);
            return true;
        }
        if (code == CN_QUERY_HANDLER && e.command)
            return true;
    }
    return false;
}

void CommandTarget::OnCommandId(UINT id, std::function<void()> handler)
{
    // A single id is stored as the range id..id, with the handler wrapped to ignore the id
    // argument.
    entries_.push_back({id, id, [h = std::move(handler)](UINT) { h(); }, {}});
}

void CommandTarget::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    entries_.push_back({first, last, std::move(handler), {}});
}

void CommandTarget::OnUpdate(UINT id, std::function<void(CmdUI&)> rule)
{
    entries_.push_back({id, id, {}, std::move(rule)});
}

void CommandTarget::OnUpdateRange(UINT first, UINT last, std::function<void(CmdUI&)> rule)
{
    entries_.push_back({first, last, {}, std::move(rule)});
}

bool OnCommand(CommandTarget& route, WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (lParam != 0) {
        // A control's notification: only its plain click counts as a command.
        if (HIWORD(wParam) != 0)
            return false;
        return route.OnCmdMsg(id, CN_COMMAND, nullptr);
    }
    // Id 0 from a menu or accelerator is reported as not handled.
    if (id == 0)
        return false;
    CmdUI state(id);
    // A route with no update rule leaves state at the CmdUI default, which is enabled, so the
    // command still runs.
    route.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state);
    if (!state.IsEnabled())
        return true;  // disabled since the menu was shown: dropped
    return route.OnCmdMsg(id, CN_COMMAND, nullptr);
}

CmdUI UpdateCommandUI(CommandTarget& route, UINT id)
{
    CmdUI ui(id);
    if (!route.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui))
        ui.Enable(route.OnCmdMsg(id, CN_QUERY_HANDLER, nullptr));
    return ui;
}

} // namespace kv
