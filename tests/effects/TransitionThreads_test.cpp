// The pool that large frames are split over: every part runs exactly once
// before the call returns, ranges cover the whole count without overlap, a
// part that splits again runs its own parts, and a part's exception reaches
// the caller without losing the other parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "effects/TransitionThreads.h"

namespace {

TEST(TransitionThreads, EveryPartRunsOnceBeforeTheCallReturns)
{
    for (int parts : {0, 1, 2, 8, 50}) {
        // The max keeps the vector non-empty when parts is 0; that case checks no counter and only
        // needs the call to return.
        std::vector<std::atomic<int>> runs(size_t(std::max(parts, 1)));
        // Twenty rounds reuse the pool, so a part skipped or run twice in any round leaves a count
        // other than 20.
        for (int round = 0; round < 20; ++round)
            TransitionRunParts(parts, [&](int i) { runs[size_t(i)].fetch_add(1); });
        for (int i = 0; i < parts; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 20) << parts << " parts, part " << i;
    }
}

TEST(TransitionThreads, RangesCoverTheCountWithoutOverlap)
{
    for (int count : {0, 1, 7, 1080, 2161})
        for (int parts : {1, 3, 8, 5000}) {
            // The counters are atomic because parts can run on several threads at once. Checking
            // that each index is hit exactly once catches both gaps and overlaps. A part count of
            // 5000 exceeds counts such as 7, so some ranges can be empty, which is why first may
            // equal last.
            std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
            TransitionSplitRange(count, parts, [&](int first, int last) {
                EXPECT_LE(first, last);
                for (int i = first; i < last; ++i)
                    hits[size_t(i)].fetch_add(1);
            });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(hits[size_t(i)].load(), 1) << count << " in " << parts << " parts, index " << i;
        }
}

TEST(TransitionThreads, APartThatSplitsAgainRunsItsOwnParts)
{
    std::atomic<int> inner{0};
    TransitionRunParts(4, [&](int) {
        const auto outer = std::this_thread::get_id();
        // The inner call must run its parts on the thread that called it, so 4 outer parts times 3
        // inner parts make 12.
        TransitionRunParts(3, [&](int) {
            EXPECT_EQ(std::this_thread::get_id(), outer);
            inner.fetch_add(1);
        });
    });
    EXPECT_EQ(inner.load(), 12);
}

TEST(TransitionThreads, AnExceptionReachesTheCallerAfterTheOtherParts)
{
    std::atomic<int> done{0};
    // Part 5 throws, yet the other 7 parts still finish before the exception reaches the caller.
    EXPECT_THROW(TransitionRunParts(8,
                                    [&](int i) {
                                        if (i == 5)
                                            throw std::runtime_error("part failed");
                                        done.fetch_add(1);
                                    }),
                 std::runtime_error);
    EXPECT_EQ(done.load(), 7);
    // The pool still works afterwards.
    std::atomic<int> again{0};
    TransitionRunParts(8, [&](int) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 8);
}

TEST(TransitionThreads, FramesOnSeveralThreadsAtOnceEachGetAllTheirParts)
{
    std::vector<std::thread> callers;
    std::atomic<int> total{0};
    // Four threads each make 50 calls of 8 parts at the same time, so 1600 increments prove that
    // no call lost a part to another.
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                TransitionRunParts(8, [&](int) { total.fetch_add(1); });
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(total.load(), 4 * 50 * 8);
}

TEST(TransitionThreads, OnlyLargeFramesAreSplit)
{
    // Empty frames and frames of 500,000 pixels stay in one part. A 1920 x 1080 frame splits, and
    // a 3840 x 2160 frame gets the same number of parts.
    EXPECT_EQ(TransitionFrameParts(0), 1);
    EXPECT_EQ(TransitionFrameParts(1000 * 500), 1);
    EXPECT_GT(TransitionFrameParts(1920 * 1080), 1);
    EXPECT_EQ(TransitionFrameParts(1920 * 1080), TransitionFrameParts(3840 * 2160));
}

} // namespace
