#pragma once
// The project pane's start of a download run: saves the project, has the run
// controller open the process's shared HTTP session, fills the running tasks
// and the queue (engine/RunSession.h) and has the monitor view start the run.
// A refused start leaves no running task and no session.
#include <functional>

#include "engine/RunSession.h"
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

// 1 when the run started; 0 when it was refused (60019 when the project could
// not be saved).
int StartProjectRun(const ProjectRunStart& start);

} // namespace kv
