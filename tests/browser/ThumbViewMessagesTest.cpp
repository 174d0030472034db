// The Pictures view's window messages: sorting and its persistence, the task
// switch (also while a worker posts pictures), go-to, next, previous and
// random, new pictures, the check notices and the selected picture's removal.
#include "tests/browser/ThumbViewTestFixture.h"

#include "engine/PictureAnnouncer.h"
#include "platform/messages/MessageClock.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "browser/qt/XHeaderCtrl.h"
#include "core/PictureList.h"
#include "platform/random/CrtRandom.h"
#include "res/CommandIds.h"

namespace kvtest {
namespace {

using kv::CThumbView;

class ThumbViewMessages : public ThumbViewFixture {
protected:
    void SortBy(kv::UINT command)
    {
        const int before = view->SortKind();
        (void)before;
        Send(kv::WM_COMMAND, command, 0);
        Serve(30);
    }
    std::vector<int32_t> PageIds() const
    {
        std::vector<int32_t> ids;
        for (int row = 0; row < view->List()->GetRowCount(); ++row)
            ids.push_back(RowId(row));
        return ids;
    }
    NewPicture Incoming(int32_t task, int number)
    {
        NewPicture p;
        p.taskId = task;
        p.localName = "new" + std::to_string(number) + ".jpg";
        p.localFolder = dir.path().string() + "/pics/";
        p.sourceName = "new" + std::to_string(number) + ".jpg";
        p.mediaType = 5;
        char unique[24];
        std::snprintf(unique, sizeof unique, "NW%018dxx", number);
        p.SetUniqueString(unique);
        return p;
    }
    // Stores a new picture as a run's worker does and waits until the view
    // has taken it; 0 when the picture was not stored.
    kv::LRESULT Arrive(NewPicture p)
    {
        if (!Announce(p))
            return 0;
        Send(kv::WM_PICTURE_DOWNLOADED, 0, 0);
        return WaitUntil([this] { return run->Pending() == 0; }) ? 1 : 0;
    }
    // Stores it only: the announcer posts the view its notice.
    bool Announce(NewPicture& p)
    {
        if (!run || run->Target() != ViewHwnd())
            run = std::make_unique<PictureAnnouncer>(ViewHwnd(), &db);
        view->SetPictureSource([this] { return run->TakeStored(); });
        return run->Announce(p, nullptr) == PictureStoreResult::Stored;
    }
    std::unique_ptr<PictureAnnouncer> run;
};

TEST_F(ThumbViewMessages, SortCommandsToggleArriveByPostAndAreStoredOnClose)
{
    const std::vector<int32_t> ids = AddPictures(5);  // sizes and widths grow with the id
    MakeView();
    EXPECT_EQ(view->SortKind(), 5);  // the saved default: download time ascending

    Send(kv::WM_COMMAND, ID_SORT_BY_SIZE, 0);
    EXPECT_EQ(view->SortKind(), 5);  // changes only when the posted notice arrives
    ASSERT_TRUE(WaitUntil([&] { return view->SortKind() == 2; }));
    EXPECT_EQ(PageIds(), ids);
    bool ascending = false;
    EXPECT_EQ(view->List()->GetHeaderCtrl()->GetSortState(ascending), 2);
    EXPECT_TRUE(ascending);

    SortBy(ID_SORT_BY_SIZE);  // the same again: descending
    EXPECT_EQ(PageIds(), std::vector<int32_t>(ids.rbegin(), ids.rend()));
    EXPECT_FALSE(view->Ascending());

    SortBy(ID_SORT_BY_WIDTH);  // a new kind starts ascending; the header shows no arrow
    EXPECT_EQ(view->SortKind(), 8);
    EXPECT_EQ(PageIds(), ids);
    EXPECT_EQ(view->List()->GetHeaderCtrl()->GetSortState(ascending), -1);
    EXPECT_EQ(kv::UpdateCommandUI(*view, ID_SORT_BY_WIDTH).Check(), 1);
    EXPECT_EQ(kv::UpdateCommandUI(*view, ID_SORT_BY_SIZE).Check(), 0);

    SortBy(ID_SORT_BY_WIDTH);
    Send(kv::WM_CLOSE);
    EXPECT_EQ(kv::theSettings().GetInt("DEFAULT", "SORTCOLUMN", -1), 8);
    EXPECT_EQ(kv::theSettings().GetInt("DEFAULT", "SORTTYPE", -1), 1);

    view.reset();
    kv::theSettings().WriteInt("DEFAULT", "SORTCOLUMN", 5);
    kv::theSettings().WriteInt("DEFAULT", "SORTTYPE", 1);
    MakeView();
    SortBy(ID_SORT_BY_DOWNLOAD_TIME);  // the kind shown: the other way round
    EXPECT_FALSE(view->Ascending());
    view.reset();  // closing with the view's destruction stores too
    EXPECT_EQ(kv::theSettings().GetInt("DEFAULT", "SORTCOLUMN", -1), 5);
    EXPECT_EQ(kv::theSettings().GetInt("DEFAULT", "SORTTYPE", -1), 0);

    MakeView();  // the stored sort comes back
    EXPECT_EQ(view->SortKind(), 5);
    EXPECT_EQ(PageIds(), std::vector<int32_t>(ids.rbegin(), ids.rend()));
}

TEST_F(ThumbViewMessages, SortingKeepsTheSelectedPictureSelectedOnItsNewPage)
{
    const std::vector<int32_t> ids = AddPictures(60);
    MakeView();
    view->List()->SelectRow(0, true);
    SortBy(ID_SORT_BY_SIZE);
    SortBy(ID_SORT_BY_SIZE);  // descending: the smallest is last
    EXPECT_EQ(view->CurrentPage(), 3);
    ASSERT_GE(Selected(), 0);
    EXPECT_EQ(RowId(Selected()), ids[0]);
    EXPECT_EQ(Text(CThumbView::IDC_PAGE_EDIT), "3");
}

TEST_F(ThumbViewMessages, ShowTaskSwitchesOnlyWhenNewOrForced)
{
    AddPictures(10, 1);
    AddPictures(5, 2);
    MakeView();
    EXPECT_EQ(view->PictureCount(), 15);
    main.log.clear();
    EXPECT_EQ(Send(kv::WM_SHOW_TASK, 0, 2), 1);
    EXPECT_EQ(view->TaskId(), 2);
    EXPECT_EQ(view->PictureCount(), 5);
    EXPECT_EQ(view->List()->GetRowCount(), 5);
    EXPECT_EQ(Selected(), 0);
    ASSERT_GE(main.Count(kv::WM_PICTURE_SELECTED), 1);
    EXPECT_EQ(main.log.front().message, kv::WM_PICTURE_SELECTED);
    EXPECT_EQ(main.log.front().lParam, 0);  // the preview empties first

    const uint64_t generation = view->Loader().Generation();
    main.log.clear();
    EXPECT_EQ(Send(kv::WM_SHOW_TASK, 0, 2), 1);
    EXPECT_EQ(main.Count(kv::WM_PICTURE_SELECTED), 0);
    EXPECT_EQ(view->Loader().Generation(), generation);
    EXPECT_EQ(Send(kv::WM_SHOW_TASK, 1, 2), 1);
    EXPECT_GT(view->Loader().Generation(), generation);
    EXPECT_EQ(Send(kv::WM_SHOW_TASK, 0, 0), 1);
    EXPECT_EQ(view->PictureCount(), 15);
}

TEST_F(ThumbViewMessages, TaskSwitchesDuringARunLoseNoPictureAndNeverWait)
{
    AddPictures(30, 1);
    AddPictures(30, 2);
    MakeView();
    PictureAnnouncer announcer(ViewHwnd(), &db);
    view->SetPictureSource([&] { return announcer.TakeStored(); });

    constexpr int kPictures = 400;
    std::atomic<bool> done{false};
    std::atomic<int> posted{0};
    std::atomic<int> switches{0};
    std::thread worker([&] {
        for (int i = 0; i < kPictures; ++i) {
            NewPicture p = Incoming(1 + i % 2, i);
            if (announcer.Announce(p, nullptr) == PictureStoreResult::Stored)
                ++posted;
            if (i % 20 == 19) {
                // Let a task switch or two happen between bursts (never
                // waiting long: the worker must not depend on the view).
                const int seen = switches;
                for (int w = 0; w < 200 && switches == seen; ++w)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        done = true;
    });
    while (!done || announcer.Pending() > 0) {
        Send(kv::WM_SHOW_TASK, 1, switches % 3);  // all, task 1, task 2 in turn
        ++switches;
        Serve(2);
        if (switches > 5000)
            break;
    }
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return db.GetCount() == 60 + kPictures; }));
    EXPECT_EQ(posted.load(), kPictures);
    EXPECT_EQ(announcer.Pending(), 0u);
    EXPECT_GT(switches.load(), 10);
    // The counts match the list afterwards, whatever was shown when.
    Send(kv::WM_SHOW_TASK, 1, 2);
    EXPECT_EQ(view->PictureCount(), 30 + kPictures / 2);
}

TEST_F(ThumbViewMessages, NextAndPreviousWithAndWithoutRepeat)
{
    theOptions.picPerPage = 10;
    AddPictures(25);  // pages of 10, 10, 5
    MakeView();
    auto at = [&](int page, int row) {
        view->ShowPage(CThumbView::PAGE_FIRST);
        while (view->CurrentPage() < page)
            view->ShowPage(CThumbView::PAGE_NEXT);
        view->List()->SelectRow(row, true);
    };
    struct Case {
        const char* what;
        kv::UINT message;
        int slideShow;
        int repeat;
        int page;
        int row;
        kv::LRESULT result;
        int newPage;
        int newRow;
    };
    const Case cases[] = {
        {"slide show wraps to page 1", kv::WM_SHOW_NEXT_PICTURE, 1, 1, 3, 4, 1, 1, 0},
        {"slide show stops without repeat", kv::WM_SHOW_NEXT_PICTURE, 1, 0, 3, 4, 0, 3, 4},
        {"the user's next stops at the end", kv::WM_SHOW_NEXT_PICTURE, 0, 1, 3, 4, 0, 3, 4},
        {"end of an earlier page: next page", kv::WM_SHOW_NEXT_PICTURE, 0, 0, 1, 9, 1, 2, 0},
        {"within a page", kv::WM_SHOW_NEXT_PICTURE, 0, 0, 2, 3, 1, 2, 4},
        {"previous wraps to the last page", kv::WM_SHOW_PREV_PICTURE, 1, 1, 1, 0, 1, 3, 4},
        {"previous stops on page 1", kv::WM_SHOW_PREV_PICTURE, 1, 0, 1, 0, 0, 1, 0},
        {"the user's previous stops on page 1", kv::WM_SHOW_PREV_PICTURE, 0, 1, 1, 0, 0, 1, 0},
        {"start of page 3: last of page 2", kv::WM_SHOW_PREV_PICTURE, 0, 0, 3, 0, 1, 2, 9},
        {"previous within a page", kv::WM_SHOW_PREV_PICTURE, 0, 0, 2, 5, 1, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        theOptions.slideRepeat = static_cast<uint32_t>(c.repeat);
        at(c.page, c.row);
        EXPECT_EQ(Send(c.message, 0, c.slideShow), c.result);
        EXPECT_EQ(view->CurrentPage(), c.newPage);
        EXPECT_EQ(Selected(), c.newRow);
    }
}

TEST_F(ThumbViewMessages, SinglePageWrapsWithoutReloading)
{
    AddPictures(5);
    MakeView();
    theOptions.slideRepeat = 1;
    view->List()->SelectRow(4, true);
    const uint64_t generation = view->Loader().Generation();
    EXPECT_EQ(Send(kv::WM_SHOW_NEXT_PICTURE, 0, 1), 1);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Send(kv::WM_SHOW_PREV_PICTURE, 0, 1), 1);
    EXPECT_EQ(Selected(), 4);
    EXPECT_EQ(view->Loader().Generation(), generation);
    theOptions.slideRepeat = 0;
    EXPECT_EQ(Send(kv::WM_SHOW_NEXT_PICTURE, 0, 1), 0);
    EXPECT_EQ(Selected(), 4);
}

TEST_F(ThumbViewMessages, RandomDrawsEveryShownPictureAndNeverADeletedOne)
{
    theOptions.picPerPage = 4;
    const std::vector<int32_t> ids = AddPictures(10);
    ASSERT_EQ(db.SetState(1, ids[0], PICSTATE_DELETED), 1);
    ASSERT_EQ(db.SetState(1, ids[6], PICSTATE_DELETED), 1);
    MakeView();
    ASSERT_EQ(view->PictureCount(), 8);
    kv::CrtSrand(12345);
    std::set<int32_t> drawn;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(Send(kv::WM_SHOW_RANDOM_PICTURE, 0, 1), 1);
        ASSERT_GE(Selected(), 0);
        drawn.insert(view->CurrentPictureId());
        EXPECT_EQ(RowId(Selected()), view->CurrentPictureId());
    }
    EXPECT_EQ(drawn.size(), 8u);
    EXPECT_EQ(drawn.count(ids[0]), 0u);
    EXPECT_EQ(drawn.count(ids[6]), 0u);
    EXPECT_EQ(drawn.count(ids[1]), 1u);
    EXPECT_EQ(drawn.count(ids[9]), 1u);

