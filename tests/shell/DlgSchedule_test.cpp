/*
 * Drives the schedule dialog through its widgets, found by control id, and checks the 24-byte
 * record it saves as kestsche.dat in the data folder. Open builds a fresh dialog on the folder and
 * calls Init, which reads any existing record. Record builds the expected bytes: the time text at
 * offset 0, then 32-bit interval, weekday, day and once fields at offsets 8, 12, 16 and 20. Tests
 * that need a starting file write it before calling Open.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>

#include "platform/fields/LeFields.h"
#include "shell/qt/DlgSchedule.h"
#include "tests/shell/DialogTestUi.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

using kvtest::Find;

class ScheduleDialog : public ::testing::Test {
protected:
    void Open()
    {
        dlg = std::make_unique<CDlgSchedule>();
        dlg->m_strDataFolder = folder;
        dlg->Init();
    }
    void Choose(int interval)
    {
        auto* list = Find<QComboBox>(*dlg, 1010);
        list->setCurrentIndex(interval);
        // setCurrentIndex does not emit activated, so the signal is raised by hand to run the
        // dialog's handler as a user's choice would.
        emit list->activated(interval);
    }
    std::string File() { return kvtest::ReadFileBytes(folder + "kestsche.dat"); }
    std::string Record(const char* time, int interval, int weekday, int day, int once)
    {
        uint8_t rec[24] = {};
        // The time text takes at most 8 bytes, and the rest stays zero from the initializer.
        std::memcpy(rec, time, std::strlen(time));
        PutI32(rec, 8, interval);
        PutI32(rec, 12, weekday);
        PutI32(rec, 16, day);
        PutI32(rec, 20, once);
        return std::string(reinterpret_cast<char*>(rec), 24);
    }
    // Enabled: time, weekday, day, spin, only once.
    std::vector<bool> Enabled()
    {
        return {Find(*dlg, 1011)->isEnabled(), Find(*dlg, 1012)->isEnabled(), Find(*dlg, 1015)->isEnabled(),
                Find(*dlg, 1016)->isEnabled(), Find(*dlg, 1065)->isEnabled()};
    }

    kvtest::DialogTestUi ui;
    kvtest::TempDir tmp{"kv-schedule"};
    // Data-folder paths are joined by plain concatenation, so the folder keeps its trailing slash.
    std::string folder = tmp.path().string() + "/";
    std::unique_ptr<CDlgSchedule> dlg;
};

TEST_F(ScheduleDialog, WithoutAFileStartsManuallyWithEverythingElseOff)
{
    Open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Project Scheduling"));
    EXPECT_EQ(Find<QComboBox>(*dlg, 1010)->currentText(), QStringLiteral("Manually"));
    EXPECT_EQ(Find<QComboBox>(*dlg, 1012)->currentText(), QStringLiteral("Sunday"));
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1015)->text(), QStringLiteral("1"));
    EXPECT_EQ(Find<QTimeEdit>(*dlg, 1011)->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false, false}));
    EXPECT_FALSE(Find(*dlg, 1017)->isVisibleTo(dlg.get()));
}

TEST_F(ScheduleDialog, EnablingFollowsTheInterval)
{
    Open();
    const std::vector<std::vector<bool>> expected = {
        {false, false, false, false, false}, {true, false, false, false, true}, {true, true, false, false, true},
        {true, false, true, true, true},     {true, false, false, false, true}};
    // Interval 0 is checked last, so returning to "Manually" must turn off everything the other
    // intervals enabled. Interval 2 adds the weekday control, and 3 adds the day box and spin.
    for (int i : {1, 2, 3, 4, 0}) {
        Choose(i);
        EXPECT_EQ(Enabled(), expected[i]) << "interval " << i;
    }
}

TEST_F(ScheduleDialog, DisabledValuesAreKeptAndWritten)
{
    Open();
    Choose(2);
    Find<QTimeEdit>(*dlg, 1011)->setTime(QTime(7, 45));
    Find<QComboBox>(*dlg, 1012)->setCurrentIndex(5);
    Find<QCheckBox>(*dlg, 1065)->setChecked(true);
    Choose(0);
    EXPECT_EQ(Find<QComboBox>(*dlg, 1012)->currentIndex(), 5);
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // Interval 0 is saved, yet the disabled controls keep their values: weekday 5, the default day
    // 1 and once set to 1.
    EXPECT_EQ(File(), Record("07:45", 0, 5, 1, 1));

    Open();  // and read back
    EXPECT_EQ(Find<QTimeEdit>(*dlg, 1011)->text(), QStringLiteral("07:45"));
    EXPECT_EQ(Find<QComboBox>(*dlg, 1012)->currentIndex(), 5);
    EXPECT_TRUE(Find<QCheckBox>(*dlg, 1065)->isChecked());
}

TEST_F(ScheduleDialog, DaySpinStaysWithinTheMonth)
{
    // A monthly record with day 30 lets the spin show its upper bound.
    kvtest::WriteFileBytes(folder + "kestsche.dat", Record("10:00", 3, 0, 30, 0));
    Open();
    auto* spin = Find(*dlg, 1016);
    auto buttons = spin->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();
    buttons[0]->click();
    // The first click moves 30 to 31, and the second stays at 31. The other button then steps back
    // to 30.
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1015)->text(), QStringLiteral("31"));
    buttons[1]->click();
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1015)->text(), QStringLiteral("30"));
}

TEST_F(ScheduleDialog, BadDaysKeepTheDialogOpenAndTheFileUnchanged)
{
    const std::string before = Record("10:00", 3, 0, 12, 0);
    struct Case {
        QString day;
        const char* message;
    };
    const Case cases[] = {{QStringLiteral("0"), "Please enter an integer between 1 and 31."},
                          {QStringLiteral("32"), "Please enter an integer between 1 and 31."},
                          {QString(), "Please enter an integer."}};
    for (const Case& c : cases) {
        // The file is rewritten before each reopening, so a matching read afterwards proves that a
        // rejected OK wrote nothing.
        kvtest::WriteFileBytes(folder + "kestsche.dat", before);
        Open();
        Find<QLineEdit>(*dlg, 1015)->setText(c.day);
        dlg->OnOK();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(ui.LastMessage(), c.message);
        EXPECT_EQ(File(), before);
    }
}

TEST_F(ScheduleDialog, DamagedDayIsBroughtIntoRangeSoOkStillWorks)
{
    // A weekday of 9 and a day of 0 are out of range; the expected saved record shows them pulled
    // to 6 and 1.
    kvtest::WriteFileBytes(folder + "kestsche.dat", Record("10:00", 0, 9, 0, 0));
    Open();
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1015)->text(), QStringLiteral("1"));
    dlg->OnOK();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(File(), Record("10:00", 0, 6, 1, 0));
}

TEST_F(ScheduleDialog, AFailedWriteIsReportedAndTheDialogStaysOpen)
{
    // Set before Open, so the dialog is built on a folder that was never created and its save must
    // fail.
    folder = tmp.file("gone") + "/";  // no such data folder
    Open();
    dlg->OnOK();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_NE(ui.LastMessage().find("Can't save the schedule"), std::string::npos);
}

TEST_F(ScheduleDialog, CancelWritesNothing)
{
    Open();
    Choose(1);
    dlg->reject();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // The fresh temp folder had no file, so an empty read shows that reject wrote nothing.
    EXPECT_EQ(File(), "");
}

} // namespace
} // namespace kv
