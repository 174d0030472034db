#pragma once
// The window messages the program defines for itself. The numbers are fixed:
// senders, routes and parameters are documented with each window that handles
// them.
#include "platform/messages/MessageTypes.h"

namespace kv {

constexpr UINT WM_SHOW_RANDOM_PICTURE = 0x460;   // view*, 1 slide show / 0 user
constexpr UINT WM_SHOW_PREV_PICTURE = 0x461;     // as WM_SHOW_RANDOM_PICTURE
constexpr UINT WM_SHOW_NEXT_PICTURE = 0x462;     // as WM_SHOW_RANDOM_PICTURE
constexpr UINT WM_OPEN_FULLSCREEN = 0x463;       // 0, 0
constexpr UINT WM_SHOW_TASK = 0x464;             // 1 reload / 0, task id (0 all)
constexpr UINT WM_PICTURE_SELECTED = 0x465;      // view*, picture record* or 0
constexpr UINT WM_PICTURE_DOWNLOADED = 0x466;    // CThumbBmp*, NewPicture*
constexpr UINT WM_GET_THUMB_WIDTH = 0x467;       // answered, never sent
constexpr UINT WM_GET_THUMB_HEIGHT = 0x468;      // answered, never sent
constexpr UINT PBM_SETTEXTCOLOR = 0x469;         // the progress bar's own: colour
constexpr UINT PBM_SHOWTEXT = 0x46A;             // the progress bar's own: flag
constexpr UINT WM_SORT_CHANGED = 0x46B;          // ascending flag, column
constexpr UINT WM_RUN_FINISHED = 0x46C;          // 0, 0
constexpr UINT WM_FULLSCREEN_COMMAND = 0x46E;    // 0 toggle .. 5 rotate right, 0
constexpr UINT WM_SYNC_CURRENT_PICTURE = 0x46F;  // 0, 0
constexpr UINT WM_GOTO_PICTURE = 0x470;          // 0, picture id
constexpr UINT WM_DELETE_TASK_PICTURES = 0x472;  // 1 keep files / 0 delete, 0
constexpr UINT WM_CHECK_RANGE = 0x478;
constexpr UINT WM_UNCHECK_RANGE = 0x479;
constexpr UINT WM_RATE_RANGE = 0x47A;
constexpr UINT WM_PICTURE_CHECKED = 0x47B;
constexpr UINT WM_PICTURE_UNCHECKED = 0x47C;
constexpr UINT WM_TAB_SELECTED = WM_USER + 1000;  // 0x7E8: tab index, 0
constexpr UINT WM_TRAY_NOTIFY = 0x801;            // icon id (1), mouse message

// "TaskbarCreated" is a registered message: RegisterWindowMessage gives its
// number at run time.

} // namespace kv
