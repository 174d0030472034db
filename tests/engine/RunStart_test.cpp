/*
 * Tests for starting a run. One group checks ExpandUrlRanges, which turns the first bracketed
 * range in a URL into one URL per value and stops at a call limit. The fixture tests drive
 * PrepareRunQueue against the global project, link base and running task list, so SetUp and
 * TearDown reset all of them. PrepareRunQueue seeds or rechecks the queue, asks the manualLogin
 * hook where a task needs it, and fills the running list; it returns the number of links left
 * queued. The last test covers how MakeRunningTask copies a profile.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/ProfileList.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "core/TaskRecord.h"
#include "engine/LinkBase.h"
#include "engine/RunCounters.h"
#include "engine/RunStart.h"
#include "engine/RunTasks.h"
#include "tests/support/TempDir.h"

namespace {

// Wraps ExpandUrlRanges so tests can compare the URL list directly; the call count is reported
// only when a pointer is given.
std::vector<std::string> Expand(const std::string& url, int32_t* callsOut = nullptr)
{
    int32_t calls = 0;
    std::vector<std::string> out;
    ExpandUrlRanges(url, calls, out);
    if (callsOut)
        *callsOut = calls;
    return out;
}

TEST(RunStart, ExpandsNumberAndLetterRanges)
{
    struct Case {
        std::string url;
        std::vector<std::string> expected;
    };
    // A descending range comes out ascending, and a zero-padded end sets the width for every
    // value: [8-010] pads to three digits. A missing start counts from 0. Malformed, unclosed or
    // dash-less brackets, and a bracket before the scheme, leave the URL unchanged. With two
    // ranges, the first one varies slowest.
    const std::vector<Case> cases = {
        {"http://h/p[1-3].jpg", {"http://h/p1.jpg", "http://h/p2.jpg", "http://h/p3.jpg"}},
        {"http://h/p[10-8].jpg", {"http://h/p8.jpg", "http://h/p9.jpg", "http://h/p10.jpg"}},
        {"http://h/p[08-10]", {"http://h/p08", "http://h/p09", "http://h/p10"}},
        {"http://h/p[8-010]", {"http://h/p008", "http://h/p009", "http://h/p010"}},
        {"http://h/p[-2]", {"http://h/p0", "http://h/p1", "http://h/p2"}},
        {"http://h/[a-c]/", {"http://h/a/", "http://h/b/", "http://h/c/"}},
        {"http://h/[c-a]/", {"http://h/a/", "http://h/b/", "http://h/c/"}},
        {"http://h/[A-x]", {"http://h/x", "http://h/y", "http://h/z", "http://h/A"}},
        {"http://h/[a-c]/p[1-2]",
         {"http://h/a/p1", "http://h/a/p2", "http://h/b/p1", "http://h/b/p2", "http://h/c/p1", "http://h/c/p2"}},
        {"http://h/p[1-x].jpg", {"http://h/p[1-x].jpg"}},
        {"http://h/p[ab-c].jpg", {"http://h/p[ab-c].jpg"}},
        {"[1-3]http://h/", {"[1-3]http://h/"}},
        {"[x]http://h/p[1-2]", {"[x]http://h/p[1-2]"}},  // only the first "[" counts
        {"http://h/p[1-3", {"http://h/p[1-3"}},
        {"http://h/p[13]", {"http://h/p[13]"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.url), c.expected) << c.url;

    // An upper-case letter to a lower-case one: from the second to "z", then
    // from "A" to the first.
    const std::vector<std::string> mixed = Expand("http://h/[Y-b]");
    // "b" through "z" is 25 values and "A" through "Y" is 25 more, so "z" sits at index 24 and "A"
    // at index 25.
    ASSERT_EQ(mixed.size(), 50u);
    EXPECT_EQ(mixed.front(), "http://h/b");
    EXPECT_EQ(mixed[24], "http://h/z");
    EXPECT_EQ(mixed[25], "http://h/A");
    EXPECT_EQ(mixed.back(), "http://h/Y");

    // Ten values from 01 to 10, all padded to the width of the two-digit ends.
    const std::vector<std::string> padded = Expand("http://h/[01-10].png");
    ASSERT_EQ(padded.size(), 10u);
    EXPECT_EQ(padded.front(), "http://h/01.png");
    EXPECT_EQ(padded.back(), "http://h/10.png");
}

TEST(RunStart, RangesStopAtTheCallLimit)
{
    int32_t calls = 0;
    const std::vector<std::string> wide = Expand("http://h/[1-200000]", &calls);
    // The expansion stops before the range is used up: one URL short of kMaxSeedCalls, while the
    // count reports one call past it.
    ASSERT_EQ(wide.size(), size_t(kMaxSeedCalls - 1));
    EXPECT_EQ(wide.back(), "http://h/" + std::to_string(kMaxSeedCalls - 1));
    EXPECT_EQ(calls, kMaxSeedCalls + 1);

    // A digit run beyond 32 bits neither wraps nor loops for 2^31 rounds.
    const auto start = std::chrono::steady_clock::now();
    // Letter calls count against the limit as well, so the inner [a-z] range uses up the budget
    // long before the outer range would.
    const std::vector<std::string> huge = Expand("http://h/[1-99999999999999999999]/[a-z]", &calls);
    EXPECT_EQ(calls, kMaxSeedCalls + 1);
    // Each number takes 27 calls (itself and 26 letters): 3703 whole numbers,
    // then 17 letters of the 3704th.
    EXPECT_EQ(huge.size(), size_t(3703 * 26 + 17));
    EXPECT_EQ(huge.back(), "http://h/3704/q");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The upper end is clamped to 2147483647, the largest int32_t, so only two URLs come out.
    const std::vector<std::string> top = Expand("http://h/[2147483646-99999999999]");
    EXPECT_EQ(top, (std::vector<std::string>{"http://h/2147483646", "http://h/2147483647"}));
}

// Builds a task with the given id, a name of the form "task N" and a start URL; depth is set to
// -1.
TaskRecord Task(int32_t id, const std::string& url)
{
    TaskRecord task;
    task.id = id;
    task.name = "task " + std::to_string(id);
    task.startUrl = url;
    task.options.depth = -1;
    return task;
}

// Every test here shares global state: theProject, theLinkBase, the run counters and
// theRunningTaskList.
class RunStartQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        theProject.Reset();
        theLinkBase.Clear();
        ResetRunCounters();
        // A task named "project" is added before the test's own tasks; in the seeding test it
        // never appears in the running list.
        TaskRecord defaults;
        defaults.name = "project";
        theProject.AddTask(defaults);
    }
    void TearDown() override
    {
        theRunningTaskList.FreeRecords();
        theLinkBase.Clear();
        ResetRunCounters();
        theProject.Reset();
    }
    // Lists up to 1000 queued links from the front, each written as "taskId url" so tests can
    // check the task and the URL together.
    static std::vector<std::string> QueuedUrls()
    {
        std::vector<std::string> urls;
        for (const LinkItem& link : theLinkBase.GetLinksAt(0, 1000))
            urls.push_back(std::to_string(link.taskId) + " " + link.url);
        return urls;
    }
    // AddTask gives the next id; returns the id given.
    static int32_t Add(TaskRecord task)
    {
        // The incoming id is overwritten, so callers must use the returned id, not the one passed
        // to Task.
        task.id = 1;
        return theProject.AddTask(task);
    }
};

TEST_F(RunStartQueue, SeedsTheEnabledTasksInProjectOrder)
{
    const int32_t first = Add(Task(1, "http://127.0.0.1/a/[1-2].html"));
    TaskRecord off = Task(1, "http://127.0.0.1/off/");
    off.checkState = 1;
    Add(off);
    const int32_t third = Add(Task(1, "http://127.0.0.1/c/"));

    // Returns 3 because the expanded range gives two seeds and the third task gives one. The task
    // with checkState 1 is neither seeded nor added to the running list.
    EXPECT_EQ(PrepareRunQueue(false, RunStartHooks()), 3);
    EXPECT_EQ(theRunningTaskList.Size(), 2u);
    EXPECT_NE(theRunningTaskList.FindTask(first), nullptr);
    EXPECT_NE(theRunningTaskList.FindTask(third), nullptr);
    const std::string a = std::to_string(first) + " http://127.0.0.1/a/";
    EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{a + "1.html", a + "2.html",
                                                      std::to_string(third) + " http://127.0.0.1/c/"}));
}

TEST_F(RunStartQueue, LoginModesAskAsTheTaskNeeds)
{
    TaskRecord manual = Task(1, "http://127.0.0.1/m/");
    manual.options.loginMode = LOGIN_MANUAL;
    manual.loginUrl = "http://127.0.0.1/login";
    TaskRecord remembered = Task(1, "http://127.0.0.1/r/");
    remembered.options.loginMode = LOGIN_MANUAL_REMEMBER;
    remembered.loginUrl = "http://127.0.0.1/login";
    remembered.rememberedLoginUrl = "http://127.0.0.1/home";
    TaskRecord forgotten = remembered;
    forgotten.rememberedLoginUrl = "http://127.0.0.1/login";  // same URL, no data kept
    TaskRecord unset = remembered;
    unset.rememberedLoginUrl = "";
    TaskRecord kept = forgotten;
    kept.rememberedLoginData = "sid=1";

    // LOGIN_MANUAL always asks. LOGIN_MANUAL_REMEMBER asks only when the remembered URL is empty
    // or equals the login URL and no login data is kept. A task with the default mode never asks.
    EXPECT_TRUE(NeedsManualLogin(manual));
    EXPECT_FALSE(NeedsManualLogin(remembered));
    EXPECT_TRUE(NeedsManualLogin(forgotten));
    EXPECT_TRUE(NeedsManualLogin(unset));
    EXPECT_FALSE(NeedsManualLogin(kept));
    EXPECT_FALSE(NeedsManualLogin(Task(1, "http://127.0.0.1/")));

    Add(remembered);
    Add(manual);
    std::vector<std::string> asked;
    RunStartHooks hooks;
    bool answer = false;
    hooks.manualLogin = [&](const TaskRecord& task) {
        asked.push_back(task.startUrl.str());
        return answer;
    };
    // Cancelled: nothing stays in the running list, so no task looks busy.
    EXPECT_EQ(PrepareRunQueue(false, hooks), 0);
    // Only the manual task reaches the hook; the remembered task is accepted without asking.
    EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1/m/"});
    EXPECT_EQ(theRunningTaskList.Size(), 0u);

    answer = true;
    EXPECT_EQ(PrepareRunQueue(false, hooks), 2);
    EXPECT_EQ(theRunningTaskList.Size(), 2u);
    // No dialog to show: a task that needs one is refused.
    EXPECT_EQ(PrepareRunQueue(false, RunStartHooks()), 0);
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
}

TEST_F(RunStartQueue, ResumeRechecksThePausedQueueAgainstTheTasksAsTheyAreNow)
{
    const int32_t kept = Add(Task(1, "http://127.0.0.1/k/"));
    const int32_t off = Add(Task(1, "http://127.0.0.1/o/"));
    ASSERT_EQ(PrepareRunQueue(false, RunStartHooks()), 2);
    // The run got going: the seeds were taken and pages found on them queued.
    LinkItem taken;
    // Takes off the two start-URL seeds so that only the found links stay queued.
    theLinkBase.PopLink(taken);
    theLinkBase.PopLink(taken);
    auto found = [](int32_t task, const std::string& url) {
        LinkItem link;
        link.url = url;
        link.referrer = "http://127.0.0.1/";
        link.taskId = task;
        link.level = 1;
        return theLinkBase.AddLink(link);
    };
    ASSERT_EQ(found(kept, "http://127.0.0.1/k/a.html"), 1);
    ASSERT_EQ(found(kept, "http://127.0.0.1/k/drop.html"), 1);
    ASSERT_EQ(found(off, "http://127.0.0.1/o/b.html"), 1);
    ASSERT_EQ(theLinkBase.QueuedCount(), 3);

    // Paused, then the user excludes a page, disables a task and adds one.
    theProject.FindTask(kept)->options.pageExclude = "drop\\.html";
    theProject.FindTask(off)->checkState = 1;
    const int32_t late = Add(Task(1, "http://127.0.0.1/n/"));
    // With links already queued and false passed, no start URL is seeded, not even for the newly
    // added task. The queue is rechecked instead: the excluded page and the disabled task's link
    // are dropped.
    EXPECT_EQ(PrepareRunQueue(false, RunStartHooks()), 1);
    EXPECT_EQ(QueuedUrls(), std::vector<std::string>{std::to_string(kept) + " http://127.0.0.1/k/a.html"});
    EXPECT_EQ(theRunningTaskList.Size(), 2u);

    // The queue came from the pause files (the program restarted): the start
    // URLs are offered again; those already fetched are not queued twice.
    kvtest::TempDir dir;
    // SaveQueue and LoadQueue both report the one queued link.
    ASSERT_EQ(theLinkBase.SaveQueue(dir.file("Pause")), 1);
    theLinkBase.Clear();
    ASSERT_EQ(theLinkBase.LoadQueue(dir.file("Pause"), nullptr), 1);
    // Passing true seeds the start URLs again. Only the new task's seed is added, so the count is
    // 2.
    EXPECT_EQ(PrepareRunQueue(true, RunStartHooks()), 2);
    EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{std::to_string(kept) + " http://127.0.0.1/k/a.html",
                                                      std::to_string(late) + " http://127.0.0.1/n/"}));

    // Nothing passes any more: the start is refused and no task looks busy.
    LinkItem seed;
    theLinkBase.PopLink(seed);
    theLinkBase.PopLink(seed);
    ASSERT_EQ(found(kept, "http://127.0.0.1/k/c.html"), 1);
    // "127" matches every URL on this host, so the only queued link is dropped.
    theProject.FindTask(kept)->options.pageExclude = "127";
    EXPECT_EQ(PrepareRunQueue(false, RunStartHooks()), 0);
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
}

TEST_F(RunStartQueue, RunningTaskCopiesTheNamedProfileOnlyFromARealList)
{
    kvtest::TempDir dir;
    CProfileList profiles(dir.file("profiles.prf"));
    ProfileRecord first;
    first.name = "first";
    first.id = 1;  // the list gives the next ids
    ProfileRecord second;
    second.name = "second";
    second.id = 1;
    profiles.AddProfile(first);
    const int32_t secondId = profiles.AddProfile(second);
    TaskRecord task = Task(3, "http://127.0.0.1/");
    task.options.profileId = secondId;

    EXPECT_EQ(MakeRunningTask(task, &profiles).profile.name.str(), "second");
    // Without a profile list, the running task keeps RunningTask's default profile.
    EXPECT_EQ(MakeRunningTask(task, nullptr).profile.name.str(), RunningTask().profile.name.str());
    task.options.profileId = 999;
    // An id that the list does not contain also leaves the default profile in place.
    EXPECT_EQ(MakeRunningTask(task, &profiles).profile.name.str(), RunningTask().profile.name.str());
    const RunningTask running = MakeRunningTask(task, &profiles);
    EXPECT_EQ(running.id, 3);
    EXPECT_EQ(running.taskName, "task 3");
    // Besides the profile, the running task takes the task's id and name, and its use count starts
    // at zero.
    EXPECT_EQ(running.useCount.load(), 0);
}

} // namespace
