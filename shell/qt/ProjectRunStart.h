#pragma once
// The project pane's start of a download run: has the monitor view start the
// run from the project as it stands, through the run controller, which
// refuses a project that cannot run, saves it, opens the process's shared
// HTTP session and fills the running tasks and the queue with the pane's
// hooks (engine/RunController.h). A refused start leaves no running task and
// no session.
#include <functional>

#include "engine/RunStart.h"
#include "platform/messages/MessageTypes.h"

namespace kv {

class CMonitorView;

struct ProjectRunStart {
    CMonitorView* monitor = nullptr;
    HWND picturesWindow = nullptr;   // told of the stored pictures
    RunStartHooks hooks;             // profiles and the manual-login dialog
    // Saves the open project; 0 when there is none left open afterwards.
    std::function<int()> saveProject;
};

// 1 when the run started; 0 when it was refused (the monitor view shows why:
// the refusal, or 60019 when the project could not be saved).
int StartProjectRun(const ProjectRunStart& start);

} // namespace kv
