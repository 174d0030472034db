/*
 * Turns each command's update rule from the command table into enable, check and radio states on a
 * CmdUI. It reads only the CommandState the caller filled. It also holds the task sort helpers:
 * TaskSortKindOf maps a sort command to its kind for the TaskSortRadio rule, and NextTaskSortOrder
 * works out the order when a kind is chosen.
 */
#include "shell/CommandRules.h"

#include "res/CommandIds.h"
#include "res/CommandTable.h"

namespace kv {

int TaskSortKindOf(uint32_t id)
{
    switch (id) {
    case ID_TASK_SORT_BY_TIME: return 0;
    case ID_TASK_SORT_BY_NAME: return 1;
    case ID_TASK_SORT_BY_URL: return 2;
    default: return -1;
    }
}

int NextTaskSortOrder(int storedKind, int storedOrder, int kind)
{
    // Example: with stored kind 1 and order 1, choosing kind 1 gives 0, and choosing it again
    // (order now 0) gives 1. Choosing kind 2 gives 1 whatever the stored order was.
    return (storedKind != kind || storedOrder == 0) ? 1 : 0;
}

bool ApplyUpdateRule(uint32_t id, const CommandState& s, CmdUI& ui)
{
    // An id that is not in the table returns false and leaves `ui` untouched, like a view rule.
    const CommandInfo* info = FindCommand(id);
    if (!info)
        return false;
    // Shared parts of several rules: writable needs both not read-only and an open project, and
    // autoRun is a run under way while auto-select is on.
    const bool writableOpen = !s.readOnly && s.projectOpen;
    const bool autoRun = s.runActive && s.autoSelect;
    switch (info->rule) {
    case UpdateRule::Always: ui.Enable(true); break;
    // The item goes disabled as soon as a stop is under way, even though the run is still active.
    case UpdateRule::RunActive: ui.Enable(s.runActive && !s.runStopping); break;
    case UpdateRule::NoRun: ui.Enable(!s.runActive); break;
    case UpdateRule::NoRunWritableOpen: ui.Enable(!s.runActive && writableOpen); break;
    case UpdateRule::TasksTabWritableOpen: ui.Enable(s.tasksTab && writableOpen); break;
    case UpdateRule::TaskSelectedNoRunWritableOpen:
        ui.Enable(s.tasksTab && s.taskSelected && !s.runActive && writableOpen);
        break;
    case UpdateRule::NoRunTasksTabOpen: ui.Enable(!s.runActive && s.tasksTab && s.projectOpen); break;
    case UpdateRule::NoRunTasksTab: ui.Enable(!s.runActive && s.tasksTab); break;
    case UpdateRule::ProfilesTab: ui.Enable(s.profilesTab); break;
    case UpdateRule::ProfileSelectedNoRun: ui.Enable(s.profilesTab && s.profileSelected && !s.runActive); break;
    case UpdateRule::CurrentPicture: ui.Enable(s.currentPicture); break;
    case UpdateRule::CheckCurrentPicture:
        ui.Enable(!s.readOnly && s.currentPicture);
        // Shows unchecked when there is no current picture, even if the stored check flag is still
        // set.
        ui.SetCheck(s.currentPicture && s.currentPictureChecked ? 1 : 0);
        break;
    case UpdateRule::WritableCurrentNotAutoRun: ui.Enable(!s.readOnly && !autoRun && s.currentPicture); break;
    case UpdateRule::CurrentNotAutoRun: ui.Enable(s.currentPicture && !autoRun); break;
    case UpdateRule::CurrentPictureLoaded: ui.Enable(s.currentPicture && s.pictureLoaded); break;
    case UpdateRule::NoRunOpen: ui.Enable(!s.runActive && s.projectOpen); break;
    case UpdateRule::TaskSortRadio:
        ui.Enable(s.projectOpen);
        // The radio is on only when the stored kind equals this command's kind, so the stored -1
        // leaves every sort command off.
        ui.SetRadio(s.taskSortKind == TaskSortKindOf(id));
        break;
    case UpdateRule::WritableOpen: ui.Enable(writableOpen); break;
    // Pane and bar toggles are always enabled; only their check follows the visibility flags.
    case UpdateRule::CheckProjectPane: ui.Enable(true); ui.SetCheck(s.projectPaneVisible); break;
    case UpdateRule::CheckPreviewPane: ui.Enable(true); ui.SetCheck(s.previewPaneVisible); break;
    case UpdateRule::CheckDropBox: ui.Enable(true); ui.SetCheck(s.dropBoxVisible); break;
    case UpdateRule::CheckAutoSelect: ui.Enable(true); ui.SetCheck(s.autoSelect); break;
    case UpdateRule::CheckToolbar: ui.Enable(true); ui.SetCheck(s.toolbarVisible); break;
    case UpdateRule::CheckStatusBar: ui.Enable(true); ui.SetCheck(s.statusBarVisible); break;
    case UpdateRule::Framework: ui.Enable(true); break;
    // These rules return false without touching `ui`, so the caller passes the item on to the next
    // target in its route.
    case UpdateRule::ViewRule:
    case UpdateRule::NoHandler: return false;
    }
    return true;
}

} // namespace kv
