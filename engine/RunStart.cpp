/*
 * Runs the checks and setup that come before a run's workers. RunStartRefusal screens the naming
 * setup. PrepareRunQueue resets theRunningTaskList and judges from theLinkBase whether the start
 * is fresh or resumes a queue. It then adds each enabled task once its login question passes, and
 * seeds or re-checks the queue. Every refusal goes through one lambda, so a refused start leaves
 * no running task, and a fresh one also leaves no seeds or queued counts.
 */
#include "engine/RunStart.h"

#include <string>
#include <vector>

#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/PauseState.h"
#include "engine/RunCounters.h"
#include "engine/RunTasks.h"
#include "platform/text/Text.h"

bool NeedsManualLogin(const TaskRecord& task)
{
    switch (task.options.loginMode) {
    case LOGIN_MANUAL:
        return true;
    case LOGIN_MANUAL_REMEMBER:
        // Remember mode asks again when no login URL was remembered, or when the remembered one
        // equals the task's login URL but no login data was kept; a remembered URL that differs
        // from loginUrl counts as logged in.
        return task.rememberedLoginUrl.empty()
            || (task.rememberedLoginUrl.view() == task.loginUrl.view() && task.rememberedLoginData.empty());
    default:
        return false;
    }
}

std::string RunStartRefusal()
{
    // Only template naming is checked, and a template of blanks alone counts as none because
    // TrimBlanks leaves it empty.
    if (theProject.GetNamingMode() == CProject::NAME_TEMPLATE &&
        kv::TrimBlanks(theProject.GetTemplate()).empty())
        return "The pictures are to be named by a file-name template, but the project has no template. "
               "Enter one in Project Properties, or choose another naming mode.";
    return std::string();
}

int32_t PrepareRunQueue(bool reseed, const RunStartHooks& hooks)
{
    theRunningTaskList.FreeRecords();
    theRunningTaskList.SetChanged(false);
    theLinkBase.SetStopped(false);
    // Fresh means nothing is queued, so the run begins from the start URLs instead of continuing a
    // paused queue.
    const bool fresh = theLinkBase.QueuedCount() < 1;
    if (fresh) {
        g_nQueuedPages.store(0);
        g_nQueuedPictures.store(0);
        theLinkBase.Clear();
        // The run starts over: no link of a paused run will continue its
        // partial pictures, and a new fetch of one must not find its name taken.
        if (const std::string dataFolder = theProject.DataFolder(); !dataFolder.empty())
            CPauseState::InFolder(dataFolder).DropPartials();
    }
    // A refused start leaves no running task, and a fresh one no seeds.
    auto refuse = [fresh] {
        theRunningTaskList.FreeRecords();
        theRunningTaskList.SetChanged(false);
        // Only a fresh start's seeds and counters are dropped; a resumed queue stays in the link
        // base for a later start to continue.
        if (fresh) {
            theLinkBase.Clear();
            g_nQueuedPages.store(0);
            g_nQueuedPictures.store(0);
        }
        return 0;
    };

    std::vector<const TaskRecord*> enabled;
    for (const TaskRecord& task : theProject.GetTaskList().Tasks()) {
        // A task with id 0 or check state 1 is skipped, so it gets neither a running copy nor
        // seeds.
        if (task.id == 0 || task.checkState == 1)
            continue;
        const RunningTask running = MakeRunningTask(task, hooks.profiles);
        // A missing hook or a cancelled dialog refuses the whole start, including tasks added on
        // earlier rounds of this loop.
        if (NeedsManualLogin(task) && !(hooks.manualLogin && hooks.manualLogin(task)))
            return refuse();
        theRunningTaskList.Add(running);
        enabled.push_back(&task);
        if (fresh)
            SeedStartUrl(task.id, task.startUrl.view());
    }
    if (!fresh) {
        // A resumed queue must still hold a link after RecheckQueue, or the start is refused.
        if (theLinkBase.RecheckQueue() < 1)
            return refuse();
        if (reseed) {
            for (const TaskRecord* task : enabled)
                SeedStartUrl(task->id, task->startUrl.view());
        }
    }
    const int32_t queued = theLinkBase.QueuedCount();
    // Whichever path was taken, zero queued links refuse the start, so a run never begins with an
    // empty queue.
    return queued > 0 ? queued : refuse();
}