    Send(kv::WM_SHOW_TASK, 0, 7);  // a task without pictures
    EXPECT_EQ(Send(kv::WM_SHOW_RANDOM_PICTURE, 0, 1), 0);
}

TEST_F(ThumbViewMessages, GotoShowsThePictureOrPageOneWithoutSelection)
{
    const std::vector<int32_t> ids = AddPictures(60);
    MakeView();
    EXPECT_EQ(Send(kv::WM_GOTO_PICTURE, 0, ids[50]), 1);
    EXPECT_EQ(view->CurrentPage(), 3);
    EXPECT_EQ(RowId(Selected()), ids[50]);
    EXPECT_EQ(Text(CThumbView::IDC_PAGE_EDIT), "3");
    EXPECT_EQ(Send(kv::WM_GOTO_PICTURE, 0, 99999), 1);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Send(kv::WM_GOTO_PICTURE, 0, static_cast<kv::LPARAM>(-1)), 0);
}

TEST_F(ThumbViewMessages, SyncReloadsAfterChangesAndFallsBackToPageOne)
{
    const std::vector<int32_t> ids = AddPictures(60);
    MakeView();
    Send(kv::WM_GOTO_PICTURE, 0, ids[30]);
    ASSERT_EQ(view->CurrentPictureId(), ids[30]);
    // Changed elsewhere: the page is reloaded and the picture selected again.
    ASSERT_EQ(db.SetNotes(1, ids[30], "changed"), 1);
    thePictureListsChanged = true;
    EXPECT_EQ(Send(kv::WM_SYNC_CURRENT_PICTURE), 1);
    EXPECT_FALSE(thePictureListsChanged.load());
    EXPECT_EQ(RowId(Selected()), ids[30]);
    EXPECT_EQ(view->List()->GetCellText(Selected(), 6), "changed");
    // The current picture went: page 1, row 0.
    ASSERT_EQ(db.SetState(1, ids[30], PICSTATE_DELETED), 1);
    thePictureListsChanged = true;
    main.log.clear();
    EXPECT_EQ(Send(kv::WM_SYNC_CURRENT_PICTURE), 0);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(main.log.front().lParam, 0);
    EXPECT_EQ(view->PictureCount(), 59);
}

