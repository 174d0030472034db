/*
 * Tests the program's own window and message layer behind Win32-like names. They cover handle
 * lifetime, posting and sending on one thread and across threads, pumps limited to one window,
 * quit handling through nested loops, idle and pre-translate hooks, tracing, and registered
 * message ids. The fixture empties the calling thread's queue before and after each test, so
 * messages one test leaves behind never reach the next. Cross-thread cases use LoopThread to own
 * windows on another pumping thread, creating and destroying those windows inside its Run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/messages/MessageTrace.h"
#include "platform/messages/ModalLoop.h"
#include "platform/messages/UserMessages.h"
#include "tests/platform/MessageTestSupport.h"

namespace kv {
namespace {

using kvtest::Got;
using kvtest::LoopThread;
using kvtest::RecordingWindow;

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Removes every queued message of this thread for any window, until PeekMessage reports the
    // queue empty.
    static void Clear()
    {
        MSG m;
        while (PeekMessage(&m, nullptr, PM_REMOVE)) {
        }
    }
};

// Destroying a parent also destroys its child. Freed handle values are never handed out again, and
// creating a handle with a null target fails.
TEST_F(WindowMessages, HandlesAreNeverReusedAndDieWithTheirParent)
{
    HWND first;
    HWND child;
    {
        RecordingWindow parent;
        RecordingWindow kid(parent.hwnd, 1130);
        first = parent.hwnd;
        child = kid.hwnd;
        EXPECT_TRUE(IsWindow(first));
        EXPECT_EQ(GetParent(child), first);
        EXPECT_EQ(GetDlgCtrlID(child), 1130);
        EXPECT_EQ(GetDlgItem(first, 1130), child);
        EXPECT_TRUE(IsChild(first, child));
        EXPECT_FALSE(IsChild(child, first));
        ASSERT_TRUE(DestroyWindowHandle(first));
        EXPECT_FALSE(IsWindow(child));  // the child went with its parent
    }
    // A hundred fresh windows, each checked against both dead handles, so an allocator that
    // recycled freed values would fail here.
    for (int i = 0; i < 100; ++i) {
        RecordingWindow w;
        ASSERT_NE(w.hwnd, first);
        ASSERT_NE(w.hwnd, child);
    }
    EXPECT_EQ(CreateWindowHandle(nullptr), nullptr);
}

TEST_F(WindowMessages, PointersTravelWholeInBothParameters)
{
    RecordingWindow w;
    int object = 0;
    // The value uses the upper 32 bits, so any truncation to 32 bits on the way through the queue
    // would show.
    const LPARAM big = static_cast<LPARAM>(0x7FEDCBA987654321LL);
    ASSERT_TRUE(PostMessage(w.hwnd, WM_PICTURE_SELECTED, PtrToWParam(&object), big));
    kvtest::DrainMessages();
    ASSERT_EQ(w.Messages().size(), 1u);
    EXPECT_EQ(WParamToPtr<int>(w.Messages()[0].wParam), &object);
    EXPECT_EQ(w.Messages()[0].lParam, big);
}

// A send to a window of the same thread runs its handler at once, even though a post is already
// queued. a's handler sends to b and adds 1 to its answer, 41 + 1 = 42.
TEST_F(WindowMessages, SameThreadSendIsADirectCallAheadOfQueuedPosts)
{
    RecordingWindow a;
    RecordingWindow b;
    // A nested chain of sends, as frame -> pane -> view.
    a.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        return m == WM_RUN_FINISHED ? SendMessage(b.hwnd, WM_USER + 1) + 1 : 0;
    };
    b.onMessage = [](UINT, WPARAM, LPARAM) -> LRESULT { return 41; };
    PostMessage(a.hwnd, WM_USER + 5);
    EXPECT_EQ(SendMessage(a.hwnd, WM_RUN_FINISHED), 42);
    EXPECT_EQ(a.Numbers(), std::vector<UINT>{WM_RUN_FINISHED});  // the post still waits
    kvtest::DrainMessages();
    EXPECT_EQ(a.Numbers(), (std::vector<UINT>{WM_RUN_FINISHED, WM_USER + 5}));
}

// Four threads post 2000 messages each, 8000 in all. The message number encodes the thread as
// WM_USER + t, and wParam counts up from 0 per thread, so each thread's posts must arrive in their
// own order.
TEST_F(WindowMessages, PostsFromManyThreadsKeepEachThreadsOrder)
{
    RecordingWindow w;
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(PostMessage(w.hwnd, WM_USER + t, static_cast<WPARAM>(i)));
        });
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(kvtest::DrainMessages(), kThreads * kEach);
    std::vector<WPARAM> next(kThreads, 0);
    for (const Got& g : w.Messages()) {
        const int t = static_cast<int>(g.message - WM_USER);
        ASSERT_EQ(g.wParam, next[t]) << "thread " << t;
        ++next[t];
    }
}

// A send from a worker blocks the worker until this thread pumps. The worker computes 21 * 2 = 42.
TEST_F(WindowMessages, SendsFromAnotherThreadAreServedBeforePostsAndBlockTheSender)
{
    RecordingWindow w;
    w.onMessage = [](UINT m, WPARAM wp, LPARAM) -> LRESULT { return m == WM_PICTURE_DOWNLOADED ? wp * 2 : 0; };
    PostMessage(w.hwnd, WM_USER + 1);
    std::atomic<bool> returned{false};
    LRESULT result = 0;
    std::thread worker([&] {
        result = SendMessage(w.hwnd, WM_PICTURE_DOWNLOADED, 21);
        returned = true;
    });
    // Gives the worker time to block; since nothing pumps yet, it must not have returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned);  // nobody serves the window yet
    MSG msg;
    // Wait for the send to arrive, then pump: it is handled before the post.
    while (w.Messages().empty()) {
        // Each PM_NOREMOVE peek serves any incoming send, which then shows in the record, and
        // reports the queued post without taking it.
        ASSERT_TRUE(PeekMessage(&msg, nullptr, PM_NOREMOVE));
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(msg.message, WM_USER + 1);  // the post stayed queued
    kvtest::DrainMessages();
    EXPECT_EQ(w.Numbers(), (std::vector<UINT>{WM_PICTURE_DOWNLOADED, WM_USER + 1}));
}

// This thread sends 4 to theirs, whose handler sends 40 back to mine; mine returns 41, and theirs
// returns 41 * 2 = 82.
TEST_F(WindowMessages, BlockedSenderServesASendToItself)
{
    // This thread sends to a window of the loop thread, whose handler sends
    // back to a window of this thread while we wait: no deadlock.
    RecordingWindow mine;
    mine.onMessage = [](UINT, WPARAM w, LPARAM) -> LRESULT { return static_cast<LRESULT>(w) + 1; };
    LoopThread other;
    std::unique_ptr<RecordingWindow> theirs;
    // The window is made on the loop thread, so every send to it from here crosses threads.
    other.Run([&] { theirs = std::make_unique<RecordingWindow>(); });
    theirs->onMessage = [&](UINT, WPARAM w, LPARAM) -> LRESULT {
        return SendMessage(mine.hwnd, WM_USER + 2, w * 10) * 2;
    };
    EXPECT_EQ(SendMessage(theirs->hwnd, WM_USER + 1, 4), 82);
    EXPECT_EQ(mine.Numbers(), std::vector<UINT>{WM_USER + 2});
    other.Run([&] { theirs.reset(); });
}

// PumpWindowMessage for the dialog still serves a cross-thread send to the frame, while the
// frame's own post waits.
TEST_F(WindowMessages, CrossThreadSendIsServedInsideAWindowPumpForAnotherWindow)
{
    RecordingWindow dialog;
    RecordingWindow frame;
    PostMessage(frame.hwnd, WM_USER + 3);
    std::thread worker([&] { EXPECT_EQ(SendMessage(frame.hwnd, WM_SETTEXT, 0, 0), 0); });
    while (frame.Messages().empty())
        PumpWindowMessage(dialog.hwnd);
    worker.join();
    // The send was served, the post to the other window stayed.
    EXPECT_EQ(frame.Numbers(), std::vector<UINT>{WM_SETTEXT});
    kvtest::DrainMessages();
    EXPECT_EQ(frame.Numbers(), (std::vector<UINT>{WM_SETTEXT, WM_USER + 3}));
}

// The first pump returns 0 and takes the button's post, since the button is a child of the dialog
// queued before the dialog's own post. The other window's post and the quit stay queued for
// GetMessage.
TEST_F(WindowMessages, WindowPumpTakesOnlyTheDialogAndItsChildrenInOrder)
{
    RecordingWindow other;
    RecordingWindow dialog;
    RecordingWindow button(dialog.hwnd, IDCANCEL);
    PostMessage(other.hwnd, WM_USER + 1);
    PostMessage(button.hwnd, WM_USER + 2);
    PostMessage(dialog.hwnd, WM_USER + 3);
    PostQuitMessage(3);
    EXPECT_EQ(PumpWindowMessage(dialog.hwnd), 0);
    EXPECT_EQ(button.Numbers(), std::vector<UINT>{WM_USER + 2});
    PumpWindowMessage(dialog.hwnd);
    EXPECT_EQ(dialog.Numbers(), std::vector<UINT>{WM_USER + 3});
    PumpWindowMessage(dialog.hwnd);  // nothing left for it; the quit is not its
    EXPECT_TRUE(other.Messages().empty());
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr));
    EXPECT_EQ(msg.hwnd, other.hwnd);
    // GetMessage returns false on the quit and leaves its exit code, 3, in wParam.
    EXPECT_FALSE(GetMessage(&msg, nullptr));
    EXPECT_EQ(msg.wParam, 3u);
}

// Destroying a window drops its queued posts, so draining handles only keep's message. Posting,
// sending and SetTimer on the dead handle give false, 0 and 0.
TEST_F(WindowMessages, PostingToADeadWindowFailsAndItsPendingMessagesGo)
{
    auto w = std::make_unique<RecordingWindow>();
    RecordingWindow keep;
    const HWND h = w->hwnd;
    PostMessage(h, WM_USER + 1);
    PostMessage(keep.hwnd, WM_USER + 2);
    w.reset();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER + 3));
    EXPECT_EQ(SendMessage(h, WM_USER + 4), 0);
    EXPECT_EQ(SetTimer(h, 1, 100), 0u);
    EXPECT_EQ(kvtest::DrainMessages(), 1);
    EXPECT_EQ(keep.Numbers(), std::vector<UINT>{WM_USER + 2});
}

// The send arrives while the loop thread sleeps in killer's handler, which then destroys the
// target before the send is served. SendMessage returns 0 instead of the handler's 99.
TEST_F(WindowMessages, SenderWaitingOnAWindowThatDiesGetsZero)
{
    LoopThread other;
    std::unique_ptr<RecordingWindow> theirs;
    std::unique_ptr<RecordingWindow> killer;
    other.Run([&] {
        theirs = std::make_unique<RecordingWindow>();
        killer = std::make_unique<RecordingWindow>();
    });
    std::atomic<bool> busy{false};
    theirs->onMessage = [](UINT, WPARAM, LPARAM) -> LRESULT { return 99; };
    // Busy on the loop thread while our send arrives, then destroy its target.
    killer->onMessage = [&](UINT, WPARAM, LPARAM) -> LRESULT {
        busy = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        theirs.reset();
        return 0;
    };
    const HWND target = theirs->hwnd;
    PostMessage(killer->hwnd, WM_USER);
    // Waits until the loop thread is inside killer's handler, so the send below is certain to
    // arrive while it is busy.
    while (!busy)
        std::this_thread::yield();
    EXPECT_EQ(SendMessage(target, WM_USER + 9), 0);
    other.Run([&] { killer.reset(); });
}

// A window whose creating thread has ended is gone: IsWindow is false, a post fails, and a send
// returns 0 without blocking.
TEST_F(WindowMessages, SendToAWindowOfAThreadThatEndedFails)
{
    struct Quiet : MessageTarget {
        LRESULT WndProc(UINT, WPARAM, LPARAM) override { return 1; }
    } target;
    HWND h = nullptr;
    std::thread t([&] { h = CreateWindowHandle(&target); });
    t.join();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER));
    EXPECT_EQ(SendMessage(h, WM_USER), 0);
}

TEST_F(WindowMessages, SendTimeoutGivesUpAndTheLateHandlerHarmsNothing)
{
    LoopThread other;
    std::unique_ptr<RecordingWindow> theirs;
    std::atomic<bool> release{false};
    std::atomic<bool> busy{false};
    other.Run([&] { theirs = std::make_unique<RecordingWindow>(); });
    // The handler for WM_USER + 1 sets busy on entry and spins until release, holding the loop
    // thread.
    theirs->onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 1)
            for (busy = true; !release;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 5;
    };
    PostMessage(theirs->hwnd, WM_USER + 1);  // keeps the loop thread busy
    while (!busy)
        std::this_thread::yield();
    LRESULT r = -1;
    // The 30 ms limit runs out while the loop thread spins, so the call fails and stores 0 in r.
    EXPECT_FALSE(SendMessageTimeout(theirs->hwnd, WM_USER + 2, 0, 0, 30, &r));
    EXPECT_EQ(r, 0);
    release = true;
    // After release, the loop thread finishes the spinning handler and serves this send, whose
    // handler returns 5.
    EXPECT_TRUE(SendMessageTimeout(theirs->hwnd, WM_USER + 3, 0, 0, 5000, &r));
    EXPECT_EQ(r, 5);
    // The timed-out message was taken back before it ran.
    EXPECT_EQ(theirs->Numbers(), (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
    other.Run([&] { theirs.reset(); });
}

// WM_USER + 3 was queued before the quit, so it runs inside the modal loop. That loop returns -1
// when it meets the quit and lets the quit reach the outer RunMessageLoop, which ends with its
// code, 5.
TEST_F(WindowMessages, QuitEndsOnlyTheLoopThatTakesItAndNestedLoopsPassItOut)
{
    RecordingWindow w;
    std::vector<std::string> events;
    int modalResult = 0;
    w.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 1) {
            events.push_back("modal starts");
            ModalLoop modal(w.hwnd);
            PostMessage(w.hwnd, WM_USER + 2);
            modalResult = modal.Run();
            events.push_back("modal ended");
        } else if (m == WM_USER + 2) {
            events.push_back("in modal");
            PostQuitMessage(5);
        } else if (m == WM_USER + 3) {
            events.push_back("after the modal loop");
        }
        return 0;
    };
    PostMessage(w.hwnd, WM_USER + 1);
    PostMessage(w.hwnd, WM_USER + 3);
    EXPECT_EQ(RunMessageLoop(), 5);
    EXPECT_EQ(modalResult, -1);
    // The quit waited behind the messages posted before it.
    EXPECT_EQ(events, (std::vector<std::string>{"modal starts", "after the modal loop", "in modal",
                                                "modal ended"}));
}

// Each of the two pumps runs the idle handler with count 0 and then 1, even with false returned
// each time. The quit that PumpThreadMessage took comes back with exit code -1 in place of 0.
TEST_F(WindowMessages, ThreadPumpPostsQuitAgainWithMinusOne)
{
    RecordingWindow w;
    long idleCalls = 0;
    std::vector<long> counts;
    SetIdleHandler([&](long count) {
        counts.push_back(count);
        ++idleCalls;
        return false;
    });
    PostQuitMessage(0);
    PumpThreadMessage();
    PumpThreadMessage();  // idle runs also without a message
    SetIdleHandler(nullptr);
    EXPECT_EQ(counts, (std::vector<long>{0, 1, 0, 1}));
    EXPECT_TRUE(QuitMessagePending());
    MSG msg;
    EXPECT_FALSE(GetMessage(&msg, nullptr));
    EXPECT_EQ(static_cast<intptr_t>(msg.wParam), -1);
}

TEST_F(WindowMessages, ThreadPumpOffersMessagesToPreTranslateFirst)
{
    RecordingWindow w;
    // A handler returning true consumes the message, so WM_USER + 1 never reaches the window.
    SetPreTranslateHandler([](MSG& m) { return m.message == WM_USER + 1; });
    PostMessage(w.hwnd, WM_USER + 1);
    PostMessage(w.hwnd, WM_USER + 2);
    PumpThreadMessage();
    PumpThreadMessage();
    SetPreTranslateHandler(nullptr);
    EXPECT_EQ(w.Numbers(), std::vector<UINT>{WM_USER + 2});
}

// The trace records one entry per delivery, with its sender and route.
TEST_F(WindowMessages, TraceShowsRoutesWithTheirSenders)
{
    struct Entry {
        HWND sender, target;
        UINT message;
        MessageRoute route;
    };
    std::vector<Entry> trace;
    RecordingWindow frame;
    RecordingWindow monitor;
    monitor.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_RUN_FINISHED)
            SendMessage(frame.hwnd, WM_RUN_FINISHED);
        return 0;
    };
    SetMessageTrace([&](const MessageTraceRecord& r) {
        trace.push_back({r.sender, r.target, r.message, r.route});
    });
    // Posted from a thread that owns no window, so the traced sender is null.
    std::thread control([&] { PostMessage(monitor.hwnd, WM_RUN_FINISHED); });
    control.join();
    kvtest::DrainMessages();
    SetMessageTrace(nullptr);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].sender, nullptr);
    EXPECT_EQ(trace[0].target, monitor.hwnd);
    EXPECT_EQ(trace[0].route, MessageRoute::Posted);
    // The send made inside monitor's handler is traced with monitor as its sender.
    EXPECT_EQ(trace[1].sender, monitor.hwnd);
    EXPECT_EQ(trace[1].target, frame.hwnd);
    EXPECT_EQ(trace[1].route, MessageRoute::Sent);
}

// Registered ids start at 0xC000 or above. Names that differ only in case share one id, and
// another name gets another id.
TEST_F(WindowMessages, RegisteredMessagesAreStablePerName)
{
    const UINT a = RegisterWindowMessage("TaskbarCreated");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("taskbarcreated"), a);
    EXPECT_NE(RegisterWindowMessage("Something else"), a);
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// PumpUntil pumps until the predicate holds, returning true. Otherwise it returns false, but only
// after the limit in milliseconds has passed. The worker posts three WM_COMMAND messages 5 ms
// apart.
TEST(PumpUntil, HandlesPostsFromWorkersUntilDoneOrTimeOut)
{
    kvtest::RecordingWindow queueView;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            PostMessage(queueView.hwnd, WM_COMMAND, MAKEWPARAM(32852, 0));
        }
    });
    EXPECT_TRUE(PumpUntil([&] { return queueView.Messages().size() == 3; }, 5000));
    worker.join();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PumpUntil([] { return false; }, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

} // namespace
} // namespace kv
