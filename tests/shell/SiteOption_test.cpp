/*
 * Drives the CSiteOption task form through its public calls and through its child controls, which
 * the fixture finds by numeric id. Most tests load a TaskRecord with LoadTask, change controls as
 * a user would, and check what ReadTask returns, so the two calls are tested as a round trip.
 * SetUp hands the form its profile list and calls OnInitialUpdate before any test body runs. Other
 * tests cover enabling rules between controls, length limits counted in bytes, Enter handling, and
 * edits to the profile list.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

#include "shell/qt/PrefsStatic.h"
#include "shell/qt/SiteOption.h"
#include "tests/shell/TaskFormFixtures.h"

namespace kv {
namespace {

using kvtest::Ctl;

// Base classes are built before members, so whatever kvtest::WithApp sets up is in place before
// profiles and form are constructed.
class SiteOptionTest : public ::testing::Test, kvtest::WithApp {
protected:
    void SetUp() override
    {
        // The list is handed over before OnInitialUpdate, and ProfileList finds the combo box
        // already filled with three entries right after SetUp.
        form.SetProfileList(&profiles);
        form.OnInitialUpdate();
    }
    QCheckBox* Check(int id) { return Ctl<QCheckBox>(&form, id); }
    QRadioButton* Radio(int id) { return Ctl<QRadioButton>(&form, id); }
    QLineEdit* Edit(int id) { return Ctl<QLineEdit>(&form, id); }
    QPlainTextEdit* Multi(int id) { return Ctl<QPlainTextEdit>(&form, id); }
    QComboBox* Profiles() { return Ctl<QComboBox>(&form, 1043); }

    // Declared before form, so it is built before the form and destroyed after it; the form is
    // given its address.
    CProfileList profiles = kvtest::MakeProfiles();
    CSiteOption form;
};

TEST_F(SiteOptionTest, BeforeTheFirstLoadTheFormIsEmpty)
{
    EXPECT_EQ(Ctl<CPrefsStatic>(&form, 1036)->WindowText(), "New Project");
    EXPECT_EQ(form.m_nProfileId, -1);
    for (int id : {1047, 1048, 1049, 1052, 1062, 1053, 1054, 1055, 1056, 1063, 1057, 1058, 1059})
        EXPECT_FALSE(Radio(id)->isChecked()) << id;
    for (int id : {1046, 1066, 1067, 1050, 1007})
        EXPECT_FALSE(Check(id)->isChecked()) << id;
    EXPECT_TRUE(Edit(1078)->text().isEmpty());
    // Box 1067 starts hidden; LoginModesAndEnabling shows that loading a task can still check it.
    EXPECT_FALSE(Check(1067)->isVisibleTo(&form));
}

TEST_F(SiteOptionTest, AnUntouchedTaskReadsBackAsItWasStored)
{
    // A task switch stores the read-back record: it must equal the stored one
    // (no change mark) and keep the remembered login and the unshown fields.
    const TaskRecord task = kvtest::MakeTask();
    form.LoadTask(task);
    TaskRecord back = form.ReadTask();
    // The id is copied from the original so that Equals is judged on the other fields only.
    back.id = task.id;
    EXPECT_TRUE(back.Equals(task));
    EXPECT_EQ(back.rememberedLoginData, task.rememberedLoginData);
    EXPECT_EQ(back.rememberedLoginUrl, task.rememberedLoginUrl);
    EXPECT_EQ(back.folderName, task.folderName);
    EXPECT_EQ(back.name, task.name);  // Windows-1252 bytes unchanged
    EXPECT_EQ(back.options.pageExclude, task.options.pageExclude);
    EXPECT_EQ(back.checkState, 1);

    // What was shown: the name as text, CRLF lines as lines.
    EXPECT_EQ(Ctl<CPrefsStatic>(&form, 1036)->WindowText(), QString::fromUtf8("Caf\xC3\xA9 pictures"));
    EXPECT_EQ(Multi(1060)->toPlainText(), "*.html\n*.htm");
    EXPECT_EQ(Edit(1016)->echoMode(), QLineEdit::Password);
}

TEST_F(SiteOptionTest, EditedFieldsAreStoredWithCrLfLines)
{
    form.LoadTask(kvtest::MakeTask());
    // setPlainText uses bare newlines, and ReadTask must turn each one into CRLF, adding one byte
    // per line break.
    Multi(1061)->setPlainText("*a*\n*b*");
    Multi(1068)->setPlainText("x = 1\ny = 2");
    const TaskRecord back = form.ReadTask();
    EXPECT_EQ(back.options.pageExclude, "*a*\r\n*b*");
    EXPECT_EQ(back.options.script, "x = 1\r\ny = 2");
}

TEST_F(SiteOptionTest, DepthRadiosAndLevels)
{
    TaskRecord task = kvtest::MakeTask();
    // Depth picks one of three radios: -1 gives 1049, a positive count gives 1048 with the number
    // in edit 1051, and 0 gives 1047.
    task.options.depth = -1;
    form.LoadTask(task);
    EXPECT_TRUE(Radio(1049)->isChecked());
    EXPECT_FALSE(Edit(1051)->isEnabled());
    EXPECT_EQ(form.ReadTask().options.depth, -1);

    task.options.depth = 5;
    form.LoadTask(task);
    EXPECT_TRUE(Radio(1048)->isChecked());
    EXPECT_TRUE(Edit(1051)->isEnabled());
    EXPECT_EQ(Edit(1051)->text(), "5");

    // "This page and" with an empty levels edit reads back as 0, which loads
    // again as "This page only".
    Edit(1051)->clear();
    task = form.ReadTask();
    EXPECT_EQ(task.options.depth, 0);
    form.LoadTask(task);
    EXPECT_TRUE(Radio(1047)->isChecked());
    EXPECT_FALSE(Edit(1051)->isEnabled());

    kvtest::Click(Radio(1048));
    EXPECT_TRUE(Edit(1051)->isEnabled());
    // keyClicks sends one key at a time: the letter is dropped and the fourth digit is refused, so
    // "12a34" ends up as "123".
    QTest::keyClicks(Edit(1051), "12a34");  // digits only, three at most
    EXPECT_EQ(Edit(1051)->text(), "123");
    EXPECT_EQ(form.ReadTask().options.depth, 123);
    kvtest::Click(Radio(1049));
    EXPECT_FALSE(Edit(1051)->isEnabled());
}

TEST_F(SiteOptionTest, ScopeRadiosStoreTheirValues)
{
    const int pageIds[5] = {1052, 1062, 1053, 1054, 1055};
    const int pictureIds[5] = {1056, 1063, 1057, 1058, 1059};
    // Stored scope for each position in the two id arrays, for example radio 1062 stores 4 and
    // radio 1053 stores 1, so the values do not follow the id order.
    const uint8_t values[5] = {0, 4, 1, 2, 3};
    form.LoadTask(kvtest::MakeTask());
    for (int i = 0; i < 5; ++i) {
        kvtest::Click(Radio(pageIds[i]));
        // Picture radios are clicked in reverse order, so each pass checks the two groups at
        // different positions and each value must come from its own group.
        kvtest::Click(Radio(pictureIds[4 - i]));
        const TaskRecord back = form.ReadTask();
        EXPECT_EQ(back.options.pageScope, values[i]);
        EXPECT_EQ(back.options.pictureScope, values[4 - i]);
        // Loading the record that was read back must check the same radios again.
        form.LoadTask(back);
        EXPECT_TRUE(Radio(pageIds[i])->isChecked());
        EXPECT_TRUE(Radio(pictureIds[4 - i])->isChecked());
    }
}

TEST_F(SiteOptionTest, LoginModesAndEnabling)
{
    TaskRecord task = kvtest::MakeTask();
    form.LoadTask(task);  // mode 2: both boxes, the hidden one too
    EXPECT_TRUE(Check(1066)->isChecked());
    EXPECT_TRUE(Check(1067)->isChecked());
    // Mode 2 disables account edit 1078 and enables the manual-login URL edit 1182.
    EXPECT_EQ(form.ReadTask().options.loginMode, LOGIN_MANUAL_REMEMBER);
    EXPECT_FALSE(Edit(1078)->isEnabled());
    EXPECT_TRUE(Edit(1182)->isEnabled());

    task.options.loginMode = LOGIN_NONE;
    form.LoadTask(task);
    EXPECT_TRUE(Edit(1078)->isEnabled());
    EXPECT_FALSE(Edit(1182)->isEnabled());
    kvtest::Click(Check(1066));
    EXPECT_EQ(form.ReadTask().options.loginMode, LOGIN_MANUAL);  // the form alone never gives 2
    EXPECT_FALSE(Edit(1078)->isEnabled());

    // Clearing "Site requires a password" clears the manual login and
    // disables account and password, which keep their texts.
    kvtest::Click(Check(1046));
    EXPECT_FALSE(Check(1066)->isChecked());
    EXPECT_FALSE(Check(1066)->isEnabled());
    EXPECT_FALSE(Edit(1078)->isEnabled());
    EXPECT_FALSE(Edit(1016)->isEnabled());
    const TaskRecord back = form.ReadTask();
    // Both the flag and the login mode read back cleared, because clearing 1046 also unchecked
    // 1066.
    EXPECT_EQ(back.options.passwordRequired, 0);
    EXPECT_EQ(back.options.loginMode, LOGIN_NONE);
    EXPECT_EQ(back.options.account, "me");
    EXPECT_EQ(back.options.password, "s3cret");
}

TEST_F(SiteOptionTest, ProfileList)
{
    QComboBox* combo = Profiles();
    ASSERT_EQ(combo->count(), 3);  // the root is not listed
    EXPECT_EQ(combo->itemText(0), "Large pictures");
    EXPECT_EQ(combo->currentIndex(), 0);  // no task yet: the first item

    form.LoadTask(kvtest::MakeTask());  // profile 2
    EXPECT_EQ(combo->currentData().toInt(), 2);
    TaskRecord other = kvtest::MakeTask();
    other.options.profileId = 99;  // unknown: the selection stays
    form.LoadTask(other);
    EXPECT_EQ(combo->currentData().toInt(), 2);
    // The unknown id 99 is not stored: ReadTask reports the combo selection, which is still 2.
    EXPECT_EQ(form.ReadTask().options.profileId, 2);

    EXPECT_FALSE(form.RemoveProfile(2));  // the shown task uses it
    EXPECT_EQ(combo->count(), 3);
    // Removing an id that is not listed still returns true, whereas RenameProfile returns false
    // for the same unknown id below.
    EXPECT_TRUE(form.RemoveProfile(42));
    // Renaming the selected profile changes its text in place; the item data and the selection
    // stay on id 2.
    EXPECT_TRUE(form.RenameProfile(2, "Renamed"));
    EXPECT_EQ(combo->currentText(), "Renamed");
    EXPECT_EQ(combo->currentData().toInt(), 2);
    EXPECT_FALSE(form.RenameProfile(42, "x"));
    EXPECT_TRUE(form.RemoveProfile(1));
    EXPECT_EQ(combo->count(), 2);
    // AddProfile appends: with two items left, the new one lands at index 2, and the selection
    // does not move to it.
    EXPECT_TRUE(form.AddProfile("new profile 5", 5));
    EXPECT_EQ(combo->itemData(2).toInt(), 5);
    EXPECT_EQ(combo->currentData().toInt(), 2);
}

TEST_F(SiteOptionTest, EditsTakeNoMoreThanTheirFields)
{
    // A default record is loaded and box 1046 is clicked so the account and password edits accept
    // input.
    form.LoadTask(TaskRecord());
    kvtest::Click(Check(1046));
    struct Case {
        int id;
        int limit;
    } cases[] = {{1078, 31}, {1016, static_cast<int>(TaskOptions::kMaxPasswordLength)}, {1051, 3}};
    for (const Case& c : cases) {
        QLineEdit* e = Edit(c.id);
        // The levels edit is enabled only under radio 1048, so that radio is selected first.
        if (c.id == 1051)
            kvtest::Click(Radio(1048));
        kvtest::Type(e, QString(c.limit + 5, QLatin1Char('7')));
        EXPECT_EQ(e->text().size(), c.limit) << c.id;
    }
    // Bytes, not characters: "é" takes two of the account's 31.
    kvtest::Type(Edit(1078), QString(20, QChar(0xE9)));
    // 20 two-byte characters would need 40 bytes; typing stops after 15 of them (30 bytes),
    // because a 16th would make 32.
    EXPECT_EQ(Edit(1078)->text().toUtf8().size(), 30);

    // A Windows-1252 account of 31 bytes shows as 62 bytes of UTF-8: it can
    // be shortened, but not lengthened.
    TaskRecord old;
    old.options.passwordRequired = 1;
    old.options.account = std::string(31, '\xE9');
    form.LoadTask(old);
    Edit(1078)->setFocus();
    Edit(1078)->end(false);
    QTest::keyClick(Edit(1078), Qt::Key_Backspace);
    // Backspace removes one of the 31 characters, leaving 30; the typed "a" is refused, because 30
    // two-byte characters already exceed 31 bytes.
    EXPECT_EQ(Edit(1078)->text().size(), 30);
    QTest::keyClicks(Edit(1078), "a");
    EXPECT_EQ(Edit(1078)->text().size(), 30);
    EXPECT_EQ(form.ReadTask().options.account.size(), 30u);  // cut at the field, whole characters

    // Multi-line edits count a line end as CRLF.
    Multi(1065)->setFocus();
    kvtest::Type(Multi(1065), QString(600, QLatin1Char('x')));
    // The cut falls at 510, and ReadTask below returns 510 bytes for this edit as pictureExclude.
    EXPECT_EQ(Multi(1065)->toPlainText().size(), 510);
    Multi(1060)->setPlainText(QString(509, QLatin1Char('y')));
    Multi(1060)->moveCursor(QTextCursor::End);
    // 509 bytes plus a two-byte line break make 511, so the "zz" cannot both fit; pageInclude is
    // only checked to stay within 511.
    QTest::keyClick(Multi(1060), Qt::Key_Return, Qt::ShiftModifier);  // a line break: 2 bytes
    QTest::keyClicks(Multi(1060), "zz");
    const TaskRecord back = form.ReadTask();
    EXPECT_LE(back.options.pageInclude.size(), 511u);
    EXPECT_EQ(back.options.pictureExclude.size(), 510u);

    // The manual-login URL keeps its terminator: 511 of its 512 bytes.
    kvtest::Click(Check(1066));
    kvtest::Type(Edit(1182), QString(600, QLatin1Char('u')));
    EXPECT_EQ(Edit(1182)->text().size(), 511);
}

TEST_F(SiteOptionTest, EnterMovesTheFocusExceptInTheScript)
{
    // The form must be shown and active so that key presses move the real keyboard focus.
    form.resize(900, 900);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.LoadTask(kvtest::MakeTask());

    Multi(1038)->setFocus();
    QTest::keyClick(Multi(1038), Qt::Key_Return);
    EXPECT_FALSE(Multi(1038)->toPlainText().contains('\n'));  // no new line in the URL
    EXPECT_FALSE(Multi(1038)->hasFocus());

    Multi(1068)->setFocus();
    // Counting blocks first lets the test see that Return added exactly one line.
    const int lines = Multi(1068)->blockCount();
    QTest::keyClick(Multi(1068), Qt::Key_Return);
    EXPECT_TRUE(Multi(1068)->hasFocus());
    EXPECT_EQ(Multi(1068)->blockCount(), lines + 1);
    form.hide();
}

TEST_F(SiteOptionTest, CaptionLinkAndTreeState)
{
    form.LoadTask(kvtest::MakeTask());
    // LinkTarget follows the text typed into edit 1038, not only the value that LoadTask set.
    EXPECT_EQ(form.LinkTarget(), "http://example.test/gallery/index.html");
    kvtest::Type(Multi(1038), "http://other.test/");
    EXPECT_EQ(form.LinkTarget(), "http://other.test/");

    form.SetCaptionText(std::string(80, 'n'));
    // An 80-character caption is cut to 63 bytes in the stored name.
    EXPECT_EQ(form.ReadTask().name.size(), 63u);
    // checkState was 1 after loading; SetTreeCheckState changes what ReadTask reports.
    form.SetTreeCheckState(0);
    EXPECT_EQ(form.ReadTask().checkState, 0);
}

} // namespace
} // namespace kv
