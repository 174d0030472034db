#pragma once
// The program's command vocabulary as data: every command with its menu text,
// accelerator, the class that handles it and the rule that enables it; the
// accelerator table 128; and the menus 128, 256, 317, 356, 357, 358, 386 and
// 428. The frame, the views and the panes build their menus, toolbar and keys
// from these tables; nothing else spells a command's text.
//
// Menu texts keep the program's own spelling ("Titled", "Chec&k \tSpace");
// "\t" separates the shown key. A status-bar prompt is the string-table entry
// with the command's id ("prompt\ntool tip").
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv {

// Who carries a command out (the first in the route that has it).
enum class CommandHandler : uint8_t {
    Frame,      // CMainFrame
    App,        // CKestrovanaApp
    View,       // the active picture view (CThumbView, CSearchView)
    Queue,      // CQueueView
    Framework,  // the frame's own machinery (bars, panes, recent list, exit)
    None,       // no handler: the key or item does nothing
};

// The update rules. The conditions are read when the item is updated.
enum class UpdateRule : uint8_t {
    Always,
    RunActive,
    NoRun,
    NoRunWritableOpen,                     // no run, not read-only, project open
    TasksTabWritableOpen,                  // Tasks tab, not read-only, project open
    TaskSelectedNoRunWritableOpen,         // ... and a task selected, no run
    NoRunTasksTabOpen,
    NoRunTasksTab,
    ProfilesTab,
    ProfileSelectedNoRun,                  // Profiles tab, profile selected, no run
    CurrentPicture,
    CheckCurrentPicture,                   // not read-only, current picture; checked = its check
    WritableCurrentNotAutoRun,             // not read-only, not (run and auto-select), current picture
    CurrentNotAutoRun,                     // current picture, not (run and auto-select)
    CurrentPictureLoaded,                  // current picture and picture loaded
    NoRunOpen,
    TaskSortRadio,                         // project open; radio on the sort kind
    WritableOpen,
    CheckProjectPane,                      // always; checked while the pane shows
    CheckPreviewPane,
    CheckDropBox,
    CheckAutoSelect,
    CheckToolbar,
    CheckStatusBar,
    ViewRule,                              // the handling view's own rule
    Framework,                             // the framework's own (recent list, help mode, panes)
    NoHandler,
};

struct CommandInfo {
    uint32_t id;
    const char* name;
    const char* menuText;  // the main menu's text (or the one menu it is in); nullptr: none
    const char* key;       // accelerator as Qt spells it ("Ctrl+T"); nullptr: none
    CommandHandler handler;
    UpdateRule rule;
};

// Every command, ascending by id.
std::span<const CommandInfo> Commands();
// The command, or nullptr.
const CommandInfo* FindCommand(uint32_t id);

struct Accelerator {
    const char* key;
    uint32_t id;
};
// Accelerator table 128, in its order.
std::span<const Accelerator> Accelerators();

// One line of a menu, flat: a popup runs from its PopupBegin to the matching
// PopupEnd. A command with a null text takes the command's menu text.
struct MenuItem {
    enum Kind : uint8_t { Command, Separator, PopupBegin, PopupEnd };
    Kind kind;
    uint32_t id;       // Command only
    const char* text;  // Command (override) or PopupBegin (title)
};

// A menu resource by id (128, 256, 317, 356, 357, 358, 386, 428); empty when unknown.
std::span<const MenuItem> Menu(int menuId);
// The ids of every menu resource.
std::span<const int> MenuIds();

// Toolbar 128, its buttons in order; 0 is a separator.
std::span<const uint32_t> ToolbarButtons();

} // namespace kv
