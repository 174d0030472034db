/*
 * Copies a running task member by member, because the atomic use count cannot be copied
 * implicitly: its value is loaded and then stored. Copies share the same parsed start URL.
 */
#include "core/RunningTask.h"

RunningTask::RunningTask(const RunningTask& other)
    : id(other.id),
      startUrl(other.startUrl),
      folderName(other.folderName),
      taskName(other.taskName),
      profile(other.profile),
      options(other.options),
      useCount(other.useCount.load())
{
}

RunningTask& RunningTask::operator=(const RunningTask& other)
{
    if (this != &other) {
        id = other.id;
        startUrl = other.startUrl;
        folderName = other.folderName;
        taskName = other.taskName;
        profile = other.profile;
        options = other.options;
        // This takes the count's value at the moment of the load.
        useCount.store(other.useCount.load());
    }
    return *this;
}
