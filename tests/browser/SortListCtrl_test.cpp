/*
 * Drives the sortable list control through its header and its row methods. SetUp gives the list
 * three columns from a text of name and width pairs and shows it, so header sections have real
 * positions for ClickHeader to hit. Column reads one column's texts from top to bottom. Sorting
 * reorders whole rows, so their user data and selection move with them. Column widths are saved to
 * and loaded from the settings under the list's id.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTest>

#include "browser/qt/SortHeaderCtrl.h"
#include "browser/qt/SortListCtrl.h"
#include "platform/fields/LeFields.h"
#include "platform/settings/SettingsStore.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

class SortListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        // Each entry is a title and a width in pixels, and entries are separated by semicolons.
        list.SetColumns("URL,600;type,40;Error,125");
        list.resize(900, 300);
        list.show();
    }
    void TearDown() override { SetProcessSettings(nullptr); }

    void ClickHeader(int column)
    {
        CSortHeaderCtrl* header = list.GetHeaderCtrl();
        // The middle of the column's header section, in viewport coordinates.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < list.GetItemCount(); ++row)
            texts << list.GetItemText(row, column);
        return texts;
    }

    // The comma expression creates the application while this member is built, and declaration
    // order puts that before the list.
    bool app_ = (kvtest::TestApp(), true);  // before any widget
    CSortListCtrl list{1164};
};

TEST_F(SortListCtrlTest, ColumnsComeFromTheirTextAndStopAtAnEntryWithoutAComma)
{
    // The id given to the constructor becomes the object name, and it is also the settings key for
    // the saved widths.
    EXPECT_EQ(list.objectName(), "1164");
    ASSERT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString(), "type");
    EXPECT_EQ(list.GetHeaderCtrl()->sectionSize(0), 600);
    EXPECT_EQ(list.GetHeaderCtrl()->sectionSize(1), 40);
    EXPECT_EQ(list.GetHeaderCtrl()->sectionSize(2), 125);

    CSortListCtrl other(7);
    // Parsing stops at b, which has no width, so only a is made and the returned count is 1.
    EXPECT_EQ(other.SetColumns("a,10;b;c,5"), 1);
    EXPECT_EQ(other.GetColumnCount(), 1);
}

TEST_F(SortListCtrlTest, HeaderClicksSortNumbersDatesAndTextsAndRowsKeepTheirDataAndSelection)
{
    const std::vector<std::vector<std::string>> rows = {
        {"http://b/", "10", "31/12/2006"}, {"http://a/", "9", "01/01/2007"}, {"http://c/", "100", "15/03/2006"}};
    for (size_t i = 0; i < rows.size(); ++i)
        list.SetItemUserData(list.AddItem(rows[i]), static_cast<int64_t>(100 + i));
    // Selects the second row, the one holding 9 and user data 101.
    list.selectionModel()->select(list.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);

    ClickHeader(1);
    // Numbers compare by value, giving 9 before 10 before 100 rather than text order.
    EXPECT_EQ(Column(1), (QStringList{"9", "10", "100"}));
    EXPECT_EQ(list.SortColumn(), 1);
    EXPECT_TRUE(list.SortAscending());
    EXPECT_EQ(list.GetItemUserData(0), 101);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{0});  // the selection went with its row

    // A second click on the same column reverses the order, and the selected row moves to the
    // bottom.
    ClickHeader(1);
    EXPECT_FALSE(list.SortAscending());
    EXPECT_EQ(Column(1), (QStringList{"100", "10", "9"}));
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{2});
    EXPECT_EQ(list.GetHeaderCtrl()->SortColumn(), 1);
    EXPECT_FALSE(list.GetHeaderCtrl()->SortAscending());

    ClickHeader(2);  // another column starts ascending
    EXPECT_TRUE(list.SortAscending());
    // Dates are read as day/month/year, so the year decides first.
    EXPECT_EQ(Column(2), (QStringList{"15/03/2006", "31/12/2006", "01/01/2007"}));

    ClickHeader(0);
    EXPECT_EQ(Column(0), (QStringList{"http://a/", "http://b/", "http://c/"}));
    EXPECT_EQ(list.GetItemUserData(0), 101);
    EXPECT_EQ(list.GetItemUserData(3), 0);  // no such row
    EXPECT_FALSE(list.SetItemUserData(3, 1));
}

TEST_F(SortListCtrlTest, RowsAreAddedAndDeletedSingleInBulkAndWithRedrawOff)
{
    list.SetRedraw(false);
    for (int i = 0; i < 10; ++i)
        list.SetItemUserData(list.AddItem({std::to_string(i)}), i);
    EXPECT_EQ(list.GetItemCount(), 10);
    list.SetRedraw(true);
    EXPECT_EQ(list.model()->rowCount(), 10);
    EXPECT_EQ(list.GetItemText(3, 1), "");  // missing texts are empty

    EXPECT_TRUE(list.DeleteItem(0));
    // After the first delete only nine rows remain, so index 9 is past the end.
    EXPECT_FALSE(list.DeleteItem(9));
    // Rows 8 and 2, holding 9 and 3, are removed; the repeated 2 and the out-of-range indexes are
    // passed over.
    list.DeleteItems({8, 2, 2, 42, -1});
    EXPECT_EQ(Column(0), (QStringList{"1", "2", "4", "5", "6", "7", "8"}));
    list.DeleteAllItems();
    EXPECT_EQ(list.model()->rowCount(), 0);

    // Bytes that are not UTF-8 are shown as Windows-1252.
    list.AddItem({"caf\xe9"});
    EXPECT_EQ(list.GetItemText(0, 0), QString::fromUtf8("caf\xc3\xa9"));
}

TEST_F(SortListCtrlTest, ColumnWidthsRoundTripAndADamagedValueChangesNothing)
{
    list.GetHeaderCtrl()->resizeSection(0, 333);
    list.SaveColumnState();
    std::vector<uint8_t> stored;
    ASSERT_TRUE(theSettings().GetBinary("ListCtrls", "1164", stored));
    // A count of 3 plus three widths, four bytes each, makes 16 bytes.
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_EQ(GetU32(stored.data(), 0), 3u);
    EXPECT_EQ(GetU32(stored.data(), 4), 333u);

    CSortListCtrl again(1164);
    again.SetColumns("URL,600;type,40;Error,125");
    // A new control with the same id reads the saved widths back.
    again.LoadColumnState();
    EXPECT_EQ(again.GetHeaderCtrl()->sectionSize(0), 333);

    // Packs the words into four-byte fields with PutU32, then drops cut bytes off the end.
    auto state = [](std::vector<uint32_t> words, size_t cut = 0) {
        std::vector<uint8_t> bytes(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i)
            PutU32(bytes.data(), 4 * i, words[i]);
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"empty", {}},
        {"short count", {3, 0}},
        {"cut width", state({3, 50, 60, 70}, 1)},
        {"extra bytes", state({3, 50, 60, 70, 80})},
        {"five columns for three", state({5, 50, 60, 70, 80, 90})},
        {"huge count", state({0xFFFFFFFFu, 50, 60, 70})},
        {"negative width", state({3, 50, 0xFFFFFFF0u, 70})},
    };
    // Each damaged value must leave every column at the width that SetColumns gave it.
    for (const Case& c : damaged) {
        theSettings().WriteBinary("ListCtrls", "1164", c.bytes);
        CSortListCtrl fresh(1164);
        fresh.SetColumns("URL,600;type,40;Error,125");
        fresh.LoadColumnState();
        EXPECT_EQ(fresh.GetHeaderCtrl()->sectionSize(0), 600) << c.name;
        EXPECT_EQ(fresh.GetHeaderCtrl()->sectionSize(1), 40) << c.name;
    }
}

} // namespace
} // namespace kv
