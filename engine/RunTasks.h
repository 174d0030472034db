#pragma once
// The tasks of a run as it starts: a task's start URL with its ranges
// expanded and queued as seeds, and the running copy of a task record that
// the workers read. Called on the thread that starts the run, before the
// workers run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/RunningTask.h"

class CProfileList;
struct TaskRecord;

// A task's start URL is expanded by at most this many calls of the range
// expansion (the count starts again for each task).
constexpr int32_t kMaxSeedCalls = 100000;

// Appends to `out` the URL, or every URL that its first "[low-high]" range
// stands for, each of them expanded again for its later ranges. A range of
// one letter on each side gives letters; one of digits gives numbers, padded
// with zeros when a side is written with a leading zero. `calls` counts the
// calls made: past kMaxSeedCalls nothing more is added, and a range stops as
// soon as the count is passed. Numbers are read as 32-bit values (a longer
// digit run is taken as 2147483647).
void ExpandUrlRanges(std::string_view url, int32_t& calls, std::vector<std::string>& out);

// Queues a task's start URL in theLinkBase, its ranges expanded, as seeds of
// level 0 and no kind. Returns the number of links offered.
int32_t SeedStartUrl(int32_t taskId, std::string_view url);

// The running copy of a task record. The profile its options name is copied
// from `profiles` when that list holds more than one profile and has it;
// otherwise the running task keeps its default profile.
RunningTask MakeRunningTask(const TaskRecord& task, const CProfileList* profiles);
