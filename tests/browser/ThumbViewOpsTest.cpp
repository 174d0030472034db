// The Pictures view's picture commands (40000-40007), the Shift-range
// messages and the drop of a removed task's pictures, run through the view:
// the view hands its task, count and choosers over and is in step afterwards.
#include "tests/browser/ThumbViewTestFixture.h"

#include "engine/PictureAnnouncer.h"

#include "core/PictureList.h"
#include "platform/progress/IProgress.h"
#include "res/CommandIds.h"

namespace kvtest {
namespace {

using kv::CThumbView;

// Adds one shared collection to the view fixture. The accessors below read the database record,
// not the list row, so each check sees what was actually stored.
class ThumbViewOps : public ThumbViewFixture {
protected:
    // 30 pictures of task 1 (2 deleted, 10 checked) and 5 of task 2, with files.
    void Collection()
    {
        // AddPictures numbers pictures from 0, so task 1 gets p0 to p29 and ids[i] is the picture
        // in file p{i}.jpg. Task 2's five continue as p30 to p34.
        ids = AddPictures(30, 1, true);
        AddPictures(5, 2, true);
        // Deleting two of the thirty leaves the 28 that the view must show. Each SetState here
        // must report exactly one record changed.
        ASSERT_EQ(db.SetState(1, ids[0], PICSTATE_DELETED), 1);
        ASSERT_EQ(db.SetState(1, ids[1], PICSTATE_DELETED), 1);
        // Checking pictures 10 to 19 gives the 10 checked pictures the view must count once it
        // shows the task.
        for (int i = 10; i < 20; ++i)
            ASSERT_EQ(db.SetState(1, ids[i], PICSTATE_CHECKED), 1);
        MakeView();
        view->SetPictureFolder((dir.path() / "pics").string() + "/");
        // The lParam picks task 1, so task 2's five pictures stay out of PictureCount and out of
        // every command below.
        Send(kv::WM_SHOW_TASK, 0, 1);
        ASSERT_EQ(view->PictureCount(), 28);
        ASSERT_EQ(view->CheckedCount(), 10);
        // Emptied so each test sees only the messages its own commands produce.
        ui.messages.clear();
    }
    // Each accessor expects the record to exist. Deleted pictures keep their records, which is why
    // State(0) can still be read after a delete.
    uint8_t State(int i) const { return db.GetPictureList().FindRecord(1, ids[i])->state; }
    char Rating(int i) const { return db.GetPictureList().FindRecord(1, ids[i])->rating; }
    // This path matches ids[i] only for task 1, because task 1's pictures were numbered 0 to 29
    // first.
    std::string File(int i) const { return (dir.path() / "pics" / ("p" + std::to_string(i) + ".jpg")).string(); }

