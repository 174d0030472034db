/*
 * Tests the item progress dialogs (maintenance, paused-link loading, running), the progress object
 * that wraps one, and the wait dialog. An item dialog counts steps against the total given to
 * Begin, updates its count labels and closes accepted at the total. Its Cancel only sets a flag,
 * which the caller's loop polls between pumps. The wait dialog runs modally on a ManualClock
 * installed by its fixture, so timer ticks happen only when a test advances the clock. It ends on
 * its own once m_threadRunning reports false.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include "browser/qt/XProgress.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "shell/qt/DialogProgress.h"
#include "shell/qt/DlgWaitting.h"
#include "shell/qt/MaintanceDlg.h"
#include "shell/qt/PauseLoad.h"
#include "shell/qt/RuningDlg.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// Object names hold the control ids as text; the lookup returns null when the id is absent.
template <typename T> T* Control(QWidget& dialog, const char* id)
{
    return dialog.findChild<T*>(QString::fromLatin1(id));
}

QString Text(QWidget& dialog, const char* id) { return Control<QLabel>(dialog, id)->text(); }

// Searches every label for exact text, for labels that have no id.
bool HasLabel(QWidget& dialog, const QString& text)
{
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->text() == text)
            return true;
    return false;
}

class ProgressDialogs : public ::testing::Test {
protected:
    // Every test here builds widgets, so the test application must exist first.
    void SetUp() override { kvtest::TestApp(); }
};

TEST_F(ProgressDialogs, ItemDialogsShowTheirTexts)
{
    struct Case {
        std::unique_ptr<CItemProgressDlg> dialog;
        QString caption, group;
        QStringList labels;
    };
    Case cases[] = {
        {std::make_unique<CMaintanceDlg>(), "Maintenancing database...", "Maintenancing...",
         {"Total items:", "Finished:", "Unused data:"}},
        {std::make_unique<CPauseLoad>(), "Loading paused links...", "Loading...",
         {"Total links:", "Filtered:", "Valide:"}},
        {std::make_unique<CRuningDlg>(), "", "", {}},
    };
    for (Case& c : cases) {
        CItemProgressDlg& d = *c.dialog;
        ASSERT_TRUE(d.Create(nullptr));
        EXPECT_EQ(d.windowTitle(), c.caption);
        EXPECT_EQ(d.findChild<QGroupBox*>()->title(), c.group);
        EXPECT_EQ(d.font().family(), "Tahoma");
        EXPECT_EQ(d.font().pointSize(), 9);
        EXPECT_EQ(d.windowModality(), Qt::ApplicationModal);
        ASSERT_NE(Control<CXProgress>(d, "1130"), nullptr);
        // The bar's range tops out at 100, so its position reads as a percentage.
        EXPECT_EQ(Control<CXProgress>(d, "1130")->WndProc(PBM_GETRANGE, 0, 0), 100);
        EXPECT_EQ(Control<QPushButton>(d, "2")->text(), "Cancel");
        for (const QString& label : c.labels)
            EXPECT_TRUE(HasLabel(d, label)) << label.toStdString();
        // The total label 1131 exists exactly on the dialogs that list counts.
        EXPECT_EQ(Control<QLabel>(d, "1131") != nullptr, !c.labels.isEmpty());
    }
}

TEST_F(ProgressDialogs, StepsCountKindsAndEndTheDialogAtTheTotal)
{
    CMaintanceDlg d;
    ASSERT_TRUE(d.Create(nullptr));
    d.show();
    // Trace: with a total of 4, Step(1) moves the bar to 25 and counts in 1132. Step(0) counts in
    // 1133, and Step(7) counts only towards the total. After three steps the bar is at 75, and the
    // fourth step hides the dialog as accepted.
    d.Begin(4);
    EXPECT_EQ(Text(d, "1131"), "4");
    auto* bar = Control<CXProgress>(d, "1130");
    d.Step(1);
    EXPECT_EQ(bar->GetPos(), 25);
    EXPECT_EQ(Text(d, "1132"), "1");
    d.Step(0);
    d.Step(7);  // counts towards the total only
    EXPECT_EQ(bar->GetPos(), 75);
    EXPECT_EQ(Text(d, "1132"), "1");
    EXPECT_EQ(Text(d, "1133"), "1");
    EXPECT_TRUE(d.isVisible());
    d.Step(1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Text(d, "1132"), "2");
}

TEST_F(ProgressDialogs, BeginZeroEndsOnTheFirstStepWithoutProgress)
{
    CPauseLoad d;
    ASSERT_TRUE(d.Create(nullptr));
    d.show();
    // With a total of zero the first step still closes the dialog, and the bar stays at 0 instead
    // of dividing by zero.
    d.Begin(0);
    d.Step(1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Control<CXProgress>(d, "1130")->GetPos(), 0);
}

TEST_F(ProgressDialogs, CancelOnlySetsTheFlag)
{
    CMaintanceDlg d;
    ASSERT_TRUE(d.Create(nullptr));
    d.show();
    d.Begin(10);
    QTest::mouseClick(Control<QPushButton>(d, "2"), Qt::LeftButton);
    EXPECT_TRUE(d.IsCancelled());
    EXPECT_TRUE(d.isVisible());
    // Begin clears the flag, so one dialog can serve several loops.
    d.Begin(10);  // a new loop starts uncancelled
    EXPECT_FALSE(d.IsCancelled());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.IsCancelled());
    EXPECT_TRUE(d.isVisible());
}

// The callers' loop: Begin, then per item five pumps, the cancel test, the
// item and a step. Sent messages are served, other windows' posts wait.
TEST_F(ProgressDialogs, TheLoopPatternServesTheDialogOnly)
{
    // Stands in for another window and records every message it is handed.
    struct Frame : MessageTarget {
        std::vector<UINT> got;
        LRESULT WndProc(UINT m, WPARAM, LPARAM) override
        {
            got.push_back(m);
            return 1;
        }
    } frame;
    const HWND frameHwnd = CreateWindowHandle(&frame);
    auto progress = CreateMaintanceProgress(nullptr, "Upgrading Project Database...");
    auto& dialog = static_cast<DialogProgress&>(*progress).Dialog();
    EXPECT_EQ(dialog.windowTitle(), "Upgrading Project Database...");
    EXPECT_TRUE(dialog.isVisible());

    // The posted message must still wait after the loop; only sent messages are served while the
    // dialog pumps.
    PostMessage(frameHwnd, WM_USER + 1);
    std::atomic<bool> sent{false};
    // The worker's SendMessage blocks until the main thread's pumping serves it.
    std::thread worker([&] { sent = SendMessage(frameHwnd, WM_USER + 2) == 1; });
    // Cancel arrives as a click while item 3 is pumped.
    int items = 0;
    progress->Begin(8);
    for (int i = 0; i < 8; ++i) {
        // The click is queued, so it lands inside this item's PumpPending and not before it.
        if (i == 3)
            QTimer::singleShot(0, [&] { QTest::mouseClick(Control<QPushButton>(dialog, "2"), Qt::LeftButton); });
        progress->PumpPending(5);
        // Pumps until the worker's message has been served, so the join below cannot hang.
        if (i == 3)
            while (!sent)
                progress->PumpPending(1);
        // Cancel is tested after the pumps and before the item, so items 0 to 2 count and the loop
        // stops at 3.
        if (progress->Cancelled())
            break;
        ++items;
        progress->Step(1);
    }
    worker.join();
    EXPECT_EQ(items, 3);
    EXPECT_EQ(frame.got, std::vector<UINT>{WM_USER + 2});
    progress.reset();
    DestroyWindowHandle(frameHwnd);
}

class WaitDialog : public ProgressDialogs {
protected:
    void SetUp() override
    {
        ProgressDialogs::SetUp();
        SetMessageClock(&clock);
    }
    // Removes the manual clock, so later tests run on the real one.
    void TearDown() override { SetMessageClock(nullptr); }
    // Runs `script` inside the dialog's modal loop.
    static void During(std::function<void()> script) { QTimer::singleShot(0, std::move(script)); }
    ManualClock clock;
};

TEST_F(WaitDialog, ShowsItsTextsAndEndsWithOkWithinOneTickOfTheThreadsEnd)
{
    CDlgWaitting d;
    std::atomic<bool> running{true};
    // Trace: with total 10 and 4 active, the bar shows 10 - 4 = 6. This happens only when the
    // clock reaches the 100th tick, not at 99.
    long active = 10;
    d.m_threadRunning = [&] { return running.load(); };
    d.m_activeItems = [&] { return active; };
    d.m_nTotal = 10;
    // Mode 1 gives the "Abort" group title; the default mode gives "Pause".
    d.m_nMode = 1;
    auto* bar = Control<CXProgress>(d, "1130");
    int seen = -1;
    During([&] {
        EXPECT_EQ(Control<QGroupBox>(d, "1127")->title(), "Waitting for Abort...");
        EXPECT_EQ(d.windowTitle(), "Waitting...");
        EXPECT_TRUE(HasLabel(d, "You can press Cancel button to cancel the waitting after 5 Minutes. "));
        EXPECT_TRUE(HasLabel(d, "Note: If you cancel the waiting, maybe Kestrovane can't release "
                                "resources(Memory, Connections, etc.) correctly, so we recommand you to "
                                "restart Kestrovane after cancel the waiting."));
        auto* cancel = Control<QPushButton>(d, "2");
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(bar->WndProc(PBM_GETRANGE, 0, 0), 10);
        active = 4;
        clock.Advance(99);
        QTest::qWait(20);
        EXPECT_EQ(bar->GetPos(), 0);
        clock.Advance(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->GetPos() == 6; }, 5000));
        seen = bar->GetPos();
        // With the thread stopped, the next 100-tick step lets the dialog end with IDOK.
        running = false;
        clock.Advance(100);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(seen, 6);
}

TEST_F(WaitDialog, CancelGivesUpInPauseMode)
{
    CDlgWaitting d;
    d.m_threadRunning = [] { return true; };
    d.m_nTotal = 3;
    During([&] {
        EXPECT_EQ(Control<QGroupBox>(d, "1127")->title(), "Waitting for Pause...");
        QTest::mouseClick(Control<QPushButton>(d, "2"), Qt::LeftButton);
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
}

TEST_F(WaitDialog, WithoutAThreadThereIsNoTimer)
{
    CDlgWaitting d;
    During([&] {
        // Without m_threadRunning no timer is set and the group title stays empty, so advancing
        // the clock cannot end the dialog.
        EXPECT_EQ(NextTimerDue(d.GetSafeHwnd()), -1);
        EXPECT_EQ(Control<QGroupBox>(d, "1127")->title(), "");
        clock.Advance(1000);
        QTest::qWait(10);
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
}

TEST_F(WaitDialog, AQuitWhileWaitingEndsTheDialogAndStaysQueued)
{
    CDlgWaitting d;
    d.m_threadRunning = [] { return true; };
    During([] { PostQuitMessage(2); });
    // A quit ends the modal loop with -1 and leaves WM_QUIT queued, with its code 2, for the outer
    // loop.
    EXPECT_EQ(d.DoModal(), -1);
    EXPECT_TRUE(QuitMessagePending());
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, nullptr, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 2u);
}

} // namespace
} // namespace kv
