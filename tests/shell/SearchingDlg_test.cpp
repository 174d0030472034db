/*
 * Checks the searching dialog: SearchWithProgress runs a name search over a picture list behind it
 * and fills the result list, while the dialog counts matches and misses and closes itself once its
 * steps reach the total; Cancel empties the results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "browser/qt/XProgress.h"
#include "core/PictureList.h"
#include "shell/qt/SearchingDlg.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

class SearchingDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PictureRecord> records;
        // Every third record is a cat and every fiftieth is deleted; ids 150 and 300 are both,
        // leaving 98 of the 100 cats.
        for (int i = 1; i <= 300; ++i) {
            PictureRecord r;
            r.pictureId = i;
            r.sourceName = i % 3 == 0 ? "cat.jpg" : "dog.jpg";
            r.state = i % 50 == 0 ? PICSTATE_DELETED : PICSTATE_NORMAL;
            records.push_back(r);
        }
        project.Assign(std::move(records));
    }

    QApplication& app = kvtest::TestApp();
    CPictureList project;
    CPictureList results;
};

TEST_F(SearchingDlgTest, CountsAddUpToAllRecords)
{
    SearchCriteria criteria;
    // Upper case against "cat.jpg": the match ignores case.
    criteria.name = "CAT";
    CSearchingDlg* seen = nullptr;
    EXPECT_TRUE(SearchWithProgress(nullptr, project, criteria, nullptr, results, [&](CSearchingDlg& d) {
        seen = &d;
        EXPECT_EQ(d.objectName(), "360");
        EXPECT_EQ(d.windowTitle(), "Searching pictures...");
        EXPECT_EQ(d.findChild<QLabel*>("1131")->text(), "0");
    }));
    ASSERT_NE(seen, nullptr);
    // 100 cats, two of them deleted.
    EXPECT_EQ(results.Size(), 98u);
}

TEST_F(SearchingDlgTest, DialogShowsTheCountsAndEndsItselfAtTheTotal)
{
    CSearchingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.show();
    dlg.SetTotal(4);
    EXPECT_EQ(dlg.findChild<QLabel*>("1131")->text(), "4");
    dlg.Step(0);
    dlg.Step(1);
    dlg.Step(1);
    EXPECT_EQ(dlg.findChild<QLabel*>("1133")->text(), "1");  // "March:"
    EXPECT_EQ(dlg.findChild<QLabel*>("1132")->text(), "2");  // "No march:"
    // Three steps of a total of four put the bar at 75.
    EXPECT_EQ(dlg.findChild<CXProgress*>("1130")->GetPos(), 75);
    EXPECT_TRUE(dlg.isVisible());
    // The fourth step reaches the total, and the dialog hides and accepts itself.
    dlg.Step(0);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SearchingDlgTest, CancelDiscardsTheResults)
{
    results.Add(PictureRecord{});  // an earlier search's result
    SearchCriteria criteria;
    criteria.name = "cat";
    EXPECT_FALSE(SearchWithProgress(nullptr, project, criteria, nullptr, results, [](CSearchingDlg& d) {
        auto* cancel = d.findChild<QPushButton*>("2");
        // The click is queued so it arrives once the dialog's loop runs.
        QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    }));
    // The earlier result goes too: the list is emptied, not left as before.
    EXPECT_EQ(results.Size(), 0u);
}

} // namespace
} // namespace kv
