/*
 * Checks that the window-message layer runs on Qt's event loop. Posts from worker threads reach a
 * registered widget through Qt's loop, and registered widgets report their nearest registered
 * ancestor and their control id. Cross-thread sends are served inside modal dialogs and window
 * pumps, quit messages end modal and main loops, the idle handler runs, and layer timers fire
 * under the real clock or a manual one. Recorder registers itself as a window when built and
 * unregisters when destroyed, logging every message id it gets. The fixture flushes Qt events and
 * empties the layer's queue before and after each test, so that leftovers from one test never
 * reach the next.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include "platform/messages/LoopFrame.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// A widget that is its own window and records what it gets.
class Recorder : public QWidget, public MessageTarget {
public:
    explicit Recorder(QWidget* parent = nullptr, int ctrlId = 0) : QWidget(parent)
    {
        // The returned handle is what the tests pass to PostMessage, SendMessage, GetParent and
        // SetTimer.
        hwnd = RegisterWidget(this, this, ctrlId);
    }
    ~Recorder() override { UnregisterWidget(this); }
    LRESULT WndProc(UINT m, WPARAM w, LPARAM l) override
    {
        got.push_back(m);
        // Every message is logged before the optional callback runs, and with no callback the
        // answer is 0.
        return onMessage ? onMessage(m, w, l) : 0;
    }
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
    std::vector<UINT> got;
    HWND hwnd = nullptr;
};

class QtMessagePumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the shared QApplication and installs the pump once, before any Recorder
        // registers.
        kvtest::TestApp();
        Clear();
    }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        // Qt events go first so pending deliveries land, then whatever still waits in the layer's
        // queue is removed without being dispatched.
        QCoreApplication::processEvents();
        MSG m;
        while (PeekMessage(&m, nullptr, PM_REMOVE)) {
        }
    }
};

TEST_F(QtMessagePumpTest, PostsFromWorkersArriveThroughQtsLoopInOrder)
{
    Recorder view;
    std::thread worker([&] {
        // The worker is joined before waiting, so all three commands are queued, and the wait
        // succeeds only once Qt's loop has delivered all three.
        for (UINT id = 32851; id <= 32853; ++id)
            PostMessage(view.hwnd, WM_COMMAND, MAKEWPARAM(id, 0));
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.got.size() == 3; }, 5000));
    EXPECT_EQ(view.got, (std::vector<UINT>{WM_COMMAND, WM_COMMAND, WM_COMMAND}));
}

TEST_F(QtMessagePumpTest, RegisteredWidgetsFindTheirParentWindowAndDieWithTheWidget)
{
    auto* dialog = new Recorder;
    auto* inner = new QWidget(dialog);
    auto* button = new Recorder(inner, IDCANCEL);
    // inner is a plain QWidget that is never registered, so the expected parent is the nearest
    // registered ancestor, dialog.
    EXPECT_EQ(GetParent(button->hwnd), dialog->hwnd);
    EXPECT_EQ(GetDlgItem(dialog->hwnd, IDCANCEL), button->hwnd);
    const HWND h = button->hwnd;
    // Qt deletes inner and button along with dialog, and button's destructor unregisters it, so
    // the saved handle stops being a window.
    delete dialog;
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(QtMessagePumpTest, CrossThreadSendIsServedInsideAModalDialog)
{
    QDialog dialog;
    Recorder pictures;
    // The handler answers wParam + 1, so the send with 9 must come back as 10, and it accepts the
    // dialog so that the modal loop ends.
    pictures.onMessage = [&](UINT m, WPARAM w, LPARAM) -> LRESULT {
        if (m == WM_PICTURE_DOWNLOADED)
            dialog.accept();
        return static_cast<LRESULT>(w) + 1;
    };
    LRESULT reply = 0;
    std::thread worker;
    // The zero timer starts the worker only after RunModalDialog has entered its loop, so the send
    // can only be served by that modal loop.
    QTimer::singleShot(0, [&] {
        worker = std::thread([&] { reply = SendMessage(pictures.hwnd, WM_PICTURE_DOWNLOADED, 9); });
    });
    EXPECT_EQ(RunModalDialog(dialog), QDialog::Accepted);
    // reply is written by the worker, so it is read only after the join.
    worker.join();
    EXPECT_EQ(reply, 10);
}

TEST_F(QtMessagePumpTest, WindowPumpOnQtServesSendsButLeavesOtherWindowsPosts)
{
    Recorder dialog;
    Recorder progress(&dialog, 1130);
    Recorder frame;
    PostMessage(frame.hwnd, WM_USER + 1);
    PostMessage(progress.hwnd, WM_USER + 2);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SendMessage(frame.hwnd, WM_SETTEXT);
        done = true;
    });
    // Pumping for dialog delivers the post to its child progress but not the one to frame, yet it
    // still serves the cross-thread send to frame, which sets done and ends the loop.
    while (!done)
        PumpWindowMessage(dialog.hwnd);
    worker.join();
    EXPECT_EQ(progress.got, std::vector<UINT>{WM_USER + 2});
    EXPECT_EQ(frame.got, std::vector<UINT>{WM_SETTEXT});
    // Once the pump is over, Qt's loop delivers the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.got.size() == 2; }, 5000));
    EXPECT_EQ(frame.got.back(), WM_USER + 1);
}

TEST_F(QtMessagePumpTest, QuitInsideAModalDialogEndsItAndThenTheMainLoop)
{
    Recorder w;
    int modalResult = 0;
    bool ranAfterModal = false;
    w.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 1) {
            QDialog dialog;
            PostMessage(w.hwnd, WM_USER + 2);
            // The modal loop dispatches WM_USER + 2, whose quit ends the dialog with -1; the quit
            // must stay queued so that the main loop afterwards returns its code 6.
            modalResult = RunModalDialog(dialog);
            ranAfterModal = true;
        } else if (m == WM_USER + 2) {
            PostQuitMessage(6);
        }
        return 0;
    };
    PostMessage(w.hwnd, WM_USER + 1);
    EXPECT_EQ(RunMainLoop(), 6);
    EXPECT_EQ(modalResult, -1);
    EXPECT_TRUE(ranAfterModal);
    // The main loop consumed the quit, so the loops of later tests can run.
    EXPECT_FALSE(QuitMessagePending());
}

TEST_F(QtMessagePumpTest, ThreadPumpDuringAWaitKeepsTheQuitForTheMainLoop)
{
    Recorder w;
    bool waited = false;
    w.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 1) {
            // The quit is posted before the twenty pumps, and they must not use it up, so the main
            // loop still ends once this handler returns.
            PostQuitMessage(0);
            for (int i = 0; i < 20; ++i)
                PumpThreadMessage();  // a wait for another thread
            waited = true;
        }
        return 0;
    };
    PostMessage(w.hwnd, WM_USER + 1);
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_TRUE(waited);
}

TEST_F(QtMessagePumpTest, IdleRunsWhenTheMainLoopIsAboutToBlock)
{
    Recorder w;
    int idle = 0;
    // Only calls with count 0 are counted, and returning false asks for no more idle work; the 20
    // ms timer leaves the main loop about to block, which is when idle is expected.
    SetIdleHandler([&](long count) {
        if (count == 0)
            ++idle;
        return false;
    });
    w.onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 1)
            QTimer::singleShot(20, [] { PostQuitMessage(0); });
        return 0;
    };
    PostMessage(w.hwnd, WM_USER + 1);
    EXPECT_EQ(RunMainLoop(), 0);
    // The handler captures the local idle by reference, so it is removed before the test returns.
    SetIdleHandler(nullptr);
    EXPECT_GE(idle, 1);
}

TEST_F(QtMessagePumpTest, LayerTimersFireOnQtWithEitherClock)
{
    Recorder w;
    // Timer 2 fires every 10 ms on the real clock through Qt's loop, and it is killed before the
    // clock is switched.
    SetTimer(w.hwnd, 2, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.got.empty(); }, 5000));
    EXPECT_EQ(w.got.front(), WM_TIMER);
    KillTimer(w.hwnd, 2);

    ManualClock clock;
    // With the manual clock, 30 ms of real time fires nothing; only Advance(1000), which reaches
    // the 1000 ms interval, must produce exactly one WM_TIMER.
    SetMessageClock(&clock);
    w.got.clear();
    SetTimer(w.hwnd, 1, 1000);
    QTest::qWait(30);
    EXPECT_TRUE(w.got.empty());
    clock.Advance(1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.got == std::vector<UINT>{WM_TIMER}; }, 5000));
    // clock is a local, so the default clock is restored before it goes away.
    SetMessageClock(nullptr);
}

} // namespace
} // namespace kv
