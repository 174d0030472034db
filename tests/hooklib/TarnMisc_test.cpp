// The session-sharing library as the program gets it: linked into this test
// executable, loaded before main, with its replacements in place.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <thread>
#include <vector>

#include "platform/inet/Inet.h"

using namespace kv;

namespace {

// Nothing here names the library's calls at link time: it is loaded only
// because the program is linked with it, as the program itself is.
InternetOpenFn LibraryOpen()
{
    return reinterpret_cast<InternetOpenFn>(dlsym(RTLD_DEFAULT, "TarnMisc1"));
}

InternetCloseHandleFn LibraryClose()
{
    return reinterpret_cast<InternetCloseHandleFn>(dlsym(RTLD_DEFAULT, "TarnMisc2"));
}

// Runs among the program's static initialisers, before main: the sessions are
// shared already.
const bool g_sharedBeforeMain = [] {
    const HINTERNET a = InternetOpen("early", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const HINTERNET b = InternetOpen("early", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const bool shared = a != 0 && a == b;
    while (InternetCloseHandle(a) == 1) {
    }
    return shared;
}();

// The program's close loop.
int CloseLoop(HINTERNET session)
{
    int calls = 1;
    while (InternetCloseHandle(session) == 1)
        ++calls;
    return calls;
}

} // namespace

TEST(TarnMisc, IsLoadedWithTheProgramAndExportsItsTwoCalls)
{
    void* self = dlopen("libTarnMisc.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr) << "the library is not among the program's loaded libraries";
    EXPECT_NE(dlsym(self, "TarnMisc1"), nullptr);
    EXPECT_NE(dlsym(self, "TarnMisc2"), nullptr);
    EXPECT_EQ(dlsym(self, "AttachReplacements"), nullptr) << "only the two calls are exported";
    dlclose(self);
    EXPECT_TRUE(g_sharedBeforeMain);
}

TEST(TarnMisc, OneSessionIsSharedAndClosedWithItsLastUser)
{
    const HINTERNET first = InternetOpen("Agent A", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(first, 0u);
    // Another agent and another access type: the same session all the same.
    const HINTERNET second = InternetOpen("Agent B", INTERNET_OPEN_TYPE_PROXY, "127.0.0.1:1", nullptr, 0);
    EXPECT_EQ(second, first);

    EXPECT_EQ(InternetCloseHandle(first), 1);
    EXPECT_EQ(InternetCloseHandle(first), 8888);
    // The third close finds no such session any more: the real close fails.
    EXPECT_EQ(InternetCloseHandle(first), 0);

    // The next open makes a new session.
    const HINTERNET next = InternetOpen("Agent C", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(next, 0u);
    EXPECT_NE(next, first);
    EXPECT_EQ(CloseLoop(next), 1);
}

TEST(TarnMisc, OtherHandlesAreClosedForRealAndNeverGiveOne)
{
    const HINTERNET session = InternetOpen("Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, 0u);
    const HINTERNET connection =
        InternetConnect(session, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0);
    ASSERT_NE(connection, 0u);
    const HINTERNET request = HttpOpenRequest(connection, "GET", "/", nullptr, nullptr, 0);
    ASSERT_NE(request, 0u);
    EXPECT_EQ(InternetCloseHandle(request), 8888);
    EXPECT_EQ(InternetCloseHandle(request), 0);
    EXPECT_EQ(InternetCloseHandle(connection), 8888);
    EXPECT_EQ(InternetCloseHandle(0), 0);
    EXPECT_EQ(CloseLoop(session), 1);
}

TEST(TarnMisc, ConcurrentOpenersGetOneSessionAndTheCloseLoopEndsIt)
{
    constexpr int kThreads = 8;
    std::vector<HINTERNET> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&got, i] { got[i] = InternetOpen("Worker", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0); });
    for (auto& t : threads)
        t.join();
    for (HINTERNET h : got)
        EXPECT_EQ(h, got[0]);
    // Seven closes leave users behind; the eighth closes the session.
    EXPECT_EQ(CloseLoop(got[0]), kThreads);
}

TEST(TarnMisc, ASessionClosedBehindItsBackIsForgottenNotCountedBelowZero)
{
    const HINTERNET session = InternetOpen("Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, 0u);
    ASSERT_EQ(InternetCloseHandleReal(session), 1);
    // The last user's close fails for real: 0, and the loop ends.
    EXPECT_EQ(CloseLoop(session), 1);
    EXPECT_EQ(InternetCloseHandle(session), 0);
    const HINTERNET next = InternetOpen("Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(next, session);
    EXPECT_EQ(InternetCloseHandle(next), 8888);
}

TEST(TarnMisc, WithoutTheReplacementsTheCloseLoopEndsAfterTwoCalls)
{
    const HINTERNET session = InternetOpenReal("Agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(session, 0u);
    int calls = 1;
    while (InternetCloseHandleReal(session) == 1)
        ++calls;
    EXPECT_EQ(calls, 2);
}

TEST(TarnMisc, TheEntriesCanBeTakenOutAndPutBack)
{
    InternetOpenFn open = nullptr;
    InternetCloseHandleFn close = nullptr;
    // Taking out what the library put in gives the real calls back.
    KvInetHookSessionCalls(&InternetOpenReal, &InternetCloseHandleReal, &open, &close);
    EXPECT_EQ(open, LibraryOpen());
    EXPECT_EQ(close, LibraryClose());
    const HINTERNET a = InternetOpen("A", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const HINTERNET b = InternetOpen("B", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(InternetCloseHandle(a), 1);
    EXPECT_EQ(InternetCloseHandle(b), 1);
    KvInetUnhookSessionCalls(open, close);
    const HINTERNET c = InternetOpen("C", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_EQ(InternetOpen("D", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0), c);
    EXPECT_EQ(CloseLoop(c), 2);
}
