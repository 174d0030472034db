/*
 * Tests the start-up pieces: CTipFile's reading of a tips file, the tip-of-the-day dialog that
 * keeps its place in settings between runs, the welcome dialog that lists recent projects, and the
 * splash window timed by a test clock. The tip file tests write temporary files with chosen line
 * ends, comments and line lengths, then read tips through the Tips helper. The dialog tests hold a
 * kvtest::DialogTestUi for their whole run, find controls by numeric id, and check which settings
 * each way of closing writes. The splash test moves the message clock by hand, so timer ticks
 * arrive only when the test advances it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

#include "core/AppOptions.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/settings/SettingsStore.h"
#include "shell/TipFile.h"
#include "shell/qt/DlgStartup.h"
#include "shell/qt/SplashWnd.h"
#include "shell/qt/TipDlg.h"
#include "tests/shell/DialogTestUi.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

using kvtest::Find;

// --- tips file ----------------------------------------------------------

std::vector<std::string> Tips(CTipFile& file, int count)
{
    // Collects up to count tips and stops early at the first Next result that is not Tip, so a
    // file without tips yields fewer entries.
    std::vector<std::string> out;
    std::string tip;
    for (int i = 0; i < count && file.Next(tip) == CTipFile::Result::Tip; ++i)
        out.push_back(tip);
    return out;
}

TEST(TipFile, SkipsCommentsAndBlanksAndWrapsAround)
{
    kvtest::TempDir tmp;
    const std::string path = tmp.file("tips.txt");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"LF", "; comment\n\nfirst\n\tindented\n second\nthird\n"},
        {"CRLF", "; comment\r\n\r\nfirst\r\n\tindented\r\n second\r\nthird\r\n"},
        {"no final line end", "; comment\nfirst\nthird"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::WriteFileBytes(path, c.text);
        CTipFile file;
        ASSERT_TRUE(file.Open(path));
        // Four reads from a file holding two tips show the wrap: the third read returns the first
        // tip again.
        const std::vector<std::string> tips = Tips(file, 4);
        // Comment lines, blank lines and lines starting with whitespace are skipped, and CRLF
        // input gives the same tips as LF with the CR removed; only a last line with no line end
        // comes back without a newline.
        const bool twoTips = std::string(c.name) == "no final line end";
        if (twoTips)
            EXPECT_EQ(tips, (std::vector<std::string>{"first\n", "third", "first\n", "third"}));
        else
            EXPECT_EQ(tips, (std::vector<std::string>{"first\n", "third\n", "first\n", "third\n"}));
    }
}

TEST(TipFile, AFileWithoutTipsEndsTheSearch)
{
    kvtest::TempDir tmp;
    const std::string path = tmp.file("tips.txt");
    // Empty, comment-only and 5000-blank-line files all end with NoTip, even after a seek to their
    // middle.
    for (const std::string& text : {std::string(), std::string("; only\n\n \t\n\r\n"), std::string(5000, '\n')}) {
        kvtest::WriteFileBytes(path, text);
        CTipFile file;
        ASSERT_TRUE(file.Open(path));
        ASSERT_TRUE(file.Seek(static_cast<long>(text.size() / 2)));
        std::string tip = "unchanged";
        EXPECT_EQ(file.Next(tip), CTipFile::Result::NoTip);
    }
}

TEST(TipFile, LongLinesAreReadInPieces)
{
    kvtest::TempDir tmp;
    const std::string path = tmp.file("tips.txt");
    // The 1500-byte line comes back as a 1000-byte piece without a newline, then the remaining 500
    // bytes with it.
    kvtest::WriteFileBytes(path, std::string(1500, 'x') + "\nshort\n");
    CTipFile file;
    ASSERT_TRUE(file.Open(path));
    const auto tips = Tips(file, 3);
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(tips[0], std::string(1000, 'x'));
    EXPECT_EQ(tips[1], std::string(500, 'x') + "\n");
    EXPECT_EQ(tips[2], "short\n");
}

TEST(TipFile, TheShippedTipsAreReadable)
{
    CTipFile file;
    // Reads the real res/tips.txt through a path built from KV_TEST_FIXTURES.
    ASSERT_TRUE(file.Open(KV_TEST_FIXTURES "/../../../res/tips.txt"));
    const auto tips = Tips(file, 40);
    EXPECT_GE(tips.size(), 40u);
    for (const std::string& tip : tips) {
        EXPECT_GT(tip.size(), 20u);
        EXPECT_NE(tip[0], ';');
    }
}

// --- tip of the day -----------------------------------------------------

class TipDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = tmp.file("tips.txt");
        kvtest::WriteFileBytes(path, "; tips\none\ntwo\nthree\n");
        // Switched on before each test, so OnlyCloseStoresTheStartUpBox can see it become 0 only
        // after the dialog is accepted.
        theOptions.showTips = 1;
    }
    QString Shown(CTipDlg& dlg) { return Find<QLabel>(dlg, 1004)->text(); }
    void Touch(time_t when)
    {
        // Sets both the access time and the modification time, so a test can make the file older
        // or newer.
        struct utimbuf times {when, when};
        ::utime(path.c_str(), &times);
    }

    kvtest::DialogTestUi ui;
    kvtest::TempDir tmp{"kv-tips"};
    std::string path;
};

TEST_F(TipDialog, GoesOnWhereTheLastDialogStopped)
{
    {
        CTipDlg dlg(nullptr, path);
        dlg.Init();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tip of the Day"));
        EXPECT_EQ(Shown(dlg), QStringLiteral("one"));
        Find<QPushButton>(dlg, 1002)->click();
        EXPECT_EQ(Shown(dlg), QStringLiteral("two"));
    }
    // 15 = 7 bytes of "; tips\n" + 4 of "one\n" + 4 of "two\n": the stored position lies after the
    // last tip shown.
    EXPECT_EQ(theSettings().GetInt("Tip", "FilePos", -1), 15);  // after "two\n"
    {
        CTipDlg dlg(nullptr, path);
        dlg.Init();
        EXPECT_EQ(Shown(dlg), QStringLiteral("three"));
        Find<QPushButton>(dlg, 1002)->click();
        EXPECT_EQ(Shown(dlg), QStringLiteral("one")) << "the last tip is followed by the first";
    }
}

TEST_F(TipDialog, ANewerFileStartsAtItsTop)
{
    // The first dialog reads the file stamped with the older time and stores a position past its
    // start.
    Touch(1000000000);
    { CTipDlg dlg(nullptr, path); dlg.Init(); dlg.OnNextTip(); }
    kvtest::WriteFileBytes(path, "; new tips\nalpha\nbeta\n");
    // The rewritten file is stamped newer, so the stored position is dropped and the first tip,
    // alpha, is shown.
    Touch(1100000000);
    CTipDlg dlg(nullptr, path);
    dlg.Init();
    EXPECT_EQ(Shown(dlg), QStringLiteral("alpha"));
    EXPECT_FALSE(theSettings().GetString("Tip", "TimeStamp").empty());
}

TEST_F(TipDialog, MissingOrTiplessFilesNeverHang)
{
    {
        CTipDlg dlg(nullptr, tmp.file("none.txt"));
        dlg.Init();
        EXPECT_EQ(Shown(dlg), QStringLiteral("Tips file does not exist in the prescribed directory"));
        EXPECT_FALSE(Find<QPushButton>(dlg, 1002)->isEnabled());
    }
    EXPECT_FALSE(theSettings().HasValue("Tip", "FilePos")) << "no position written without a file";
    kvtest::WriteFileBytes(path, "; nothing but comments\n\n");
    CTipDlg dlg(nullptr, path);
    dlg.Init();
    // With a file that holds no tips, the label is empty; in both cases the Next button stays
    // disabled.
    EXPECT_EQ(Shown(dlg), QString());
    EXPECT_FALSE(Find<QPushButton>(dlg, 1002)->isEnabled());
}

TEST_F(TipDialog, OnlyCloseStoresTheStartUpBox)
{
    {
        CTipDlg dlg(nullptr, path);
        dlg.Init();
        EXPECT_TRUE(Find<QCheckBox>(dlg, 1001)->isChecked());
        Find<QCheckBox>(dlg, 1001)->setChecked(false);
        dlg.reject();  // Escape or the close box
    }
    // reject leaves both the setting and theOptions.showTips as they were.
    EXPECT_FALSE(theSettings().HasValue("PROJECT", "TIPS"));
    EXPECT_EQ(theOptions.showTips, 1u);
    CTipDlg dlg(nullptr, path);
    dlg.Init();
    Find<QCheckBox>(dlg, 1001)->setChecked(false);
    // Clicking button 1 accepts the dialog; only this path writes PROJECT/TIPS and updates
    // theOptions.
    Find<QPushButton>(dlg, 1)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(theSettings().GetInt("PROJECT", "TIPS", -1), 0);
    EXPECT_EQ(theOptions.showTips, 0u);
}

// --- welcome ------------------------------------------------------------

class WelcomeDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recent projects are set before Init, which builds the list.
        dlg.m_projects = {{"/p/cats.kvp", "Cats"}, {"/p/dogs.kvp", "Dogs"}};
        dlg.Init();
        dlg.show();
    }
    QTableWidget* List() { return Find<QTableWidget>(dlg, 1164); }

    kvtest::DialogTestUi ui;
    CDlgStartup dlg;
};

TEST_F(WelcomeDialog, ListsMoreProjectThenTheRecentProjects)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Welcome"));
    // Row 0 is the fixed "More Project..." entry, followed by one row per recent project in
    // m_projects order, so Dogs is row 2.
    ASSERT_EQ(List()->rowCount(), 3);
    EXPECT_EQ(List()->item(0, 0)->text(), QStringLiteral("More Project..."));
    EXPECT_EQ(List()->item(2, 0)->text(), QStringLiteral("Dogs"));
    EXPECT_EQ(List()->item(2, 1)->text(), QStringLiteral("/p/dogs.kvp"));
    EXPECT_EQ(List()->columnWidth(0), 180);
    EXPECT_TRUE(List()->horizontalHeader()->isHidden());
    EXPECT_TRUE(List()->item(0, 0)->isSelected());
    EXPECT_TRUE(Find<QRadioButton>(dlg, 1178)->isChecked());
    // Radio 1177 disables the list, and 1178 enables it again.
    Find<QRadioButton>(dlg, 1177)->click();
    EXPECT_FALSE(List()->isEnabled());
    Find<QRadioButton>(dlg, 1178)->click();
    EXPECT_TRUE(List()->isEnabled());
}

TEST_F(WelcomeDialog, MoreProjectLeadsToTheFileDialogAndStoresTheBox)
{
    Find<QCheckBox>(dlg, 1065)->setChecked(true);
    // With row 0 selected, OnOK reports choice 1 with an empty path, and the checked box 1065 is
    // stored as NPDSTARTUP 0.
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nChoice, 1);
    EXPECT_EQ(dlg.m_strResult, "");
    EXPECT_EQ(theSettings().GetInt("PROJECT", "NPDSTARTUP", -1), 0);
    EXPECT_EQ(theOptions.startupDialog, 0u);
}

TEST_F(WelcomeDialog, DoubleClickOpensARecentProject)
{
    const QRect cell = List()->visualItemRect(List()->item(1, 0));
    // The single click selects row 1 (Cats), then the double click accepts with its path; the
    // unchecked box is stored as 1.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strResult, "/p/cats.kvp");
    EXPECT_EQ(theSettings().GetInt("PROJECT", "NPDSTARTUP", -1), 1);
}

TEST_F(WelcomeDialog, NewEmptyProjectAndCancel)
{
    Find<QRadioButton>(dlg, 1177)->click();
    // Choice 0 is the new empty project, also with no path.
    dlg.OnOK();
    EXPECT_EQ(dlg.m_nChoice, 0);
    EXPECT_EQ(dlg.m_strResult, "");

    CDlgStartup other;
    other.Init();
    Find<QCheckBox>(other, 1065)->setChecked(true);
    // The value is deleted just before reject, so the check after it shows that Cancel writes
    // nothing even with the box checked.
    theSettings().DeleteValue("PROJECT", "NPDSTARTUP");
    other.reject();
    EXPECT_FALSE(theSettings().HasValue("PROJECT", "NPDSTARTUP"));
}

// --- splash -------------------------------------------------------------

TEST(Splash, ShowsUntilTheFirstTickAfterTheFrameIsReady)
{
    kvtest::DialogTestUi ui;
    // The splash's ticks come when the test moves the clock, however late a
    // loaded machine would serve a real one.
    ManualClock clock;
    SetMessageClock(&clock);
    // Restore puts the default clock back even when an assertion leaves the test early.
    struct Restore {
        ~Restore() { SetMessageClock(nullptr); }
    } restore;
    QWidget frame;
    bool ready = false;
    // While the splash is disabled, ShowSplashScreen creates no window.
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(&frame, [&] { return ready; });
    EXPECT_EQ(CSplashWnd::Current(), nullptr) << "disabled";

    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&frame, [&] { return ready; });
    QPointer<CSplashWnd> splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(400, 250));
    CSplashWnd::ShowSplashScreen(&frame, [&] { return ready; });
    EXPECT_EQ(CSplashWnd::Current(), splash.data()) << "one splash at a time";

    clock.Advance(CSplashWnd::kTimerMs);  // a tick while the frame is being built
    // Events are pumped once and deferred deletes are flushed after a tick with ready still false,
    // and the splash must still exist.
    PumpUntil([] { return false; }, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash.isNull());
    ready = true;
    clock.Advance(CSplashWnd::kTimerMs);
    // After ready turns true, the next tick closes the splash; QTRY waits up to 3000 ms for its
    // deletion, which the QPointer sees as null.
    QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 3000);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    // Switches the static setting off again for later tests.
    CSplashWnd::EnableSplashScreen(false);
}

} // namespace
} // namespace kv