TEST_F(ThumbViewMessages, NewPicturesWithAutoSelectOnAndOff)
{
    AddPictures(25);
    MakeView();
    theOptions.autoSelect = 1;
    // From page 1 the view first goes to the last page, then adds and selects.
    EXPECT_EQ(Arrive(Incoming(1, 1)), 1);
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_EQ(view->List()->GetRowCount(), 2);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(view->PictureCount(), 26);
    EXPECT_EQ(Text(CThumbView::IDC_PICTURE_COUNT), "26");
    // Fill page 2 to 48, then the 49th opens page 3 alone.
    for (int i = 2; i <= 23; ++i)
        Arrive(Incoming(1, i));
    ASSERT_EQ(view->List()->GetRowCount(), 24);
    EXPECT_EQ(Arrive(Incoming(1, 24)), 1);
    EXPECT_EQ(view->CurrentPage(), 3);
    EXPECT_EQ(view->PageCount(), 3);
    EXPECT_EQ(view->List()->GetRowCount(), 1);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(view->List()->GetRecord(0)->localName, "new24.jpg");
    EXPECT_EQ(Text(CThumbView::IDC_PAGE_EDIT), "3");

    // AUTOSEL off on a full page: only counted.
    theOptions.autoSelect = 0;
    view->ShowPage(CThumbView::PAGE_FIRST);
    EXPECT_EQ(Arrive(Incoming(1, 25)), 1);
    EXPECT_EQ(view->CurrentPage(), 1);
    EXPECT_EQ(view->List()->GetRowCount(), 24);
    EXPECT_EQ(view->PictureCount(), 50);
    EXPECT_EQ(view->PageCount(), 3);

    // A picture of another task than the one shown: stored, nothing shown.
    Send(kv::WM_SHOW_TASK, 0, 1);
    const int before = view->PictureCount();
    const int32_t count = db.GetCount();
    theOptions.autoSelect = 1;
    EXPECT_EQ(Arrive(Incoming(2, 26)), 1);
    EXPECT_EQ(db.GetCount(), count + 1);
    EXPECT_EQ(view->PictureCount(), before);
    EXPECT_EQ(view->CurrentPage(), 1);

    // A read-only project stores nothing: the view changes nothing.
    theProjectReadOnly = true;
    EXPECT_EQ(Arrive(Incoming(1, 27)), 0);
    EXPECT_EQ(db.GetCount(), count + 1);
}

