/*
 * Holds the download run's shared counters and changes each one only with atomic operations, so
 * workers and status readers need no lock; the queued counts never drop below zero.
 */
#include "engine/RunCounters.h"

#include "core/LinkItem.h"

std::atomic<int32_t> g_nActiveItems{0};
std::atomic<int32_t> g_nPicturesSaved{0};
std::atomic<int32_t> g_nPagesRead{0};
std::atomic<int32_t> g_nPictureErrors{0};
std::atomic<int32_t> g_nPageErrors{0};
std::atomic<int32_t> g_nDuplicates{0};
std::atomic<int32_t> g_nFiltered{0};
std::atomic<int32_t> g_nQueuedPages{0};
std::atomic<int32_t> g_nQueuedPictures{0};
std::atomic<int32_t> g_nBytesReceived{0};
std::atomic<double> g_dTotalKBytes{0};
std::atomic<uint32_t> g_nRunStartTick{0};

bool DecrementIfPositive(std::atomic<int32_t>& counter)
{
    int32_t value = counter.load(std::memory_order_relaxed);
    // A failed compare-exchange reloads value and retries against the other thread's change; at 0
    // the loop stops, so 1 gives 0 and true, while 0 gives false.
    while (value > 0) {
        if (counter.compare_exchange_weak(value, value - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void CountQueuedLinkRemoved(int32_t kind)
{
    if (kind == LINK_PAGE && DecrementIfPositive(g_nQueuedPages))
        return;
    DecrementIfPositive(g_nQueuedPictures);
}

void CountQueuedLinkAdded(int32_t kind)
{
    if (kind == LINK_PAGE)
        g_nQueuedPages.fetch_add(1, std::memory_order_relaxed);
    else
        g_nQueuedPictures.fetch_add(1, std::memory_order_relaxed);
}

void ResetRunCounters()
{
    // The kilobyte total and the start tick are not reset here.
    for (auto* c : {&g_nActiveItems, &g_nPicturesSaved, &g_nPagesRead, &g_nPictureErrors, &g_nPageErrors,
                    &g_nDuplicates, &g_nFiltered, &g_nQueuedPages, &g_nQueuedPictures, &g_nBytesReceived})
        c->store(0);
}
