#pragma once
// Menu items and toolbar buttons as commands: an action carries its command
// id in data(); the update rules set its state at idle and when its menu
// opens, and triggering it sends WM_COMMAND to the window that routes it.
#include <functional>

#include <QList>

#include "platform/messages/CommandTarget.h"

class QAction;
class QMenu;

namespace kv {

// The command id of an action (0 for none).
UINT ActionCommandId(const QAction* action);
void SetActionCommandId(QAction* action, UINT id);

// Sets enabled and checked from the update rule's answer.
void ApplyCmdUI(QAction* action, const CmdUI& ui);
// Runs the update rules for every action with a command id.
void UpdateActions(const QList<QAction*>& actions, CommandTarget& route);
// Runs the rules of the menu's actions (and its submenus') whenever it opens.
void UpdateMenuOnShow(QMenu* menu, std::function<CommandTarget*()> route);
// Triggering an action of the menu sends WM_COMMAND (id, 0) to `window`.
void SendCommandsOnTrigger(QMenu* menu, HWND window);
// A popup owned by `window`: when it opens, its items follow the rules of
// the window's command route (when the window routes commands), and
// triggering one sends its command to the window.
void RouteMenuToWindow(QMenu* menu, HWND window);

} // namespace kv