// A page button pressed while a run's stored pictures wait to be shown: the
// page is counted afresh, and the whole page bar says so, never a current
// page beyond the page count it shows (as "Page 3 / 2" with Next and Last
// greyed would).
TEST_F(ThumbViewMessages, PageButtonsDuringARunWriteTheCountsTheyCounted)
{
    AddPictures(30);
    MakeView();
    theOptions.autoSelect = 1;
    ASSERT_EQ(Text(CThumbView::IDC_PAGE_COUNT), "2");
    // The run stores `n` pictures; the view has not taken them yet.
    int number = 0;
    auto store = [&](int n) {
        for (int i = 0; i < n; ++i) {
            NewPicture p = Incoming(1, number++);
            ASSERT_TRUE(Announce(p));
        }
    };
    auto pageBar = [&] {
        return (Text(CThumbView::IDC_PAGE_EDIT) + " / " + Text(CThumbView::IDC_PAGE_COUNT) + ", " +
               Text(CThumbView::IDC_PICTURE_COUNT)).toStdString();
    };

    store(30);
    Send(kv::WM_COMMAND, CThumbView::IDC_PAGE_LAST, 0);
    EXPECT_EQ(pageBar(), "3 / 3, 60");
    EXPECT_FALSE(Child<QToolButton>(CThumbView::IDC_PAGE_LAST)->isEnabled());
    // Then they arrive: each was counted once.
    ASSERT_TRUE(WaitUntil([&] { return run->Pending() == 0; }));
    Serve(150);
    EXPECT_EQ(pageBar(), "3 / 3, 60");

    Send(kv::WM_COMMAND, CThumbView::IDC_PAGE_FIRST, 0);
    store(30);
    Send(kv::WM_COMMAND, CThumbView::IDC_PAGE_NEXT, 0);
    EXPECT_EQ(pageBar(), "2 / 4, 90");
    EXPECT_TRUE(Child<QToolButton>(CThumbView::IDC_PAGE_LAST)->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return run->Pending() == 0; }));
    Serve(150);
    EXPECT_EQ(view->PictureCount(), 90);
    EXPECT_EQ(Text(CThumbView::IDC_PAGE_COUNT).toStdString(), "4");
}

