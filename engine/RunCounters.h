#pragma once
// Counters of a download run, shared by the workers, the link base and the
// run controller (whose status the views read without a lock). Each is
// changed only with atomic operations.
#include <atomic>
#include <cstdint>
#include <mutex>

extern std::atomic<int32_t> g_nActiveItems;     // links the workers are processing now
extern std::atomic<int32_t> g_nPicturesSaved;   // pictures saved and handed to the Pictures view
extern std::atomic<int32_t> g_nPagesRead;       // pages analysed
extern std::atomic<int32_t> g_nPictureErrors;   // failed links with a picture extension
extern std::atomic<int32_t> g_nPageErrors;      // other failed links
extern std::atomic<int32_t> g_nDuplicates;      // pictures already in the project
extern std::atomic<int32_t> g_nFiltered;        // pictures the profile rejected (or Abort cut)
extern std::atomic<int32_t> g_nQueuedPages;     // queued links of kind page
extern std::atomic<int32_t> g_nQueuedPictures;  // queued links of any other kind
extern std::atomic<int32_t> g_nBytesReceived;   // bytes received in the run

// The run's figures that the run controller (RunController.h) keeps here
// and alone writes, and gives in its status (RunStatus::totalKBytes,
// startTick), which the monitor, the status bar and the tray tip read: the
// kilobytes received so far (renewed every third second and at the run's end)
// and the tick count of the run's start.
extern std::atomic<double> g_dTotalKBytes;
extern std::atomic<uint32_t> g_nRunStartTick;

// Takes 1 from the counter when it is above 0; false when it was not.
bool DecrementIfPositive(std::atomic<int32_t>& counter);

// The queued counters on taking a link of the given kind off the queue: the
// page counter for a page when it is above 0, else the picture counter when
// that is above 0.
void CountQueuedLinkRemoved(int32_t kind);
// The queued counters on putting a link of the given kind in the queue.
void CountQueuedLinkAdded(int32_t kind);

// Sets every run counter above to 0, as a run start does.
void ResetRunCounters();
