/*
 * Tests WorkerThread's lifecycle. A thread created suspended does not run until Resume; Join then
 * reports its end, and IsRunning and IsFinished follow its state. A Join with a time limit fails
 * on a stuck thread, and Abandon lets the object be destroyed without joining it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/messages/WorkerThread.h"

namespace kv {
namespace {

TEST(WorkerThread, SuspendedUntilResumedThenReportsItsEnd)
{
    std::atomic<int> ran{0};
    WorkerThread t;
    ASSERT_TRUE(t.Create([&] { ++ran; }, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(t.IsRunning());
    t.Resume();
    EXPECT_TRUE(t.Join());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.IsFinished());
}

TEST(WorkerThread, JoinWithALimitAndAbandonLeaveAStuckThreadAlone)
{
    // The lambda holds shared_ptr copies, so both flags stay alive for the thread after the
    // WorkerThread object is gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        WorkerThread t;
        ASSERT_TRUE(t.Create(
            [release, done] {
                while (!*release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                *done = true;
            },
            false));
        // A stuck thread makes Join with a 20 ms limit return false, and the thread keeps running.
        EXPECT_FALSE(t.Join(20));
        EXPECT_TRUE(t.IsRunning());
        t.Abandon();
    }  // no join: the object forgot the thread
    *release = true;
    for (int i = 0; i < 2000 && !*done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(*done);
}

} // namespace
} // namespace kv