// Pictures stored soon after a batch was shown wait for the rest of a tenth
// of a second and are then shown together: one page change, one selection.
TEST_F(ThumbViewMessages, PicturesStoredSoonAfterABatchAreShownTogetherLater)
{
    AddPictures(3);
    MakeView();
    theOptions.autoSelect = 1;
    kv::ManualClock clock;
    kv::SetMessageClock(&clock);
    struct SystemClockAfter {
        ~SystemClockAfter() { kv::SetMessageClock(nullptr); }
    } restore;
    EXPECT_EQ(Arrive(Incoming(1, 1)), 1);
    ASSERT_EQ(view->List()->GetRowCount(), 4);

    clock.Advance(10);
    for (int i = 2; i <= 6; ++i) {
        NewPicture p = Incoming(1, i);
        ASSERT_TRUE(Announce(p));
    }
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(view->List()->GetRowCount(), 4);  // not yet
    EXPECT_EQ(run->Pending(), 5u);

    clock.Advance(90);
    ASSERT_TRUE(WaitUntil([&] { return view->List()->GetRowCount() == 9; }));
    EXPECT_EQ(run->Pending(), 0u);
    EXPECT_EQ(view->List()->GetRecord(Selected())->localName, "new6.jpg");
    EXPECT_EQ(view->PictureCount(), 9);
}

