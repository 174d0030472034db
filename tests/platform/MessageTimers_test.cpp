/*
 * Checks the timer part of the message queue against a manual clock that each test moves by hand,
 * so timers expire on Advance calls and not in real time. The fixture installs that clock before
 * each test and drains the queue afterwards. Fired pumps and dispatches everything waiting and
 * reports which windows got WM_TIMER with which ids. Only the last test switches back to the
 * system clock to show timers firing in real time.
 */
#include <gtest/gtest.h>

#include "platform/messages/MessageClock.h"
#include "tests/platform/MessageTestSupport.h"

namespace kv {
namespace {

using kvtest::RecordingWindow;

class MessageTimers : public ::testing::Test {
protected:
    void SetUp() override { SetMessageClock(&clock); }
    void TearDown() override
    {
        // The queue is emptied after the clock is removed so messages left by one test cannot
        // reach the next test's windows.
        SetMessageClock(nullptr);
        MSG m;
        while (PeekMessage(&m, nullptr, PM_REMOVE)) {
        }
    }
    // Takes the waiting timer messages of `filter` and says which windows and ids fired.
    static std::vector<std::pair<HWND, WPARAM>> Fired(HWND filter = nullptr)
    {
        std::vector<std::pair<HWND, WPARAM>> out;
        MSG m;
        while (PeekMessage(&m, filter, PM_REMOVE)) {
            if (m.message == WM_TIMER)
                out.emplace_back(m.hwnd, m.wParam);
            // Every message is dispatched, not only timers, so each RecordingWindow sees posted
            // messages in the order the queue hands them out.
            DispatchMessage(&m);
        }
        return out;
    }
    // Shared with the thread in GetMessageWakesWhenTheClockReachesATimer, which advances it while
    // the main thread waits.
    ManualClock clock;
};

TEST_F(MessageTimers, ElapsedPeriodsCoalesceIntoOneMessageAndTheScheduleHolds)
{
    RecordingWindow monitor;
    ASSERT_EQ(SetTimer(monitor.hwnd, 1, 1000), 1u);
    clock.Advance(999);
    EXPECT_TRUE(Fired().empty());
    // The 1000 ms timer has passed its due time three times, yet only one WM_TIMER waits.
    clock.Advance(2600);  // 3599 ms: three periods passed unserved
    using V = std::vector<std::pair<HWND, WPARAM>>;
    EXPECT_EQ(Fired(), (V{{monitor.hwnd, 1}}));
    EXPECT_TRUE(Fired().empty());
    // The next firing stays at 4000 ms, a whole period from the start, not 1000 ms after the late
    // delivery at 3599.
    clock.Advance(401);  // 4000: the next period of the original schedule
    EXPECT_EQ(Fired(), (V{{monitor.hwnd, 1}}));
    EXPECT_EQ(monitor.Messages().back(), (kvtest::Got{WM_TIMER, 1, 0}));
}

TEST_F(MessageTimers, SetTimerReplacesAndKillTimerDropsThePendingMessage)
{
    RecordingWindow w;
    SetTimer(w.hwnd, 4, 100);
    clock.Advance(50);
    // Setting the same id again restarts the period from 50, so the first message is due at 150
    // and the check at 110 finds nothing.
    SetTimer(w.hwnd, 4, 100);  // restarts the period
    clock.Advance(60);
    EXPECT_TRUE(Fired().empty());
    clock.Advance(40);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    // Killing the timer also removes its WM_TIMER already waiting in the queue, and a second kill
    // of the same id reports failure.
    EXPECT_TRUE(KillTimer(w.hwnd, 4));
    EXPECT_FALSE(PeekMessage(&m, nullptr, PM_NOREMOVE));
    EXPECT_FALSE(KillTimer(w.hwnd, 4));
}

TEST_F(MessageTimers, TimersComeAfterPostedMessages)
{
    RecordingWindow w;
    SetTimer(w.hwnd, 2, 1000);
    clock.Advance(1000);
    PostMessage(w.hwnd, WM_USER + 1);
    // The timer became due before the post, yet the posted message is dispatched first.
    Fired();
    EXPECT_EQ(w.Numbers(), (std::vector<UINT>{WM_USER + 1, WM_TIMER}));
}

TEST_F(MessageTimers, AWindowPumpLeavesOtherWindowsTimersQueued)
{
    RecordingWindow frame;
    RecordingWindow monitor;
    RecordingWindow dialog;
    RecordingWindow progress(dialog.hwnd, 1130);
    SetTimer(frame.hwnd, 2, 1000);
    SetTimer(monitor.hwnd, 1, 1000);
    SetTimer(progress.hwnd, 4, 100);
    clock.Advance(1000);
    // The pump serves only the dialog and its child; five pumps with the clock still at 1000 give
    // the 100 ms progress timer one WM_TIMER, because its elapsed periods merge into one message.
    for (int i = 0; i < 5; ++i)
        PumpWindowMessage(dialog.hwnd);
    EXPECT_EQ(progress.Numbers(), std::vector<UINT>{WM_TIMER});
    EXPECT_TRUE(frame.Messages().empty());
    EXPECT_TRUE(monitor.Messages().empty());
    // The main loop then gets them, one each.
    Fired();
    EXPECT_EQ(frame.Numbers(), std::vector<UINT>{WM_TIMER});
    EXPECT_EQ(monitor.Numbers(), std::vector<UINT>{WM_TIMER});
}

TEST_F(MessageTimers, DestroyingAWindowStopsItsTimers)
{
    auto w = std::make_unique<RecordingWindow>();
    SetTimer(w->hwnd, 1, 100);
    w.reset();
    clock.Advance(500);
    EXPECT_TRUE(Fired().empty());
}

TEST_F(MessageTimers, GetMessageWakesWhenTheClockReachesATimer)
{
    RecordingWindow w;
    SetTimer(w.hwnd, 1, 1000);
    // The other thread moves the clock after GetMessage has begun waiting, so the call must block
    // and wake on the advance instead of returning at once.
    std::thread mover([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock.Advance(1000);
    });
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr));
    mover.join();
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.hwnd, w.hwnd);
}

TEST_F(MessageTimers, SystemClockTimersFireInRealTime)
{
    // With no manual clock the 10 ms timer must fire in real time, and GetMessage waits for it.
    SetMessageClock(nullptr);
    RecordingWindow w;
    SetTimer(w.hwnd, 3, 10);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 3u);
}

} // namespace
} // namespace kv
