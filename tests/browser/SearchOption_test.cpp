/*
 * Drives the search options dialog the way a user would, through controls found by object name,
 * and checks what it shows, what it refuses and what it writes. Each test gets a fresh in-memory
 * settings store and a fixed time zone, so stored criteria and dates read the same on any machine.
 * A scripted UI collects the dialog's messages. PressOk clicks OK and reads back the dialog's
 * result, and ClickBox toggles a check box by its indicator. OnInitDialog must run before loaded
 * values are checked, since it fills the controls from the SEARCH settings.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <ctime>

#include "browser/qt/SearchOption.h"
#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// The only message the dialog gives when OK is pressed with no criterion that counts as a search.
constexpr const char* kNothing = "Please input some search options.";

// Builds a profile record with only an id and a name; in the fixture's list the first record is
// the root, which the dialog leaves out of its combo box.
ProfileRecord Profile(int32_t id, const char* name)
{
    ProfileRecord p;
    p.id = id;
    p.name = name;
    return p;
}

class SearchOptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixing the zone makes the stored seconds of a local midnight a known number: Berlin is
        // two hours ahead of UTC in summer, so its midnight is 7200 seconds before the same day's
        // UTC midnight.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        // Settings live in memory for the test and are dropped in TearDown, so no test sees
        // another's criteria.
        SetProcessSettings(MakeMemorySettingsStore());
        // Record 0 is the root and is not offered, so the combo box lists ids 7 and 9 at indexes 0
        // and 1.
        dlg.m_profiles = {Profile(1, "Profiles"), Profile(7, "Big only"), Profile(9, "Small")};
    }
    void TearDown() override { SetProcessSettings(nullptr); }

    template <class T>
    T* Child(const char* id)
    {
        // EXPECT rather than ASSERT, so a missing control is reported with its id and the test
        // goes on.
        T* w = dlg.findChild<T*>(QString::fromLatin1(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    // A click on a check box's box, where it is whatever the width of its
    // text in the font of the machine.
    void ClickBox(const char* id)
    {
        QCheckBox* box = Child<QCheckBox>(id);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, square.center());
    }
    // OK as the user presses it; true when the dialog accepted.
    bool PressOk()
    {
        // Cleared first, so an accept left over from an earlier press cannot pass for this one.
        dlg.setResult(0);
        QTest::mouseClick(Child<QPushButton>("1"), Qt::LeftButton);
        return dlg.result() == QDialog::Accepted;
    }

    QApplication& app = kvtest::TestApp();  // before any widget
    // Declared before the dialog, so it is already the registered UI when the dialog is built and
    // collects every message the dialog shows.
    kvtest::ScriptedUi ui;
    CSearchOption dlg;
};

TEST_F(SearchOptionTest, ControlsCarryTheirIds)
{
    // All four text fields cap input at 256 characters.
    for (const char* id : {"1138", "1139", "1134", "1135"})
        EXPECT_EQ(Child<QLineEdit>(id)->maxLength(), 256);
    for (const char* id : {"1136", "1010", "1011", "1015"})
        Child<QComboBox>(id);
    for (const char* id : {"1065", "1067", "1066", "1068", "1007"})
        Child<QCheckBox>(id);
    for (const char* id : {"1137", "1012", "1013", "1014"})
        Child<QDateEdit>(id);
    for (const char* id : {"1", "2", "9"})
        Child<QPushButton>(id);
    Child<QLabel>("1185");
    EXPECT_EQ(dlg.objectName(), "359");
    EXPECT_EQ(dlg.windowTitle(), "Search pictures");
}

TEST_F(SearchOptionTest, OpensWithTheLastCriteria)
{
    auto& s = theSettings();
    s.WriteString("SEARCH", "NAME", "cat;dog");
    s.WriteString("SEARCH", "NOTE", "n");
    s.WriteInt("SEARCH", "PROFILE", 1);
    s.WriteInt("SEARCH", "RATINGMETHOD", 7);
    s.WriteInt("SEARCH", "STARTRATING", 2);
    s.WriteInt("SEARCH", "ENDRATING", 4);
    // The local midnight of the day the date picker is expected to show below.
    s.WriteInt("SEARCH", "CREATEAFTER", 1714514400);  // 2024-05-01, local midnight
    s.WriteInt("SEARCH", "ONLYCHECKED", 1);
    // Reads the SEARCH values written above into the controls.
    dlg.OnInitDialog();

    EXPECT_EQ(Child<QLineEdit>("1138")->text(), "cat;dog");
    EXPECT_EQ(Child<QLineEdit>("1135")->text(), "n");
    auto* profiles = Child<QComboBox>("1136");
    // PROFILE holds the combo box index, not the profile id: 1 selects the second offered profile.
    ASSERT_EQ(profiles->count(), 2);  // the root profile is not offered
    EXPECT_EQ(profiles->itemText(0), "Big only");
    EXPECT_EQ(profiles->currentIndex(), 1);
    EXPECT_EQ(Child<QComboBox>("1010")->currentIndex(), 7);
    EXPECT_EQ(Child<QComboBox>("1011")->currentIndex(), 2);
    EXPECT_EQ(Child<QComboBox>("1015")->currentIndex(), 4);
    // Rating method 7 shows both rating lists.
    EXPECT_FALSE(Child<QComboBox>("1011")->isHidden());
    EXPECT_FALSE(Child<QComboBox>("1015")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>("1065")->isChecked());
    EXPECT_TRUE(Child<QDateEdit>("1137")->isEnabled());
    EXPECT_EQ(Child<QDateEdit>("1137")->date(), QDate(2024, 5, 1));
    EXPECT_FALSE(Child<QCheckBox>("1067")->isChecked());
    EXPECT_FALSE(Child<QDateEdit>("1012")->isEnabled());
    // A date whose box is unchecked still shows today, with its picker disabled.
    EXPECT_EQ(Child<QDateEdit>("1012")->date(), QDate::currentDate());
    EXPECT_TRUE(Child<QCheckBox>("1007")->isChecked());

    // The rating lists follow the method; the date pickers their boxes.
    Child<QComboBox>("1010")->setCurrentIndex(3);
    // Method 3 keeps the first rating list but hides the second list and its label; method 0 hides
    // both lists.
    EXPECT_FALSE(Child<QComboBox>("1011")->isHidden());
    EXPECT_TRUE(Child<QComboBox>("1015")->isHidden());
    EXPECT_TRUE(Child<QLabel>("1185")->isHidden());
    Child<QComboBox>("1010")->setCurrentIndex(0);
    EXPECT_TRUE(Child<QComboBox>("1011")->isHidden());
    ClickBox("1067");
    EXPECT_TRUE(Child<QDateEdit>("1012")->isEnabled());
}

TEST_F(SearchOptionTest, RefusesAnEmptySearchButTakesOnlyChecked)
{
    dlg.OnInitDialog();
    // With nothing entered, the dialog stays open and shows its one message.
    EXPECT_FALSE(PressOk());
    EXPECT_EQ(ui.messages, std::vector<std::string>{kNothing});

    Child<QComboBox>("1010")->setCurrentIndex(1);  // a rating method alone is no search
    EXPECT_FALSE(PressOk());
    EXPECT_EQ(ui.messages.size(), 2u);
    // A refused OK writes nothing to the settings.
    EXPECT_FALSE(theSettings().HasValue("SEARCH", "RATINGMETHOD"));

    Child<QCheckBox>("1007")->setChecked(true);
    // The only-checked box alone counts as a search, and once it is accepted the rating method is
    // saved along with it.
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(theSettings().GetInt("SEARCH", "ONLYCHECKED", 0), 1);
    EXPECT_EQ(theSettings().GetInt("SEARCH", "RATINGMETHOD", 0), 1);
    EXPECT_EQ(dlg.m_criteria.profileId, 7);  // the first profile offered is selected
}

TEST_F(SearchOptionTest, WithoutProfilesToOfferAnEmptySearchIsStillRefused)
{
    // Keeps only the first record, which the dialog never offers, so the profile combo box ends up
    // empty.
    dlg.m_profiles.resize(1);  // only the root of the profiles tree
    dlg.OnInitDialog();
    EXPECT_EQ(Child<QComboBox>("1136")->count(), 0);
    EXPECT_FALSE(PressOk());
    EXPECT_EQ(ui.messages, std::vector<std::string>{kNothing});
    Child<QLineEdit>("1139")->setText("x");
    EXPECT_TRUE(PressOk());
    // With no profile to offer, the criteria carry -1 as the profile id.
    EXPECT_EQ(dlg.m_criteria.profileId, -1);
}

TEST_F(SearchOptionTest, SavesDatesAsLocalMidnightAndTheChosenProfile)
{
    dlg.OnInitDialog();
    // Clicking the box puts its date into use; the other date box stays unchecked and is saved as
    // 0.
    ClickBox("1066");
    Child<QDateEdit>("1013")->setDate(QDate(2024, 5, 1));
    Child<QComboBox>("1136")->setCurrentIndex(1);
    ASSERT_TRUE(PressOk());
    // The same local-midnight seconds as in the opening test, because the picked day and the zone
    // are the same.
    EXPECT_EQ(theSettings().GetInt("SEARCH", "DOWNAFTER", -1), 1714514400);
    EXPECT_EQ(theSettings().GetInt("SEARCH", "CREATEAFTER", -1), 0);
    // The combo index is stored, while the criteria carry the id at that index, 9.
    EXPECT_EQ(theSettings().GetInt("SEARCH", "PROFILE", -1), 1);
    EXPECT_TRUE(dlg.m_criteria.downAfterOn);
    EXPECT_EQ(dlg.m_criteria.profileId, 9);
}

TEST_F(SearchOptionTest, BadPatternIsNamedAndTheDialogStaysOpen)
{
    dlg.OnInitDialog();
    // Patterns are split at semicolons and each piece is checked on its own: ok passes and the
    // unclosed group fails.
    Child<QLineEdit>("1134")->setText("ok;(unclosed%1");
    EXPECT_FALSE(PressOk());
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message quotes only the bad piece, not the whole field.
    EXPECT_NE(ui.messages[0].find("\"(unclosed%1\" is not a valid regular expression"), std::string::npos)
        << ui.messages[0];
    // No URL value is written while the dialog stays open.
    EXPECT_FALSE(theSettings().HasValue("SEARCH", "URL"));

    // Escaped parentheses make a valid pattern, which is stored exactly as typed.
    Child<QLineEdit>("1134")->setText("ok;\\(closed\\)");
    EXPECT_TRUE(PressOk());
    EXPECT_EQ(theSettings().GetString("SEARCH", "URL"), "ok;\\(closed\\)");
}

TEST_F(SearchOptionTest, RunsModallyAndCancels)
{
    // A zero-delay timer fires only once DoModal's event loop is running, so the click reaches the
    // shown dialog; Cancel ends the loop with IDCANCEL.
    QTimer::singleShot(0, &dlg, [this] { QTest::mouseClick(Child<QPushButton>("2"), Qt::LeftButton); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    QTimer::singleShot(0, &dlg, [this] {
        Child<QLineEdit>("1138")->setText("cat");
        QTest::mouseClick(Child<QPushButton>("1"), Qt::LeftButton);
    });
    // The same dialog can run modally a second time; OK with a name entered ends it with IDOK and
    // leaves that name in the criteria.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_criteria.name, "cat");
}

} // namespace
} // namespace kv
