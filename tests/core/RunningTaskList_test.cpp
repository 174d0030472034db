/*
 * Exercises CRunningTaskList and the records it holds. Tasks are added by id (id 0 is refused) and
 * found by pointer. AddRef and Release move a task's useCount and set the list's changed flag when
 * a count goes from 0 to 1 or drops to 0 or below; ids not in the list are ignored. A threaded
 * test mixes lookups with counting and checks the total, and two small tests check that
 * RunningTask and LinkItem copy every field.
 */
#include "core/RunningTaskList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/LinkItem.h"

namespace {

// Fields differ by id, so a lookup or copy can be matched to the id it came from.
RunningTask Task(int32_t id)
{
    RunningTask t;
    t.id = id;
    t.taskName = "task " + std::to_string(id);
    t.folderName = "folder" + std::to_string(id);
    t.options.password = "pw";
    t.profile.maxWidth = id;
    return t;
}

TEST(RunningTaskList, AddRefusesIdZeroAndFinds)
{
    CRunningTaskList list;
    EXPECT_EQ(list.Add(Task(0)), 0);
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(list.Add(Task(3)), 3);
    EXPECT_EQ(list.Add(Task(5)), 5);
    RunningTask* t = list.FindTask(5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->taskName, "task 5");
    EXPECT_EQ(t->profile.maxWidth, 5);
    EXPECT_EQ(t->options.password, "pw");
    EXPECT_EQ(list.FindTask(4), nullptr);
    // Found tasks stay in place while the list is filled.
    for (int32_t id = 10; id < 500; ++id)
        list.Add(Task(id));
    // The pointer taken before 490 more adds still points at the same task, so growing the list
    // does not move tasks.
    EXPECT_EQ(list.FindTask(5), t);
    list.Clear();
    EXPECT_EQ(list.FindTask(5), nullptr);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(RunningTaskList, ChangedFlagFollowsFirstAndLastLink)
{
    CRunningTaskList list;
    list.Add(Task(1));
    list.AddRef(1);
    EXPECT_TRUE(list.IsChanged()) << "first queued link";
    list.SetChanged(false);
    list.AddRef(1);
    EXPECT_FALSE(list.IsChanged()) << "second link";
    list.Release(1);
    EXPECT_FALSE(list.IsChanged());
    list.Release(1);
    EXPECT_TRUE(list.IsChanged()) << "count back to 0";
    list.SetChanged(false);
    list.Release(1);
    // Release below zero is not refused: the count goes to -1 and the flag is set again.
    EXPECT_TRUE(list.IsChanged()) << "below 0 too";
    EXPECT_EQ(list.FindTask(1)->useCount.load(), -1);
    list.SetChanged(false);
    list.AddRef(9);
    list.Release(9);
    EXPECT_FALSE(list.IsChanged()) << "unknown ids do nothing";
}

TEST(RunningTaskList, LookupsAndCountsUnderThreads)
{
    CRunningTaskList list;
    for (int32_t id = 1; id <= 8; ++id)
        list.Add(Task(id));
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&list, n] {
            for (int i = 0; i < kRounds; ++i) {
                // Each thread cycles through ids 1 to 8; for thread 3 at round 6 the id is (3 + 6)
                // % 8 + 1 = 2.
                const int32_t id = (n + i) % 8 + 1;
                list.AddRef(id);
                RunningTask* t = list.FindTask(id);
                if (!t || t->id != id)
                    ADD_FAILURE() << "lookup of " << id;
                // Releasing on even rounds only leaves kRounds / 2 = 10000 references per thread,
                // 80000 over eight threads.
                if (i % 2 == 0)
                    list.Release(id);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    int32_t total = 0;
    for (int32_t id = 1; id <= 8; ++id)
        total += list.FindTask(id)->useCount.load();
    EXPECT_EQ(total, kThreads * kRounds / 2);
}

TEST(RunningTask, CopiesEveryField)
{
    RunningTask a = Task(4);
    a.useCount = 3;
    // useCount is read with load(); copy construction and assignment must carry it along with the
    // other fields.
    RunningTask b(a);
    EXPECT_EQ(b.id, 4);
    EXPECT_EQ(b.folderName, "folder4");
    EXPECT_EQ(b.useCount.load(), 3);
    EXPECT_TRUE(b.options.Equals(a.options));
    RunningTask c;
    c = a;
    EXPECT_EQ(c.taskName, "task 4");
    EXPECT_TRUE(c.profile.Equals(a.profile));
}

TEST(LinkItem, NewAndCopied)
{
    LinkItem item;
    EXPECT_TRUE(item.url.empty() && item.title.empty() && item.postData.empty() && item.referrer.empty());
    EXPECT_EQ(item.selected, 0);
    item = {"http://a/", "t", "x=1", "http://r/", 7, LINK_PICTURE, 2, 1};
    const LinkItem copy = item;
    EXPECT_EQ(copy.url, "http://a/");
    EXPECT_EQ(copy.title, "t");
    EXPECT_EQ(copy.postData, "x=1");
    EXPECT_EQ(copy.referrer, "http://r/");
    EXPECT_EQ(copy.taskId, 7);
    EXPECT_EQ(copy.kind, LINK_PICTURE);
    EXPECT_EQ(copy.level, 2);
    EXPECT_EQ(copy.selected, 1);
}

} // namespace
