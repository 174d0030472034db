#pragma once
// The steps a run start takes before its workers: the refusal of a project
// that cannot run as it is set up, the manual-login rule, and the running
// tasks and queue. The run controller's Start (RunController.h) takes them,
// for the program's windows and for the headless crawl alike; they are here
// on their own so that each can be tried alone. Called on the thread that
// plays the user interface, before the workers run.
#include <cstdint>
#include <functional>
#include <string>

class CProfileList;
struct TaskRecord;

// Whether a task's login mode asks the user to log in by hand before the run:
// mode 1 always, mode 2 until a login was remembered.
bool NeedsManualLogin(const TaskRecord& task);

// Why the open project cannot start a run as it is set up, or "" when it
// can: naming by template without a template would fail every picture.
std::string RunStartRefusal();

struct RunStartHooks {
    const CProfileList* profiles = nullptr;  // the project pane's profiles
    // Shows the manual-login dialog for the task; false when the user
    // cancelled it. Without it a task that needs a login is refused.
    std::function<bool(const TaskRecord&)> manualLogin;
};

// Fills theRunningTaskList with the enabled tasks (id not 0, not unchecked)
// and the queue: with an empty queue the link base is cleared and seeded with
// the start URLs; with links queued (a paused run) they are re-checked, and
// the start URLs seeded again when `reseed` is set (the queue came from the
// pause files). Returns the queued count; 0 when the start is refused (a login
// cancelled, nothing left after the re-check), and then theRunningTaskList is
// left empty, so that no task looks busy without a run.
int32_t PrepareRunQueue(bool reseed, const RunStartHooks& hooks);
