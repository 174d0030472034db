#include "shell/qt/ProjectRunStart.h"

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/RunningTaskList.h"
#include "engine/RunController.h"
#include "engine/XInternet.h"
#include "res/Strings.h"
#include "shell/RunFigures.h"
#include "shell/qt/MonitorView.h"

namespace kv {

int StartProjectRun(const ProjectRunStart& start)
{
    if (const std::string refusal = RunStartRefusal(); !refusal.empty()) {
        theCoreUi().ShowMessage(refusal);
        return 0;
    }
    if (start.saveProject && start.saveProject() == 0) {
        theCoreUi().ShowMessage(LoadString(60019));
        return 0;
    }
    theRunningTaskList.FreeRecords();
    theRunningTaskList.SetChanged(false);
    if (start.monitor)
        start.monitor->Run().OpenSession();

    auto refuse = [] {
        theRunningTaskList.FreeRecords();
        theRunningTaskList.SetChanged(false);
        CXInternet::CloseSession();
        return 0;
    };
    if (PrepareRunQueue(g_bResumeQueue != 0, start.hooks) < 1)
        return refuse();
    if (!start.monitor || !start.monitor->StartRun(int(theOptions.threadCount), start.picturesWindow))
        return refuse();
    return 1;
}

} // namespace kv
