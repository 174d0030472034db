/*
 * Tests the Qt bridge that binds QActions to command ids. When the menu emits aboutToShow, each
 * action takes its enabled and checked state from the update handlers of the CommandTarget
 * returned by the callback, and an action with no handler is disabled. Triggering an action sends
 * WM_COMMAND to the frame's window, which routes it through the frame's command table.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "platform/messages/CommandTarget.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// A frame window that routes WM_COMMAND through its command table.
struct Frame : MessageTarget, CommandTarget {
    // The handlers are registered before the handle is created. 32800 is enabled only while no run
    // is active, and 32902 is checked from autoSelect.
    Frame()
    {
        OnCommandId(32800, [this] { ran.push_back(32800); });
        OnUpdate(32800, [this](CmdUI& ui) { ui.Enable(!runActive); });
        OnCommandId(32902, [this] { ran.push_back(32902); });
        OnUpdate(32902, [this](CmdUI& ui) { ui.SetCheck(autoSelect); });
        hwnd = CreateWindowHandle(this);
    }
    ~Frame() override { DestroyWindowHandle(hwnd); }
    LRESULT WndProc(UINT m, WPARAM w, LPARAM l) override
    {
        // Returns 1 only for a WM_COMMAND that the command table handled.
        return m == WM_COMMAND && OnCommand(*this, w, l) ? 1 : 0;
    }
    std::vector<UINT> ran;
    bool runActive = false;
    bool autoSelect = true;
    HWND hwnd;
};

TEST(CommandActions, MenusFollowTheRulesWhenTheyOpenAndSendTheirCommands)
{
    kvtest::TestApp();
    Frame frame;
    QMenu menu;
    QAction* start = menu.addAction("&Start");
    QAction* autoSel = menu.addAction("Auto select new picture");
    QAction* queue = menu.addAction("Open Queue Browser.");
    SetActionCommandId(start, 32800);
    SetActionCommandId(autoSel, 32902);
    SetActionCommandId(queue, 32903);
    UpdateMenuOnShow(&menu, [&]() -> CommandTarget* { return &frame; });
    SendCommandsOnTrigger(&menu, frame.hwnd);

    frame.runActive = true;
    emit menu.aboutToShow();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(autoSel->isChecked());
    EXPECT_FALSE(queue->isEnabled());  // no handler: disabled
    frame.runActive = false;
    frame.autoSelect = false;
    emit menu.aboutToShow();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(autoSel->isChecked());

    // Runs 32800, since the last show left it enabled.
    start->trigger();
    // Became disabled after the menu was shown: the command is dropped.
    frame.runActive = true;
    start->trigger();
    EXPECT_EQ(frame.ran, std::vector<UINT>{32800});
}

} // namespace
} // namespace kv