    std::vector<int32_t> ids;
};

TEST_F(ThumbViewOps, CheckUncheckAndInvertCommandsReportAndResyncTheView)
{
    Collection();
    // Check All counts only pictures that change: 28 shown minus 10 already checked gives 18. The
    // deleted picture ids[0] is not shown, so it stays deleted.
    Send(kv::WM_COMMAND, ID_THUMB_CHECKALL, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Checked 18 items.");
    EXPECT_EQ(view->CheckedCount(), 28);
    EXPECT_EQ(Text(CThumbView::IDC_CHECKED_COUNT), "28");
    EXPECT_EQ(State(0), PICSTATE_DELETED);
    EXPECT_EQ(view->List()->GetCheck(0, 0), 1);

    Send(kv::WM_COMMAND, ID_THUMB_CHECKNONE, 0);
    EXPECT_EQ(ui.messages.back(), "Unchecked 28 items.");
    EXPECT_EQ(view->CheckedCount(), 0);

    // These states are written behind the view's back, so its count is 0 while the database has 5
    // checked. Invert therefore works from the stored states: 28 - 5 = 23 checked, 5 unchecked.
    for (int i = 2; i < 7; ++i)
        ASSERT_EQ(db.SetState(1, ids[i], PICSTATE_CHECKED), 1);
    Send(kv::WM_COMMAND, ID_THUMB_INVERTCHECK, 0);
    EXPECT_EQ(ui.messages.back(), "Checked 23 items and Unchecked 5 items.");
    EXPECT_EQ(view->CheckedCount(), 23);
    EXPECT_EQ(State(2), PICSTATE_NORMAL);
    EXPECT_EQ(State(7), PICSTATE_CHECKED);
}

TEST_F(ThumbViewOps, RateDeleteAndCopyCheckedUseTheViewsChoosers)
{
    Collection();
    // The choosers stand in for the view's dialogs, so a command can run without a user.
    view->SetRatingChooser([] { return '3'; });
    Send(kv::WM_COMMAND, ID_THUMB_RATECHECKED, 0);
    EXPECT_EQ(ui.messages.back(), "10 pictures's rating changed.");
    EXPECT_EQ(Rating(12), '3');

    const std::string target = (dir.path() / "copies").string();
    std::filesystem::create_directories(target);
    view->SetFolderChooser([&](const std::string&) { return target; });
    Send(kv::WM_COMMAND, ID_THUMB_COPYCHECKED, 0);
    // The message shows the chosen folder with a slash added.
    EXPECT_EQ(ui.messages.back(), "Copy 10 pictures to " + target + "/.");
    EXPECT_TRUE(std::filesystem::exists(target + "/p12.jpg"));

    // This scripts Yes as the answer to the confirmation question.
    ui.answers = {kv::IDYES};
    std::filesystem::remove(File(15));  // already gone: still dropped
    Send(kv::WM_COMMAND, ID_THUMB_DELETECHECKED, 0);
    EXPECT_EQ(ui.questions.back(), "Are you sure to delete these pictures?");
    EXPECT_EQ(ui.messages.back(), "Deleted 10 items.");
    EXPECT_FALSE(std::filesystem::exists(File(12)));
    EXPECT_TRUE(std::filesystem::exists(File(22)));
    // After 10 checked pictures are deleted, 28 - 10 = 18 remain. The count and its edit box are
    // refreshed, and no checked picture is left.
    EXPECT_EQ(view->PictureCount(), 18);
    EXPECT_EQ(view->CheckedCount(), 0);
    EXPECT_EQ(Text(CThumbView::IDC_PICTURE_COUNT), "18");
}

TEST_F(ThumbViewOps, ShiftRangesFromTheListCheckAndRateBetweenBothEnds)
{
    Collection();
    // Picture 20 back to 12, whichever was clicked first.
    EXPECT_EQ(Send(kv::WM_UNCHECK_RANGE, ids[19], ids[12]), 1);
    for (int i = 12; i <= 19; ++i)
        EXPECT_EQ(State(i), PICSTATE_NORMAL) << i;
    EXPECT_EQ(State(10), PICSTATE_CHECKED);
    EXPECT_EQ(view->CheckedCount(), 2);
    // Checking 21 to 25 adds five to the two left checked, giving 7.
    EXPECT_EQ(Send(kv::WM_CHECK_RANGE, ids[25], ids[21]), 1);
    for (int i = 21; i <= 25; ++i)
        EXPECT_EQ(State(i), PICSTATE_CHECKED) << i;
    EXPECT_EQ(view->CheckedCount(), 7);

    // The anchor is set by hand, as a plain rating key in the list would set it. The message
    // carries the key and the other end of the range.
    kv::theRateAnchor = ids[4];
    EXPECT_EQ(Send(kv::WM_RATE_RANGE, '0', ids[8]), 1);
    for (int i = 4; i <= 8; ++i)
        EXPECT_EQ(Rating(i), '\0') << i;  // the Shift range's key 0 is the byte 0
    EXPECT_EQ(Rating(9), ' ');  // outside the range: as downloaded
    EXPECT_TRUE(ui.messages.empty());  // ranges show no message

    // In a read-only project the range message changes nothing. Picture 3 sits inside the range
    // and stays unchecked.
    theProjectReadOnly = true;
    Send(kv::WM_CHECK_RANGE, ids[2], ids[6]);
    EXPECT_EQ(State(3), PICSTATE_NORMAL);
}

TEST_F(ThumbViewOps, DroppingARemovedTasksPicturesKeepsOrDeletesTheFiles)
{
    Collection();
    // wParam names the task. Its pictures are marked deleted, but their files stay on disk.
    EXPECT_EQ(Send(kv::WM_DELETE_TASK_PICTURES, 1, 0), 1);
    for (int i = 2; i < 30; ++i)
        EXPECT_EQ(State(i), PICSTATE_DELETED) << i;
    EXPECT_TRUE(std::filesystem::exists(File(5)));
    EXPECT_TRUE(ui.messages.empty());
    // GetCount reports 5, so task 1's deleted records are no longer counted and task 2's five are
    // untouched.
    EXPECT_EQ(db.GetCount(), 5);  // task 2's stay
}

// A progress dialog that serves the view's messages while the walk runs.
class PumpingUi final : public CoreUi {
public:
    // While this object lives it receives the program's messages and progress dialogs instead of
    // the fixture's ui. Its destructor clears the registration.
    PumpingUi() { SetCoreUi(this); }
    ~PumpingUi() override { SetCoreUi(nullptr); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override
    {
        struct Pumping : kv::IProgress {
            PumpingUi& ui;
            explicit Pumping(PumpingUi& u) : ui(u) {}
            void Begin(int32_t) override {}
            void Step(int) override {}
            // Each pump serves Qt events and the thread's queued messages, then runs the hook. A
            // notice posted before the walk is therefore handled in the middle of it.
            void PumpPending(int) override
            {
                QCoreApplication::processEvents();
                kv::PumpThreadMessage();
                if (ui.during)
                    ui.during();
            }
            // Never cancelled, so the walk always runs to its end.
            bool Cancelled() const override { return false; }
        };
        return std::make_unique<Pumping>(*this);
    }
    std::vector<std::string> messages;
    // This hook is called on every pump. An empty hook is skipped.
    std::function<void()> during;
};

TEST_F(ThumbViewOps, StoredPicturesNoticedDuringAWalkAreShownWhenItEnds)
{
    ids = AddPictures(40);
    MakeView();
    PumpingUi pumping;
    theOptions.autoSelect = 1;
    // Five pictures stored as workers do; the view's notice is still queued
    // when the walk starts, and its pump serves it.
    PictureAnnouncer run(ViewHwnd(), &db);
    // The view pulls newly stored pictures from the announcer through this source.
    view->SetPictureSource([&] { return run.TakeStored(); });
    for (int i = 0; i < 5; ++i) {
        NewPicture p;
        p.taskId = 1;
        p.localName = "late" + std::to_string(i) + ".jpg";
        p.localFolder = (dir.path() / "pics").string() + "/";
        char unique[24];
        // The unique string is "LT", an 18-digit number and "xx": 22 characters plus the
        // terminator, which fits in 24.
        std::snprintf(unique, sizeof unique, "LT%018dxx", i);
        p.SetUniqueString(unique);
        ASSERT_EQ(run.Announce(p, nullptr), PictureStoreResult::Stored);
    }
    int shownDuring = -1;
    size_t waitingDuring = 99;
    // The hook records only the first pump, which shows what the view had at that point inside the
    // walk.
    pumping.during = [&] {
        if (shownDuring < 0) {
            shownDuring = view->PictureCount();
            waitingDuring = run.Pending();
        }
    };
    // Check All's walk is what pumps. The five late pictures arrive inside it and are checked
    // together with the 40.
    Send(kv::WM_COMMAND, ID_THUMB_CHECKALL, 0);
    EXPECT_EQ(waitingDuring, 0u);  // taken by the view inside the walk
    EXPECT_EQ(shownDuring, 40);    // but not shown while the walk ran
    ASSERT_FALSE(pumping.messages.empty());
    EXPECT_EQ(pumping.messages.back(), "Checked 45 items.");
    EXPECT_EQ(db.GetCount(), 45);
    EXPECT_EQ(view->PictureCount(), 45);
    // AUTOSEL: the last page (21 of 45), the newest selected.
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_EQ(view->List()->GetRowCount(), 21);
    EXPECT_EQ(view->List()->GetSelectedRow(), 20);
}

} // namespace
} // namespace kvtest