TEST_F(ThumbViewMessages, NewPicturesWaitWhileAnOperationServesMessages)
{
    AddPictures(3);
    MakeView();
    theOptions.autoSelect = 1;
    // A rate range served its progress dialog when the picture arrived: it
    // is stored at once, and shown once the operation ends.
    view->BeginOperation();
    EXPECT_EQ(Arrive(Incoming(1, 1)), 1);
    EXPECT_EQ(view->List()->GetRowCount(), 3);
    EXPECT_EQ(db.GetCount(), 4);
    view->EndOperation();
    EXPECT_EQ(view->List()->GetRowCount(), 4);
    EXPECT_EQ(db.GetCount(), 4);
}

TEST_F(ThumbViewMessages, CheckNoticesMoveTheCounter)
{
    const std::vector<int32_t> ids = AddPictures(5);
    ASSERT_EQ(db.SetState(1, ids[1], PICSTATE_CHECKED), 1);
    MakeView();
    EXPECT_EQ(view->CheckedCount(), 1);
    EXPECT_EQ(Text(CThumbView::IDC_CHECKED_COUNT), "1");
    // A click on a row's check box in the list: the view hears of it.
    view->List()->SelectRow(3, true);
    QTest::keyClick(view->List(), Qt::Key_Space);
    EXPECT_EQ(view->CheckedCount(), 2);
    EXPECT_EQ(Text(CThumbView::IDC_CHECKED_COUNT), "2");
    EXPECT_EQ(Send(kv::WM_PICTURE_UNCHECKED), 1);
    EXPECT_EQ(Text(CThumbView::IDC_CHECKED_COUNT), "1");
}

TEST_F(ThumbViewMessages, RemovingTheSelectedPicturePatchesThePage)
{
    const std::vector<int32_t> ids = AddPictures(49);  // 24, 24, 1
    MakeView();
    // A full page that is not the last: the next page's first closes the gap.
    view->List()->SelectRow(5, true);
    QTest::keyClick(view->List(), Qt::Key_Space);  // checked, so the counter drops with it
    ASSERT_EQ(view->CheckedCount(), 1);
    EXPECT_EQ(view->DeleteSelectedPicture(), 1);
    EXPECT_EQ(view->List()->GetRowCount(), 24);
    EXPECT_EQ(RowId(5), ids[6]);
    EXPECT_EQ(RowId(23), ids[24]);
    EXPECT_EQ(Selected(), 5);
    EXPECT_EQ(view->PictureCount(), 48);
    EXPECT_EQ(view->CheckedCount(), 0);
    EXPECT_EQ(view->PageCount(), 2);
    EXPECT_EQ(Text(CThumbView::IDC_PICTURE_COUNT), "48");
    // Each row still shows its own thumbnail object.
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(view->List()->GetRowData(row)->thumb, view->RowThumb(row)) << row;

    // On the last page the rows close up.
    Click(CThumbView::IDC_PAGE_LAST);
    ASSERT_EQ(view->List()->GetRowCount(), 24);
    view->List()->SelectRow(23, true);
    EXPECT_EQ(view->DeleteSelectedPicture(), 1);
    EXPECT_EQ(view->List()->GetRowCount(), 23);
    EXPECT_EQ(Selected(), 22);
    EXPECT_EQ(view->PageCount(), 2);

    // The only picture of the last page: the new last page is shown.
    view->ShowPage(CThumbView::PAGE_FIRST);
    AddPictures(1);
    Send(kv::WM_SHOW_TASK, 1, 0);
    Click(CThumbView::IDC_PAGE_LAST);
    ASSERT_EQ(view->CurrentPage(), 2);
    ASSERT_EQ(view->List()->GetRowCount(), 24);
    AddPictures(1);
    Send(kv::WM_SHOW_TASK, 1, 0);
    Click(CThumbView::IDC_PAGE_LAST);
    ASSERT_EQ(view->CurrentPage(), 3);
    ASSERT_EQ(view->List()->GetRowCount(), 1);
    view->List()->SelectRow(0, true);
    main.log.clear();
    EXPECT_EQ(view->DeleteSelectedPicture(), 1);
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_EQ(view->PageCount(), 2);
    EXPECT_EQ(view->List()->GetRowCount(), 24);
    ASSERT_GE(main.Count(kv::WM_PICTURE_SELECTED), 1);
    EXPECT_EQ(main.log.front().lParam, 0);
}

} // namespace
} // namespace kvtest
