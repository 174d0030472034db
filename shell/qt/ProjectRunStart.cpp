/*
 * Builds the run controller's preparation from the pane's hooks and save callback, whose int
 * result counts as saved when nonzero, and has the monitor view start the run; without a monitor
 * it returns 0.
 */
#include "shell/qt/ProjectRunStart.h"

#include "core/AppOptions.h"
#include "engine/RunController.h"
#include "shell/qt/MonitorView.h"

namespace kv {

int StartProjectRun(const ProjectRunStart& start)
{
    if (!start.monitor)
        return 0;
    CRunController::Preparation prepare;
    prepare.hooks = start.hooks;
    if (start.saveProject)
        prepare.saveProject = [save = start.saveProject] { return save() != 0; };
    return start.monitor->StartRun(int(theOptions.threadCount), start.picturesWindow, &prepare);
}

} // namespace kv
