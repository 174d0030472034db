#pragma once
// The update rules of the command table, evaluated against the state they
// read: the run, the project, the project pane's tab and selection, the
// preview pane's picture and the frame's bars. The frame fills a
// CommandState when an item is updated and asks ApplyUpdateRule.
#include <cstdint>

#include "platform/messages/CmdUI.h"

namespace kv {

struct CommandState {
    bool runActive = false;
    bool runStopping = false;        // a Pause, an Abort or a limit's stop is under way
    bool readOnly = false;
    bool projectOpen = false;
    bool tasksTab = true;            // the project pane shows its Tasks tree
    bool profilesTab = false;        // ... its Profiles tree
    bool taskSelected = false;       // a task (item data not 0) is selected
    bool profileSelected = false;    // a profile (item data not 0) is selected
    bool currentPicture = false;     // the preview pane has a current picture
    bool pictureLoaded = false;      // ... and it was decoded
    bool currentPictureChecked = false;
    bool autoSelect = false;         // BROWSER/AUTOSEL
    bool projectPaneVisible = false;
    bool previewPaneVisible = false;
    bool dropBoxVisible = false;
    bool toolbarVisible = false;
    bool statusBarVisible = false;
    int taskSortKind = -1;           // -1 none, 0 creation time, 1 name, 2 start URL
};

// Applies the rule of command `id` to `ui`. False when the command's rule is
// not the frame's (the view's own, or no handler at all), so `ui` is left as
// it was for the next target in the route.
bool ApplyUpdateRule(uint32_t id, const CommandState& state, CmdUI& ui);

// The task sort kind of a task sort command (0 time, 1 name, 2 URL), or -1.
int TaskSortKindOf(uint32_t id);
// The order after choosing `kind` again: it flips on the same kind and starts
// ascending (1) on another kind.
int NextTaskSortOrder(int storedKind, int storedOrder, int kind);

} // namespace kv
