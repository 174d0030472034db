/*
 * Tests the custom file name template dialog through its controls, found by numeric object name. A
 * DialogTestUi catches messages, and each test opens the dialog with an empty template, after Init
 * and show. The tests check the item list, how Add builds an item from the options and joins it
 * with plus signs, which options show for each item, what Test shows and strips, and how OK
 * validates the template and the numeric fields.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <ctime>

#include "shell/qt/DlgCustFName.h"
#include "tests/shell/DialogTestUi.h"

namespace kv {
namespace {

using kvtest::Find;

class TemplateDialog : public ::testing::Test {
protected:
    // Init runs before show, so the controls exist and are filled before the dialog appears.
    void SetUp() override
    {
        dlg.m_strTemplate = "";
        dlg.Init();
        dlg.show();
    }
    QLineEdit* Template() { return Find<QLineEdit>(dlg, 1175); }
    void Select(int index) { Find<QListWidget>(dlg, 1164)->setCurrentRow(index); }
    // Looking up QAbstractButton lets one helper click both radio buttons and push buttons.
    void Click(int id) { Find<QAbstractButton>(dlg, id)->click(); }

    kvtest::DialogTestUi ui;
    CDlgCustFName dlg;
};

TEST_F(TemplateDialog, OpensWithTheListUnselectedAndAddDoingNothing)
{
    auto* list = Find<QListWidget>(dlg, 1164);
    // The list holds 21 items. Later tests address them by row index 0 to 20.
    ASSERT_EQ(list->count(), 21);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Project name"));
    EXPECT_EQ(list->item(14)->text(), QStringLiteral("Sequence number"));
    EXPECT_EQ(list->item(20)->text(), QStringLiteral("Picture file size(kb)"));
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(Find<QLabel>(dlg, 1190)->text(), QStringLiteral("Static"));
    EXPECT_EQ(Template()->maxLength(), 511);

    Template()->setText(QStringLiteral("PNAME"));
    dlg.OnAdd();  // nothing selected: nothing added
    EXPECT_EQ(Template()->text(), QStringLiteral("PNAME"));
    // Even after OnAdd, the 1140 button stays disabled while nothing is selected.
    EXPECT_FALSE(Find<QPushButton>(dlg, 1140)->isEnabled());
}

TEST_F(TemplateDialog, AddBuildsTheItemFromTheOptions)
{
    struct Case {
        int index;
        int subMode;       // radio 1177 / 1115
        const char* from;
        const char* to;
        int caseRadio;     // 1174, 1178, 1179, 1180
        const char* start;
        const char* item;
    };
    // Positions come out as (to, from): from 5 and to 2 give FNAME(2,5). Mode 1177 drops the
    // positions, number items never take them, and the start text 1188 becomes DIGIT's argument.
    const Case cases[] = {
        {4, 1115, "5", "2", 1174, "", "FNAME(2,5)"},
        {4, 1115, "5", "2", 1178, "", "U_FNAME(2,5)"},
        {4, 1177, "5", "2", 1174, "", "FNAME"},
        {13, 1115, "1", "4", 1174, "", "DDATE(1,4)"},
        {14, 1177, "0", "1", 1174, "7", "DIGIT(7)"},
        {15, 1177, "0", "1", 1178, "", "WIDTH"},      // no U_ above the texts
        {15, 1177, "0", "1", 1179, "", "L_WIDTH"},    // L_ and T_ for every item
        {20, 1177, "0", "1", 1180, "", "T_SIZE"},
        {15, 1115, "1", "3", 1174, "", "WIDTH"},      // no positions for numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Template()->clear();
        // Row 0 is selected first, so the case radio and mode can be set while enabled. They carry
        // over when the real row is selected.
        Select(0);
        Click(c.caseRadio);  // while the case radios are enabled
        Click(c.subMode);
        Find<QLineEdit>(dlg, 1015)->setText(QString::fromLatin1(c.from));
        Find<QLineEdit>(dlg, 1186)->setText(QString::fromLatin1(c.to));
        Select(c.index);
        Find<QLineEdit>(dlg, 1188)->setText(QString::fromLatin1(c.start));
        // Clicking 1140 must produce the item just as a direct OnAdd call does.
        Click(1140);
        EXPECT_EQ(Template()->text().toStdString(), c.item);
    }
}

TEST_F(TemplateDialog, AddPutsPlusSignsOnlyWhereNeeded)
{
    struct Case {
        const char* text;
        int selStart, selLength;  // selLength 0: the cursor at selStart
        const char* result;
    };
    // A plus is added only on a side that lacks one. Doubled pluses around the cursor collapse to
    // one, and a selection is replaced by the item.
    const Case cases[] = {
        {"", 0, 0, "TNAME"},
        {"PNAME", 5, 0, "PNAME+TNAME"},
        {"PNAME", 0, 0, "TNAME+PNAME"},
        {"PNAME+", 6, 0, "PNAME+TNAME"},
        {"PNAME++EXT", 6, 0, "PNAME+TNAME+EXT"},
        {"PNAME+EXT", 6, 0, "PNAME+TNAME+EXT"},
        {"PNAME+XX+EXT", 6, 2, "PNAME+TNAME+EXT"},  // replaces the selection
        {"PNAMEEXT", 5, 0, "PNAME+TNAME+EXT"},
    };
    // Row 1 inserts TNAME, as the expected results show.
    Select(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Template()->setText(QString::fromLatin1(c.text));
        if (c.selLength)
            Template()->setSelection(c.selStart, c.selLength);
        else
            Template()->setCursorPosition(c.selStart);
        dlg.OnAdd();
        EXPECT_EQ(Template()->text().toStdString(), c.result);
    }
}

TEST_F(TemplateDialog, SelectionShowsTheMatchingOptions)
{
    auto* group = Find<QGroupBox>(dlg, 1159);
    Select(3);
    EXPECT_EQ(group->title(), QStringLiteral("Substring"));
    EXPECT_TRUE(Find(dlg, 1178)->isEnabled());
    EXPECT_FALSE(Find(dlg, 1188)->isVisible());
    Select(12);
    EXPECT_FALSE(Find(dlg, 1178)->isEnabled()) << "no case for dates";
    EXPECT_TRUE(Find(dlg, 1115)->isEnabled());
    Select(14);
    EXPECT_EQ(group->title(), QStringLiteral("Sequence"));
    EXPECT_FALSE(Find(dlg, 1177)->isVisible());
    EXPECT_FALSE(Find(dlg, 1015)->isVisible());
    EXPECT_TRUE(Find(dlg, 1188)->isVisible());
    EXPECT_TRUE(Find(dlg, 1026)->isVisible());
    Select(16);
    // The choices made for row 14 stay in force, so 1177 remains hidden on row 16.
    EXPECT_FALSE(Find(dlg, 1177)->isVisible()) << "hidden by an earlier choice";
    EXPECT_FALSE(Find(dlg, 1188)->isEnabled());
    Select(0);
    EXPECT_TRUE(Find(dlg, 1177)->isVisible());
    // The position fields enable only after mode 1115 is clicked.
    EXPECT_FALSE(Find(dlg, 1015)->isEnabled()) << "positions only in mode From";
    Click(1115);
    EXPECT_TRUE(Find(dlg, 1015)->isEnabled());
}

TEST_F(TemplateDialog, TestShowsTheSampleFileNameAndStripsTrailingPlus)
{
    // DDATE's sample is the current local date, so the expected text is built from today's date in
    // the same format.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    struct Case {
        const char* text;
        std::string name;
    };
    const Case cases[] = {
        {"PNAME++", "Project1"},
        {"TNAME+\"_\"+WIDTH+\"x\"+HEIGHT", "Screenshot_800x600"},
        {"UID", "Wq3TnRuvYc8HzPa2mJgXe"},
        {"U_NOTE", "KESTROVANE SCREENSHOT1"},
        {"FDATE+\" \"+DDATE", std::string("2004-07-02 ") + today},
        {"SITE", "www.example.com"},
        {"RFNAME+REXT+\"-\"+SIZE+\"-\"+DPI+\"-\"+COLOR+\"-\"+TYPE", "index.jsp-65-300-24-jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Template()->setText(QString::fromLatin1(c.text));
        Click(1141);
        // No message means the template parsed. A message would come through the DialogTestUi.
        EXPECT_TRUE(ui.messages.empty()) << ui.LastMessage();
        const QString shown = Find<QLabel>(dlg, 1190)->text();
        // startsWith is used because the label may hold more after the sample name.
        EXPECT_TRUE(shown.startsWith(QString::fromStdString(c.name))) << shown.toStdString();
    }
    // Test rewrites the template field itself, cutting the trailing plus signs.
    Template()->setText(QStringLiteral("PNAME++"));
    Click(1141);
    EXPECT_EQ(Template()->text(), QStringLiteral("PNAME"));
}

TEST_F(TemplateDialog, ParserErrorsAndRangeErrorsKeepTheDialogOpen)
{
    struct Case {
        const char* text;
        const char* from;
        std::string message;
    };
    // The parser's message is not fixed, so only its count is checked. The range for 1015 is -1 to
    // 500 inclusive, so 501 and -2 fail.
    const Case cases[] = {
        {"", "0", "Please enter customize string"},
        {"DIGIT(1)+DIGIT(2)", "0", ""},  // the parser's own message
        {"PNAME", "501", "Please enter an integer between -1 and 500."},
        {"PNAME", "-2", "Please enter an integer between -1 and 500."},
    };
    Select(0);
    // Mode 1115 enables field 1015, so its range check applies to each case.
    Click(1115);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages are cleared per case, so each OnOK must raise exactly one.
        ui.messages.clear();
        Template()->setText(QString::fromLatin1(c.text));
        Find<QLineEdit>(dlg, 1015)->setText(QString::fromLatin1(c.from));
        dlg.OnOK();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(ui.messages.size(), 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(ui.messages[0], c.message);
        }
    }
    // After the last range error, focus is left on the offending field 1015.
    EXPECT_EQ(kvtest::FocusedId(dlg), QStringLiteral("1015"));
}

TEST_F(TemplateDialog, OkHandsBackTheTextAsTyped)
{
    // Unlike Test, OK keeps the trailing plus exactly as typed.
    Template()->setText(QStringLiteral("PNAME+"));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strTemplate, "PNAME+");
}

TEST_F(TemplateDialog, AddRefusesATemplateTooLongToStore)
{
    // The quoted text is 507 characters, so adding a plus and any item would pass the 511 limit.
    // The template stays whole rather than cut.
    const QString full = QStringLiteral("\"") + QString(505, QLatin1Char('a')) + QStringLiteral("\"");
    Template()->setText(full);
    Template()->setCursorPosition(full.size());
    Select(0);
    dlg.OnAdd();
    EXPECT_EQ(Template()->text(), full) << "neither added nor cut";
    EXPECT_EQ(ui.LastMessage(), "Please enter no more than 511 characters.");
}

} // namespace
} // namespace kv
