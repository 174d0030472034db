/*
 * Drives the options dialog: AddOptionsPages gives it five pages in a tree, FillOptionsPages hands
 * them a CAppOptions, and ReadOptionsPages copies the values back after OK. A page gets its
 * widgets only when first selected, so pages never opened must return the values they were given,
 * and fields on no page are left alone. OK checks the numeric fields; a bad one shows one message,
 * goes back to its page and focuses the edit. Escape rejects and drops the pages, and EditOptions
 * runs the whole round, writing back only on OK.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "core/AppOptions.h"
#include "platform/secret/SecretBox.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/OptionsDialog.h"
#include "shell/qt/PrefsStatic.h"
#include "shell/qt/PropBrowser.h"
#include "shell/qt/PropConnection.h"
#include "shell/qt/PropDownload.h"
#include "shell/qt/PropProject.h"
#include "shell/qt/PropSlideShow.h"
#include "shell/qt/SettingsDialog.h"
#include "shell/qt/SpinButton.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/support/TempDir.h"
#include "tests/shell/TaskFormFixtures.h"
#include "tests/shell/TextFitChecks.h"

namespace kv {
namespace {

using kvtest::Ctl;

// Options unlike the defaults in every value a page shows.
CAppOptions SampleOptions()
{
    CAppOptions o;
    o.useProxy = 1;
    o.proxyAddress = "proxy.example.test";
    o.proxyPort = 3128;
    o.proxyUser = "user";
    // The password must come back unchanged through EditOptions, and it shows masked in its edit.
    o.proxyPassword = "pr0xy-pass";
    o.agent = "Kestrovane1.1";
    o.threadCount = 7;
    o.delay = 2;
    o.retry = 3;
    o.timeout = 60;
    o.freeSpace = 100;
    o.maxPicture = 123456;
    o.noCookie = 1;
    o.autoSaveQueue = 15;
    o.autoSelect = 0;
    o.fitPage = 0;
    o.picPerPage = 48;
    o.saveThumb = 0;
    o.trayIcon = 0;
    o.slideType = 2;
    o.slideRepeat = 0;
    o.slideEffect = 0;
    o.slideHideCursor = 0;
    o.slideDelay = 9;
    o.projectType = 1;
    o.showTips = 0;
    o.startupDialog = 0;
    o.showSplash = 0;
    return o;
}

// Every value the pages edit, for comparison.
std::string Dump(const CAppOptions& o)
{
    std::string s;
    // The numbers and then the strings are joined in one text, so one comparison covers every
    // edited value; fields on no page are checked apart.
    for (uint32_t v : {o.useProxy, o.proxyPort, o.threadCount, o.delay, o.retry, o.timeout, o.freeSpace,
                       o.maxPicture, o.noCookie, o.autoSaveQueue, o.autoSelect, o.fitPage, o.picPerPage,
                       o.saveThumb, o.trayIcon, o.slideType, o.slideRepeat, o.slideEffect, o.slideHideCursor,
                       o.slideDelay, o.projectType, o.showTips, o.startupDialog, o.showSplash})
        s += std::to_string(v) + ",";
    return s + o.proxyAddress + "," + o.proxyUser + "," + o.proxyPassword + "," + o.agent;
}

// WithApp is a base, so it is built before the dialog member and the application exists before any
// widget.
class SettingsDialogTest : public ::testing::Test, kvtest::WithApp {
protected:
    void SetUp() override
    {
        // Pages are added and filled here; each test calls OnInitDialog itself when it needs the
        // tree.
        pages = AddOptionsPages(dialog);
        FillOptionsPages(pages, SampleOptions());
    }
    // Null for a page never selected, since its window is made on first selection.
    QWidget* Page(int i) { return dialog.Page(i)->GetSafeHwnd(); }
    QLineEdit* Edit(int page, int id) { return Ctl<QLineEdit>(Page(page), id); }
    QTreeWidget* Tree() { return Ctl<QTreeWidget>(&dialog, 1099); }

    // Collects each message the dialog shows, in order, in ui.messages.
    kvtest::ScriptedUi ui;
    CSettingsDialog dialog;
    COptionsPages pages;
};

TEST_F(SettingsDialogTest, TreeTitleAndLazyPages)
{
    // OnInitDialog builds the tree and makes only the first page.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.objectName(), "320");
    EXPECT_EQ(dialog.windowTitle(), "System options");
    ASSERT_EQ(Tree()->topLevelItemCount(), 5);
    const char* captions[] = {"General", "Download", "Browser&Viewer", "Slide Show", "Project"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Tree()->topLevelItem(i)->text(0), captions[i]);
    EXPECT_EQ(Ctl<CPrefsStatic>(&dialog, 1101)->WindowText(), "General");
    EXPECT_EQ(dialog.HelpPath(), "Kestrovane.chm::optionsdialogbox.htm>aux");

    // Only the first page has a window; selecting another makes it.
    EXPECT_NE(Page(0), nullptr);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(Page(i), nullptr) << i;
    dialog.SelectPage(1);
    ASSERT_NE(Page(1), nullptr);
    EXPECT_EQ(Ctl<CPrefsStatic>(&dialog, 1101)->WindowText(), "Download");
    // Typed text, then away and back: the page keeps its widgets once made.
    kvtest::Type(Edit(1, 1102), "33");
    dialog.SelectPage(0);
    dialog.SelectPage(1);
    EXPECT_EQ(Edit(1, 1102)->text(), "33");  // entries survive switching

    // A page added after OnInitDialog is refused with null.
    EXPECT_EQ(dialog.AddPage<CPropProject>("late", CPropProject::IDD), nullptr);
}

TEST_F(SettingsDialogTest, UntouchedPagesHandBackWhatTheyWereGiven)
{
    dialog.OnInitDialog();
    dialog.SelectPage(2);  // one page made and left alone, the others never made
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(ui.messages.empty());
    CAppOptions back;
    ReadOptionsPages(pages, back);
    EXPECT_EQ(Dump(back), Dump(SampleOptions()));
}

TEST_F(SettingsDialogTest, EveryPageShowsAndReturnsItsValues)
{
    dialog.OnInitDialog();
    // Selecting each page once makes them all before their controls are read.
    for (int i = 0; i < 5; ++i)
        dialog.SelectPage(i);
    EXPECT_EQ(Edit(0, 1092)->text(), "3128");
    EXPECT_EQ(Edit(0, 1008)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Ctl<QComboBox>(Page(0), 1090)->currentText(), "Kestrovane1.1");
    EXPECT_EQ(Edit(1, 1017)->text(), "123456");
    EXPECT_TRUE(Ctl<QRadioButton>(Page(2), 1114)->isChecked());
    // Radio 1155 stands for slide type 2, and 1154, clicked below, for 1.
    EXPECT_TRUE(Ctl<QRadioButton>(Page(3), 1155)->isChecked());
    // Button 1158 is checked for project type 1; clicking 1157 below gives 0.
    EXPECT_TRUE(Ctl<QPushButton>(Page(4), 1158)->isChecked());
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    CAppOptions back;
    ReadOptionsPages(pages, back);
    EXPECT_EQ(Dump(back), Dump(SampleOptions()));

    // And changes made on the pages come back.
    dialog.setResult(0);
    kvtest::Click(Ctl<QRadioButton>(Page(3), 1154));
    kvtest::Click(Ctl<QPushButton>(Page(4), 1157));
    // Field 1116 on page 2 holds the pictures per page; page 3 has its own 1116, so Edit takes the
    // page as well as the id.
    kvtest::Type(Edit(2, 1116), "500");
    kvtest::Type(Edit(0, 1092), "8080");
    dialog.OnOK();
    ReadOptionsPages(pages, back);
    EXPECT_EQ(back.slideType, 1u);
    EXPECT_EQ(back.projectType, 0u);
    EXPECT_EQ(back.picPerPage, 500u);
    EXPECT_EQ(back.proxyPort, 8080u);
}

// In each desktop font installed, at 100% and 200%, every page of the
// Options dialog shows its labels and buttons whole.
TEST_F(SettingsDialogTest, EveryPageShowsItsTextsWholeInEveryDesktopFont)
{
    const QFont before = QApplication::font();
    const QStringList fonts = kvtest::DesktopFonts();
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& family : fonts) {
        SCOPED_TRACE(family.toStdString());
        QApplication::setFont(QFont(family, 11));
        // A new dialog for each font, so its layout is made in that font.
        CSettingsDialog options;
        FillOptionsPages(AddOptionsPages(options), SampleOptions());
        options.OnInitDialog();
        options.show();
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            options.SelectPage(i);
            // Lets the new page lay out before its texts are measured.
            QApplication::processEvents();
            kvtest::ExpectTextsWhole(options);
        }
    }
    QApplication::setFont(before);
    kvtest::AlsoAtDoubleScale();
}

TEST_F(SettingsDialogTest, OutOfRangeNumbersKeepTheDialogOpen)
{
    // Each case puts one bad text in one field; non-numbers, empty text and a minus sign give the
    // positive-integer message, numbers out of range the range message.
    struct Case {
        int page, id;
        const char* text;
        const char* message;
    } cases[] = {
        {1, 1102, "0", "Please enter an integer between 1 and 50."},
        {1, 1102, "51", "Please enter an integer between 1 and 50."},
        {1, 1103, "1000", "Please enter an integer between 1 and 999."},
        {1, 1103, "", "Please enter a positive integer."},
        {1, 1001, "ten", "Please enter a positive integer."},
        {1, 1104, "100", "Please enter an integer between 0 and 99."},
        {1, 1016, "10000", "Please enter an integer between 0 and 9999."},
        {1, 1017, "1000000", "Please enter an integer between 0 and 999999."},
        {1, 1018, "-1", "Please enter a positive integer."},
        {2, 1116, "0", "Please enter an integer between 1 and 500."},
        {3, 1116, "100", "Please enter an integer between 0 and 99."},
        {0, 1092, "65536", "Please enter an integer between 0 and 65535."},
    };
    // Shown and active, since focus is only reported in the active window.
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.OnInitDialog();
    for (const Case& c : cases) {
        dialog.SelectPage(c.page);
        QLineEdit* edit = Edit(c.page, c.id);
        const QString old = edit->text();
        edit->setText(QString::fromLatin1(c.text));
        // No case is on page 4, so OK is pressed away from the bad value's page each time and the
        // dialog must switch back to it.
        dialog.SelectPage(c.page == 4 ? 0 : 4);  // OK from another page
        ui.messages.clear();
        dialog.OnOK();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.id << " " << c.text;
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(ui.messages.size(), 1u) << c.id;
        EXPECT_EQ(ui.messages[0], c.message);
        EXPECT_EQ(dialog.CurrentPage(), dialog.Page(c.page));  // back on the page of the value
        EXPECT_TRUE(edit->hasFocus()) << c.id;
        // Restored so the next case and the final OK meet only valid values.
        edit->setText(old);
    }
    // With every value back, OK now accepts.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, ValuesOnNoPageAreLeftAsTheyAre)
{
    dialog.OnInitDialog();
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    CAppOptions back;
    // Fields on no page, given values that ReadOptionsPages must not touch.
    back.autoDial = 1;
    back.autoDisconnect = 2;
    back.dialRetry = 3;
    back.extViewer = "viewer";
    back.thumbWidth = 160;
    back.thumbHeight = 120;
    ReadOptionsPages(pages, back);
    EXPECT_EQ(Dump(back), Dump(SampleOptions()));
    EXPECT_EQ(back.autoDial, 1u);
    EXPECT_EQ(back.autoDisconnect, 2u);
    EXPECT_EQ(back.dialRetry, 3u);
    EXPECT_EQ(back.extViewer, "viewer");
    EXPECT_EQ(back.thumbWidth, 160u);
    EXPECT_EQ(back.thumbHeight, 120u);
}

TEST_F(SettingsDialogTest, FreeSpaceIsAcceptedTo9999AndSavedAs999)
{
    dialog.OnInitDialog();
    dialog.SelectPage(1);
    kvtest::Type(Edit(1, 1016), "5000");
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    CAppOptions back = SampleOptions();
    ReadOptionsPages(pages, back);
    // 5000 lies within the page's 0 to 9999 and comes back as typed.
    EXPECT_EQ(back.freeSpace, 5000u);

    kvtest::TempDir dir;
    auto store = MakeMemorySettingsStore();
    SecretBox box(dir.file("key"));
    // Saving writes the same options with 5000 stored as 999.
    ASSERT_EQ(back.Save(*store, box), 1);
    EXPECT_EQ(store->GetInt("DOWNLOAD", "FREESPACE", -1), 999);
}

TEST_F(SettingsDialogTest, SpinButtonsStepWithinTheirOwnRange)
{
    dialog.OnInitDialog();
    dialog.SelectPage(1);
    auto* freeSpin = Ctl<CSpinButton>(Page(1), 1097);
    ASSERT_NE(freeSpin, nullptr);
    EXPECT_EQ(freeSpin->Upper(), 999);  // the spin stops at 999, OK accepts 9999
    Edit(1, 1016)->setText("5000");
    // Stepping up from 5000 lands on the spin's upper bound, 999, not 5001.
    freeSpin->Step(1);
    EXPECT_EQ(Edit(1, 1016)->text(), "999");
    auto* threads = Ctl<CSpinButton>(Page(1), 1093);
    Edit(1, 1102)->setText("50");
    // 50 is the top of the thread range 1 to 50: up stays, down gives 49.
    threads->Step(1);
    EXPECT_EQ(Edit(1, 1102)->text(), "50");
    threads->Step(-1);
    EXPECT_EQ(Edit(1, 1102)->text(), "49");
    EXPECT_EQ(Ctl<CSpinButton>(Page(1), 1017), nullptr);  // no spin for the picture limit
}

TEST_F(SettingsDialogTest, ProxyBoxEnablesTheProxyFields)
{
    // Changed before OnInitDialog, so page 0 is made with the proxy off and its fields disabled.
    pages.values->useProxy = 0;
    dialog.OnInitDialog();
    QWidget* page = Page(0);
    // Ids 1091, 1092, 1009 and 1008 are the proxy fields; 1092 is the port and 1008 the password.
    for (int id : {1091, 1092, 1009, 1008})
        EXPECT_FALSE(Ctl(page, id)->isEnabled()) << id;
    kvtest::Click(Ctl<QCheckBox>(page, 1006));
    for (int id : {1091, 1092, 1009, 1008})
        EXPECT_TRUE(Ctl(page, id)->isEnabled()) << id;

    auto* agents = Ctl<QComboBox>(page, 1090);
    // Six agents; the last is the sample's own agent string.
    ASSERT_EQ(agents->count(), 6);
    EXPECT_EQ(agents->itemText(0), "Anonymous");
    EXPECT_EQ(agents->itemText(3), "Mozilla/4.0 (compatible; MSIE 5.5; Windows.98)");
    EXPECT_EQ(agents->itemText(5), "Kestrovane1.1");
    bool typo = false;
    // The label's text is matched exactly as the page writes it.
    for (QLabel* l : page->findChildren<QLabel*>())
        typo |= l->text() == "Identiry as:";
    EXPECT_TRUE(typo);
    // Eighty characters typed, sixty-four kept: the password edit holds no more.
    kvtest::Type(Edit(0, 1008), QString(80, QLatin1Char('p')));
    EXPECT_EQ(Edit(0, 1008)->text().size(), 64);
}

TEST_F(SettingsDialogTest, EscapeInAPageCancelsTheWholeDialog)
{
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.OnInitDialog();
    dialog.SelectPage(1);
    QLineEdit* edit = Edit(1, 1102);
    edit->setFocus();
    edit->setText("9");
    // Escape in an edit of a page reaches the dialog, which rejects.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Page(1), nullptr);  // the pages are gone; nothing to copy back
}

TEST_F(SettingsDialogTest, ParentCaptionsAreFoundWithoutCase)
{
    CSettingsDialog nested;
    nested.AddPage<CPropBrowser>("Top", CPropBrowser::IDD);
    // Child names its parent as "TOP" and lands under "Top"; Orphan's parent is missing, so it
    // goes top-level, making two top items.
    nested.AddPage<CPropProject>("Child", CPropProject::IDD, "TOP");
    nested.AddPage<CPropSlideShow>("Orphan", CPropSlideShow::IDD, "missing");
    nested.OnInitDialog();
    QTreeWidget* tree = Ctl<QTreeWidget>(&nested, 1099);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Child");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
}

TEST_F(SettingsDialogTest, EditOptionsRunsTheDialogAndCopiesBackOnOk)
{
    CAppOptions options = SampleOptions();
    // Runs inside the modal loop of EditOptions and finds the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* modal = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        modal->SelectPage(1);
        kvtest::Type(Ctl<QLineEdit>(modal->Page(1)->GetSafeHwnd(), 1102), "12");
        kvtest::Click(Ctl<QPushButton>(modal, 1));
    });
    ASSERT_TRUE(EditOptions(options, nullptr));
    EXPECT_EQ(options.threadCount, 12u);
    // Untouched fields come back too, the password among them.
    EXPECT_EQ(options.proxyPassword, "pr0xy-pass");

    QTimer::singleShot(0, [] {
        auto* modal = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        modal->SelectPage(1);
        kvtest::Type(Ctl<QLineEdit>(modal->Page(1)->GetSafeHwnd(), 1102), "3");
        kvtest::Click(Ctl<QPushButton>(modal, 2));
    });
    // Cancel returns false and leaves the options as OK last wrote them: 12, not 3.
    EXPECT_FALSE(EditOptions(options, nullptr));
    EXPECT_EQ(options.threadCount, 12u);
}

} // namespace
} // namespace kv
