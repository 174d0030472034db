// Ending a renderer process, and the watch beside processes that end, that
// work and that grow: no browser here, a child process of the test stands for
// the renderer.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <ctime>
#include <thread>
#include <vector>

#include "engine/qt/RendererWatch.h"

namespace {

// A child that holds `mb` MB of its own and waits; its id once it holds them.
pid_t HoldingChild(int mb)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const size_t size = size_t(mb) << 20;
        char* held = static_cast<char*>(std::malloc(size));
        if (held == nullptr)
            ::_exit(1);
        std::memset(held, 1, size);
        // A byte of it is told, so the memory is truly written.
        (void)!::write(ready[1], held + size - 1, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool held = pid > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return held ? pid : -1;
}

// A child that works on the processor when told: each byte written to it
// makes it spin for `ms` of its own processor time, then answer with a byte.
struct WorkingChild {
    pid_t pid = -1;
    int command = -1;
    int answer = -1;

    explicit WorkingChild(int ms)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            char byte = 0;
            while (::read(in[0], &byte, 1) == 1) {
                const auto cpu = [] {
                    timespec now{};
                    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
                    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
                };
                const long long until = cpu() + ms;
                while (cpu() < until) {
                }
                (void)!::write(out[1], &byte, 1);
            }
            ::_exit(0);
        }
        ::close(in[0]);
        ::close(out[1]);
        command = in[1];
        answer = out[0];
    }
    bool Work() const
    {
        char byte = 1;
        return ::write(command, &byte, 1) == 1 && ::read(answer, &byte, 1) == 1;
    }
    ~WorkingChild()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(command);
        ::close(answer);
    }
};

// A child that holds `mb` MB of its own, then grows by `stepMb` MB every
// `stepMs` ms for good once told (a byte written to it).
struct GrowingChild {
    pid_t pid = -1;
    int command = -1;

    GrowingChild(int mb, int stepMb, int stepMs)
    {
        int in[2];
        if (::pipe(in) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            std::vector<char*> held;
            const auto hold = [&held](int n) {
                char* block = static_cast<char*>(std::malloc(size_t(n) << 20));
                if (block == nullptr)
                    ::_exit(1);
                std::memset(block, 1, size_t(n) << 20);
                held.push_back(block);
            };
            hold(mb);
            char byte = 0;
            if (::read(in[0], &byte, 1) != 1)
                ::_exit(0);
            for (;;) {
                hold(stepMb);
                std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
            }
        }
        ::close(in[0]);
        command = in[1];
    }
    void Grow() const
    {
        char byte = 1;
        (void)!::write(command, &byte, 1);
    }
    ~GrowingChild()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(command);
    }
};

long ResidentKB(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The watch's thread ends the renderer on its next samples.
bool EndedForSizeSoon(const void* page)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!kv::CRendererWatch::Instance().EndedForSize(page)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int KillSignal(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status))
        return 0;
    return WTERMSIG(status);
}

TEST(RendererEnd, ARendererIsKilledAtOnceAndNothingElseIs)
{
    const pid_t pid = HoldingChild(64);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(kv::EndRendererProcess(pid));
    EXPECT_EQ(KillSignal(pid), SIGKILL);
    for (pid_t none : {0, -1})
        EXPECT_FALSE(kv::EndRendererProcess(none));
}

TEST(RendererEnd, TheWatchEndsALiveRendererPastItsBoundButNotOneThatEnded)
{
    kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
    watch.SetBoundKB(16 * 1024);
    const int before = watch.Ended();
    // One ended on its own and not reaped yet, beside one that is live and
    // past the bound: only the live one is ended, for its size.
    const pid_t ended = HoldingChild(64);
    const pid_t live = HoldingChild(64);
    ASSERT_GT(ended, 0);
    ASSERT_GT(live, 0);
    const int endedPage = 0, livePage = 0;
    ::kill(ended, SIGTERM);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(ended), &info, WEXITED | WNOWAIT), 0);  // gone, its id still held
    watch.Watch(&endedPage, ended);
    watch.Watch(&livePage, live);
    const bool endedForSize = EndedForSizeSoon(&livePage);
    if (!endedForSize)
        ::kill(live, SIGKILL);
    EXPECT_TRUE(endedForSize);
    EXPECT_EQ(KillSignal(live), SIGKILL);
    EXPECT_FALSE(watch.EndedForSize(&endedPage));
    EXPECT_EQ(watch.Ended(), before + 1);
    watch.Unwatch(&endedPage);
    watch.Unwatch(&livePage);
    watch.SetBoundKB(0);
    EXPECT_EQ(KillSignal(ended), SIGTERM);
}

