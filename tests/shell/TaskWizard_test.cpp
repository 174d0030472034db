/*
 * Drives the new-task wizard through its pages as a user would and checks the task record read
 * back. The fixture adds the pages over an in-memory profile list and fills them from a default
 * record. Open shows and activates the window before OnInitDialog. Finish accepts with OnOK, reads
 * the pages and shows the window again so that later clicks land. A page other than the first
 * exists only once selected, and Escape or DestroyPages removes the pages, so controls are looked
 * up through Page each time.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/Wzd_1.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/shell/TaskFormFixtures.h"

namespace kv {
namespace {

using kvtest::Ctl;

// The fixture's full task, with id 0, page scope "anywhere" and depth 2, is the record an
// untouched wizard must hand back.
TaskRecord DefaultRecord()
{
    TaskRecord r = kvtest::MakeTask();
    r.id = 0;
    r.options.pageScope = SCOPE_ANYWHERE;
    r.options.depth = 2;
    return r;
}

// Base classes are built before members, so WithApp creates the application before any widget
// member exists.
class TaskWizardTest : public ::testing::Test, kvtest::WithApp {
protected:
    void SetUp() override
    {
        wizard.AddTaskPages(&profiles);
        wizard.FillPages(DefaultRecord());
    }
    QWidget* Page(int i) { return wizard.Page(i)->GetSafeHwnd(); }
    void Open()
    {
        wizard.show();
        wizard.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
        wizard.OnInitDialog();
    }
    // OnOK must set the Accepted result, and only then are the pages read into a fresh record.
    TaskRecord Finish()
    {
        wizard.OnOK();
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
        TaskRecord task;
        wizard.ReadPages(task);
        // Open again for the next round of clicks (a hidden window takes none).
        wizard.setResult(0);
        wizard.show();
        return task;
    }

    kvtest::ScriptedUi ui;
    // Declared before the wizard, which is given its address, so the wizard is destroyed first.
    CProfileList profiles = kvtest::MakeProfiles();
    CDlgTaskWizard wizard;
};

TEST_F(TaskWizardTest, PagesTitleAndFirstField)
{
    Open();
    EXPECT_EQ(wizard.objectName(), "384");
    EXPECT_EQ(wizard.windowTitle(), "New task dialog");
    EXPECT_EQ(wizard.HelpPath(), "Kestrovane.chm::picturetab2.htm>aux");
    QTreeWidget* tree = Ctl<QTreeWidget>(&wizard, 1099);
    const char* captions[] = {"General", "Followed Links", "Page URL Filter", "Picture URL Filter",
                              "HTML Parser Script"};
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree->topLevelItem(i)->text(0), captions[i]);
    EXPECT_TRUE(Ctl(Page(0), 1151)->hasFocus());  // the task name
    // On opening only the first page is built; the others wait until they are selected.
    EXPECT_EQ(Page(1), nullptr);
}

TEST_F(TaskWizardTest, AnUntouchedWizardStoresTheDefaultRecord)
{
    Open();
    const TaskRecord start = DefaultRecord();
    TaskRecord task = Finish();
    task.id = start.id;
    // Everything the pages carry comes back; the unshown fields are the
    // caller's business.
    task.checkState = start.checkState;
    task.folderName = start.folderName;
    task.reserved = start.reserved;
    task.rememberedLoginUrl = start.rememberedLoginUrl;
    task.rememberedLoginData = start.rememberedLoginData;
    task.options.reserved = start.options.reserved;
    EXPECT_TRUE(task.Equals(start));
    // Login mode comes from the pages, and the default record's manual-remember mode survives the
    // round trip.
    EXPECT_EQ(task.options.loginMode, LOGIN_MANUAL_REMEMBER);
}

TEST_F(TaskWizardTest, FollowedLinksPage)
{
    Open();
    wizard.SelectPage(1);
    QWidget* page = Page(1);
    EXPECT_TRUE(Ctl<QRadioButton>(page, 1055)->isChecked());  // scope 3: "Anywhere"
    EXPECT_TRUE(Ctl<QRadioButton>(page, 1058)->isChecked());  // picture scope 2
    EXPECT_TRUE(Ctl<QRadioButton>(page, 1048)->isChecked());
    // The record's depth 2 shows as text and is read back as a number.
    EXPECT_EQ(Ctl<QLineEdit>(page, 1051)->text(), "2");
    EXPECT_EQ(Finish().options.pageScope, SCOPE_ANYWHERE);

    kvtest::Click(Ctl<QRadioButton>(page, 1060));  // "Within current directory && deeper"
    kvtest::Click(Ctl<QRadioButton>(page, 1061));
    kvtest::Type(Ctl<QLineEdit>(page, 1051), "3");
    TaskRecord task = Finish();
    EXPECT_EQ(task.options.pageScope, SCOPE_DIRECTORY_DEEPER);
    EXPECT_EQ(task.options.pictureScope, SCOPE_DIRECTORY_DEEPER);
    EXPECT_EQ(task.options.depth, 3);

    // An empty depth edit reads as 0. Choosing 1049 instead disables the edit and stores -1,
    // whatever the edit holds.
    Ctl<QLineEdit>(page, 1051)->clear();
    EXPECT_EQ(Finish().options.depth, 0);
    kvtest::Click(Ctl<QRadioButton>(page, 1049));
    EXPECT_FALSE(Ctl<QLineEdit>(page, 1051)->isEnabled());
    EXPECT_EQ(Finish().options.depth, -1);
}

TEST_F(TaskWizardTest, GeneralPageLoginAndProfile)
{
    Open();
    QWidget* page = Page(0);
    EXPECT_TRUE(Ctl<QCheckBox>(page, 1066)->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>(page, 1067)->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(page, 1067)->isVisibleTo(page));
    EXPECT_EQ(Ctl<QLineEdit>(page, 1016)->echoMode(), QLineEdit::Password);
    auto* combo = Ctl<QComboBox>(page, 1152);
    // There are three entries because the root profile, id 0, is left out. The current entry's
    // data is the record's profile id, 2.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentData().toInt(), 2);

    combo->setCurrentIndex(2);  // profile 3
    kvtest::Type(Ctl<QLineEdit>(page, 1151), QString(70, QLatin1Char('n')));
    kvtest::Type(Ctl<QLineEdit>(page, 1182), QString(600, QLatin1Char('u')));
    kvtest::Click(Ctl<QCheckBox>(page, 1046));  // clears the manual login too
    EXPECT_FALSE(Ctl<QCheckBox>(page, 1066)->isChecked());
    // Read before the pages are destroyed: the user's profile choice counts.
    const TaskRecord task = Finish();
    EXPECT_EQ(task.options.profileId, 3);
    // The edits cap typed text: 70 characters become 63 in the name, and 600 become 511 in the
    // login URL.
    EXPECT_EQ(task.name.size(), 63u);
    EXPECT_EQ(task.loginUrl.size(), 511u);
    EXPECT_EQ(task.options.loginMode, LOGIN_NONE);
    EXPECT_EQ(task.options.passwordRequired, 0);
    wizard.DestroyPages();
}

TEST_F(TaskWizardTest, PatternPagesAndScript)
{
    Open();
    wizard.SelectPage(3);
    auto* exclude = Ctl<QPlainTextEdit>(Page(3), 1061);
    EXPECT_EQ(exclude->toPlainText(), "*thumb*");
    kvtest::Type(exclude, QString(600, QLatin1Char('x')));
    EXPECT_EQ(exclude->toPlainText().size(), 510);  // the picture exclude field is 511 bytes

    wizard.SelectPage(4);
    auto* script = Ctl<QPlainTextEdit>(Page(4), 1050);
    // Stored CRLF line ends show as bare LF in the edit, and ReadPages turns them back into CRLF,
    // as the expectations below require.
    EXPECT_EQ(script->toPlainText(), "function OnPage()\n  return 1\nend");
    script->moveCursor(QTextCursor::End);
    QTest::keyClick(script, Qt::Key_Return);  // the script edit takes Enter
    QTest::keyClicks(script, "-- done");
    // Enter inside the script edit only adds a line, so the dialog has not ended.
    EXPECT_NE(wizard.result(), QDialog::Accepted);

    wizard.SelectPage(2);
    auto* include = Ctl<QPlainTextEdit>(Page(2), 1060);
    include->setFocus();
    include->moveCursor(QTextCursor::End);
    QTest::keyClick(include, Qt::Key_Return, Qt::ControlModifier);  // a new line
    QTest::keyClicks(include, "*.php");
    EXPECT_NE(wizard.result(), QDialog::Accepted);
    QTest::keyClick(include, Qt::Key_Return);  // the default button: OK
    EXPECT_EQ(wizard.result(), QDialog::Accepted);

    TaskRecord task;
    wizard.ReadPages(task);
    // The include lines come back joined by CRLF, the typed line included.
    EXPECT_EQ(task.options.pageInclude, "*.html\r\n*.htm\r\n*.php");
    EXPECT_EQ(task.options.script, "function OnPage()\r\n  return 1\r\nend\r\n-- done");
    EXPECT_EQ(task.options.pictureExclude.size(), 510u);
}

TEST_F(TaskWizardTest, EscapeOnAnyPageEndsWithoutATask)
{
    // Each round uses a fresh wizard because Escape destroys its pages, as the last check shows.
    // SelectPage builds pages 1 and 4 before the key is sent.
    for (int pageIndex : {0, 1, 4}) {
        CDlgTaskWizard w;
        w.AddTaskPages(&profiles);
        w.FillPages(DefaultRecord());
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.OnInitDialog();
        w.SelectPage(pageIndex);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(w.result(), QDialog::Rejected) << pageIndex;
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.Page(0), nullptr);
    }
}

// With only the root profile the combo box is empty, and the task's profile id becomes 0 although
// the default record holds 2.
TEST_F(TaskWizardTest, OnlyTheRootProfileGivesProfileZero)
{
    CProfileList rootOnly("/nonexistent-kv-profiles.prf");
    ProfileRecord root;
    root.name = "root";
    rootOnly.AddProfile(root);
    CDlgTaskWizard w;
    w.AddTaskPages(&rootOnly);
    w.FillPages(DefaultRecord());
    w.OnInitDialog();
    EXPECT_EQ(Ctl<QComboBox>(w.Page(0)->GetSafeHwnd(), 1152)->count(), 0);
    w.OnOK();
    TaskRecord task;
    w.ReadPages(task);
    EXPECT_EQ(task.options.profileId, 0);
}

} // namespace
} // namespace kv
