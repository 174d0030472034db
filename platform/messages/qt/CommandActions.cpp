/*
 * Ties Qt actions to window commands. The command id rides in the action's data, update rules set
 * enabled and checked state when a menu opens, and a triggered action becomes a synchronous
 * WM_COMMAND to the owning window.
 */
#include "platform/messages/qt/CommandActions.h"

#include <QAction>
#include <QMenu>

#include "platform/messages/WindowMessages.h"

namespace kv {

UINT ActionCommandId(const QAction* action)
{
    // Data that does not convert to an unsigned number reads as 0, so such actions count as having
    // no command.
    return action ? action->data().toUInt() : 0;
}

void SetActionCommandId(QAction* action, UINT id) { action->setData(QVariant::fromValue(id)); }

void ApplyCmdUI(QAction* action, const CmdUI& ui)
{
    action->setEnabled(ui.IsEnabled());
    // Checkable and checked are touched only when the rule set a check, so other actions keep
    // theirs.
    if (ui.CheckChanged()) {
        action->setCheckable(true);
        action->setChecked(ui.Check() != 0);
    }
}

void UpdateActions(const QList<QAction*>& actions, CommandTarget& route)
{
    for (QAction* a : actions) {
        if (QMenu* sub = a->menu())
            UpdateActions(sub->actions(), route);
        else if (const UINT id = ActionCommandId(a))
            ApplyCmdUI(a, UpdateCommandUI(route, id));
    }
}

void UpdateMenuOnShow(QMenu* menu, std::function<CommandTarget*()> route)
{
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, route] {
        // The route is asked on every opening; a window whose target routes no commands gives
        // nullptr, and the menu is left as it is.
        if (CommandTarget* target = route())
            UpdateActions(menu->actions(), *target);
    });
}

void SendCommandsOnTrigger(QMenu* menu, HWND window)
{
    QObject::connect(menu, &QMenu::triggered, menu, [window](QAction* a) {
        if (const UINT id = ActionCommandId(a))
            SendMessage(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

void RouteMenuToWindow(QMenu* menu, HWND window)
{
    UpdateMenuOnShow(menu, [window] { return dynamic_cast<CommandTarget*>(GetWindowTarget(window)); });
    SendCommandsOnTrigger(menu, window);
}

} // namespace kv
