/*
 * Checks that the search results view lists only the pictures left by the last search, not a
 * task's pictures, and that it keeps its layout under its own settings keys. SetUp builds a
 * database of ten pictures in a temporary folder. RunPictureSearch fills the shared search list,
 * and the view reads that list when it shows a task. TearDown clears the shared list, so one
 * test's results do not leak into the next.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "browser/PictureSearch.h"
#include "browser/qt/SearchView.h"
#include "browser/qt/XHeaderCtrl.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

class SearchViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProcessSettings(MakeMemorySettingsStore());
        theProjectReadOnly = false;
        theOptions.saveThumb = 0;
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        for (int i = 0; i < 10; ++i) {
            NewPicture p;
            // Task ids alternate between 1 and 2, five pictures each.
            p.taskId = 1 + i % 2;
            p.localName = "p" + std::to_string(i) + ".jpg";
            p.localFolder = dir.path().string() + "/";
            // Every third picture (0, 3, 6 and 9) gets a source name starting with cat, so a
            // search on that name finds four.
            p.sourceName = i % 3 == 0 ? "cat" + std::to_string(i) + ".jpg" : "dog.jpg";
            p.mediaType = 5;
            p.SetUniqueString("UQ" + std::to_string(i) + "xxxxxxxxxxxxxxxxxxxx");
            ASSERT_TRUE(db.AddPicture(p, nullptr).has_value());
        }
    }
    void TearDown() override
    {
        theSearchPictureList.Clear();
        SetProcessSettings(nullptr);
    }
    // The condition never holds, so this pumps events for the whole bound of 50.
    void Pump() { PumpUntil([] { return false; }, 50); }

    QApplication& app = kvtest::TestApp();
    kvtest::TempDir dir{"kv-searchview"};
    CPictureDatabase db;
};

TEST_F(SearchViewTest, ShowsOnlyTheFoundPicturesWithItsOwnKeys)
{
    theSettings().WriteInt("DEFAULT", "S_DETAIL", 1);
    theSettings().WriteInt("COLUMN", "S_NAME", 321);
    SearchCriteria criteria;
    // Upper case still finds the four lower-case names, so the name match ignores case.
    criteria.name = "CAT";
    ASSERT_TRUE(RunPictureSearch(db.GetPictureList(), criteria, nullptr, theSearchPictureList, nullptr));
    ASSERT_EQ(theSearchPictureList.Size(), 4u);  // pictures 0, 3, 6 and 9

    CSearchView view;
    view.SetDatabase(&db);
    view.resize(800, 600);
    view.OnInitialUpdate();
    Pump();
    EXPECT_EQ(view.List()->GetPopupMenuId(), 358);
    EXPECT_TRUE(view.Detail());
    // The stored S_NAME width of 321 sets the width of the second column.
    EXPECT_EQ(view.List()->GetHeaderCtrl()->GetItemRect(1).width(), 321);

    SendMessage(WidgetHandle(&view), WM_SHOW_TASK, 1, 0);
    // Asked for task 1, the view still shows the search list and keeps no task of its own.
    EXPECT_EQ(view.TaskId(), 0);
    EXPECT_EQ(view.PictureCount(), 4);
    EXPECT_EQ(view.List()->GetRowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(view.List()->GetCellText(row, 1).left(3), "cat") << row;

    // The Pictures view's keys are left alone.
    view.OnClose();
    EXPECT_TRUE(theSettings().HasValue("DEFAULT", "S_SORTCOLUMN"));
    EXPECT_FALSE(theSettings().HasValue("DEFAULT", "SORTCOLUMN"));
}

TEST_F(SearchViewTest, EmptyAfterACancelledSearch)
{
    class CancelAtOnce : public ISearchProgress {
    public:
        void SetTotal(int64_t) override {}
        void Step(int) override {}
        bool Cancelled() override { return true; }
    } cancel;
    SearchCriteria criteria;
    criteria.name = "cat";
    ASSERT_TRUE(RunPictureSearch(db.GetPictureList(), criteria, nullptr, theSearchPictureList, nullptr));
    // The cancelled run returns false and leaves the shared list empty rather than holding the
    // four pictures of the first run.
    ASSERT_FALSE(RunPictureSearch(db.GetPictureList(), criteria, nullptr, theSearchPictureList, &cancel));

    CSearchView view;
    view.SetDatabase(&db);
    view.OnInitialUpdate();
    Pump();
    view.ShowTask(1, 0);
    EXPECT_EQ(view.PictureCount(), 0);
    EXPECT_EQ(view.List()->GetRowCount(), 0);
}

} // namespace
} // namespace kv