TEST(RendererEnd, ThePageToldIsAloneOnlyWhenNoOtherPageWorkedInItsRenderer)
{
    // The page that began its work last in a renderer past the bound is
    // told; it grew the renderer alone only when no other page worked there,
    // before it (the caller says) or beside it (the watch sees).
    kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
    struct Case {
        const char* name;
        bool calledAlone;  // what the page's caller knows of the renderer
        bool neighbour;    // a page watched there first
        bool alone;
    };
    for (const Case& c : {Case{"AloneThroughout", true, false, true}, Case{"AfterAnotherPage", false, false, false},
                          Case{"BesideAnotherPage", true, true, false}}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = HoldingChild(64);
        ASSERT_GT(pid, 0);
        const int neighbourPage = 0, page = 0;
        // Both are watched within the bound, which is then set below the
        // renderer.
        watch.SetBoundKB(0);
        if (c.neighbour)
            watch.Watch(&neighbourPage, pid);
        watch.Watch(&page, pid, c.calledAlone);
        watch.SetBoundKB(16 * 1024);
        const bool ended = EndedForSizeSoon(&page);
        if (!ended)
            ::kill(pid, SIGKILL);
        EXPECT_TRUE(ended);
        EXPECT_EQ(KillSignal(pid), SIGKILL);
        EXPECT_EQ(watch.EndedForSizeAlone(&page), c.alone);
        EXPECT_FALSE(watch.EndedForSize(&neighbourPage));
        EXPECT_FALSE(watch.EndedForSizeAlone(&neighbourPage));
        watch.Unwatch(&neighbourPage);
        watch.Unwatch(&page);
    }
    watch.SetBoundKB(0);
}

TEST(RendererEnd, APageIsChargedTheProcessorTimeItsRendererSpentSharedWithThePagesAtWorkBesideIt)
{
    // The renderer spends 300 ms of processor time at each turn, however
    // long the machine makes that take: a page alone there is charged all
    // of it, two pages half each, and a page that waits for its neighbour
    // nothing more.
    kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
    WorkingChild renderer(300);
    ASSERT_GT(renderer.pid, 0);
    const int first = 0, second = 0;
    const auto near = [](long long ms, long long expected) { return ms >= expected - 30 && ms <= expected + 60; };
    watch.Watch(&first, renderer.pid);
    ASSERT_TRUE(renderer.Work());
    EXPECT_PRED2(near, watch.WorkMs(&first), 300);
    watch.Watch(&second, renderer.pid);
    ASSERT_TRUE(renderer.Work());
    EXPECT_PRED2(near, watch.WorkMs(&first), 450);
    EXPECT_PRED2(near, watch.WorkMs(&second), 150);
    watch.WaitsForNeighbour(&first);
    ASSERT_TRUE(renderer.Work());
    EXPECT_PRED2(near, watch.WorkMs(&first), 450);
    EXPECT_PRED2(near, watch.WorkMs(&second), 450);
    // A page watched anew starts from nothing.
    watch.Unwatch(&first);
    EXPECT_EQ(watch.WorkMs(&first), 0);
    watch.Unwatch(&second);
}

TEST(RendererEnd, TheRendererThatGrewTheSumPastTheBoundIsEndedAndTheOthersAreNot)
{
    // Three renderers at work, each well within its own bound, past the
    // bound of the renderers together: the one that grows is ended, not the
    // larger ones that only keep what they hold; when none grows, the
    // largest. The sum stays under the bound plus what the renderers grow
    // between two samples.
    kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
    struct Case {
        const char* name;
        bool grows;  // the smallest grows by 4 MB every 10 ms once all are watched
        int ended;   // which is ended
    };
    for (const Case& c : {Case{"TheOneThatGrows", true, 0}, Case{"NoneGrowsTheLargest", false, 2}}) {
        SCOPED_TRACE(c.name);
        GrowingChild small(32, 4, 10);
        const pid_t middle = HoldingChild(64);
        const pid_t large = HoldingChild(96);
        ASSERT_GT(small.pid, 0);
        ASSERT_GT(middle, 0);
        ASSERT_GT(large, 0);
        const pid_t pids[] = {small.pid, middle, large};
        const int pages[3] = {};
        const int before = watch.EndedForTotal();
        long held = 0;
        for (int i = 0; i < 3; ++i) {
            watch.Watch(&pages[i], pids[i]);
            held += ResidentKB(pids[i]);
        }
        const long bound = c.grows ? held + 48 * 1024 : held - 16 * 1024;
        watch.SetTotalBoundKB(bound);
        if (c.grows)
            small.Grow();
        // What the test saw of the sum while the watch worked.
        long highest = 0;
        const bool ended = [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!watch.EndedForSize(&pages[c.ended])) {
                long sum = 0;
                for (pid_t pid : pids)
                    sum += ResidentKB(pid);
                highest = std::max(highest, sum);
                if (std::chrono::steady_clock::now() > until)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return true;
        }();
        watch.SetTotalBoundKB(0);
        EXPECT_TRUE(ended);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(watch.EndedForSize(&pages[i]), i == c.ended) << i;
        EXPECT_EQ(watch.EndedForTotal(), before + 1);
        // One sample's growth: 5 steps of 4 MB, with room for a sample
        // that comes late on a busy machine.
        EXPECT_LE(highest, bound + 80 * 1024);
        for (const int& page : pages)
            watch.Unwatch(&page);
        ::kill(middle, SIGKILL);
        ::kill(large, SIGKILL);
        ::waitpid(middle, nullptr, 0);
        ::waitpid(large, nullptr, 0);
    }
}


} // namespace
