// Ending a renderer process, and the watch beside processes that end: no
// browser here, a child process of the test stands for the renderer.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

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

} // namespace
