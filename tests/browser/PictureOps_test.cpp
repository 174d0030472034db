// The picture views' operations on a real project: a picture database in a
// temporary folder with a picture file for every record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "browser/PictureFiles.h"
#include "browser/PictureOps.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/messages/MessageTypes.h"
#include "platform/settings/SettingsStore.h"
#include "res/Strings.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A progress dialog that records what the walk does with it and can cancel
// after a number of steps or run something when it is served.
struct ProgressLog {
    // The title each operation gives its progress dialog; the tests compare it with the text the
    // operation is expected to show.
    std::string title;
    // Stays -1 until Begin runs, so a log still at -1 shows an operation that made a dialog but
    // never started its walk.
    int32_t total = -1;
    // Counts Step calls. Cancelled compares this count with cancelAfter_, so the steps taken also
    // decide when the walk stops.
    int steps = 0;
    // Counts PumpPending calls. A test can check it is at least one, which shows the walk served
    // the dialog while it ran.
    int pumps = 0;
};

// Writes into a ProgressLog owned by the fixture rather than holding its own counters, so the
// numbers stay readable after the operation has destroyed the progress object it was given.
class TestProgress final : public IProgress {
public:
    // A negative cancelAfter never cancels. An empty onPump makes PumpPending only count.
    TestProgress(ProgressLog& log, int cancelAfter, std::function<void()> onPump)
        : log_(log), cancelAfter_(cancelAfter), onPump_(std::move(onPump))
    {
    }
    void Begin(int32_t total) override { log_.total = total; }
    // The step's argument is ignored; each call adds one, whatever amount the walk reports.
    void Step(int) override { ++log_.steps; }
    // onPump_ runs on every serve. A callback that should act once must guard itself, as the
    // arrival test does with its rounds counter.
    void PumpPending(int) override
    {
        ++log_.pumps;
        if (onPump_)
            onPump_();
    }
    // Cancelled turns true once the step count reaches cancelAfter_. With cancelAfter 7, a
    // CheckAll over 20 unchecked pictures stops after seven steps, so the tests expect count 7.
    // With 0 it is cancelled before the first step.
    bool Cancelled() const override { return cancelAfter_ >= 0 && log_.steps >= cancelAfter_; }

private:
    // A reference into the fixture's deque. A deque's push_back leaves references to its earlier
    // elements valid, so a second dialog never moves the log the first one writes to.
    ProgressLog& log_;
    int cancelAfter_;
    std::function<void()> onPump_;
};

// Each test gets a fresh temporary folder, an in-memory settings store and a newly created picture
// database file. Operations are built by Ops, whose callbacks record what the operation asked for.
class PictureOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An in-memory store starts each test with no COPYMOVE entry, which the copy test relies
        // on when it expects "unset".
        SetProcessSettings(MakeMemorySettingsStore());
        // theProjectReadOnly is process-wide, so a value left by an earlier test would change what
        // every operation returns.
        theProjectReadOnly = false;
        // The picture folder must exist before Add writes files into its subfolders.
        fs::create_directories(pics);
        // Create returns 1 on success; any other value stops the test before the database is used.
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
    }
    void TearDown() override
    {
        // Both flags are globals that the operations or the tests set; they are cleared so the
        // next test starts from false.
        theProjectReadOnly = false;
        thePictureListsChanged = false;
    }

    // Adds `n` pictures of `task`, each with a file "<task>_<i>.jpg" in the
    // folder `sub` of the picture folder; their ids in order.
    // With `hashed`, the pictures are stored as a run with the first folder
    // mode stores them: the record's folder is the picture folder and its
    // name begins with the folder `sub`.
    std::vector<int32_t> Add(int32_t task, int n, const std::string& sub = "a", bool hashed = false)
    {
        // Ids come back in creation order, which the tests index as ids[0], ids[1], and so on.
        std::vector<int32_t> ids;
        // The subfolder is created first so the ofstream below can open its file there.
        fs::create_directories(pics + sub);
        for (int i = 0; i < n; ++i) {
            NewPicture p;
            p.taskId = task;
            // next_ keeps growing across every Add call, so names are unique across tasks and
            // folders. The first picture of a test is "<task>_1.jpg", which the delete test uses
            // as the path of ids[0].
            const std::string name = std::to_string(task) + "_" + std::to_string(next_++) + ".jpg";
            // Both layouts put the file at pics + sub + "/" + name. The hashed layout carries the
            // subfolder in the name and keeps the folder at pics; the plain one carries it in the
            // folder.
            p.localName = hashed ? sub + "/" + name : name;
            p.localFolder = hashed ? pics : pics + sub + "/";
            p.sourceName = name;
            // Built from next_, so each picture's unique string differs from the one before.
            p.SetUniqueString("U" + std::to_string(1000000 + next_) + "xxxxxxxxxxxxxxxxxxx");
            // The file's content names the file, so a copy or move can later be matched to its
            // source by reading the target.
            std::ofstream(pics + sub + "/" + name) << "picture " << name;
            const auto stored = db.AddPicture(p, nullptr);
            EXPECT_TRUE(stored);
            // -1 keeps each position tied to its loop step even when a store fails; the EXPECT
            // above already reports that failure.
            ids.push_back(stored ? stored->pictureId : -1);
        }
        return ids;
    }
    // Finds the record by a full ForEach and returns a copy, so callers see the state as it was at
    // the moment of the call. An unknown id fails the current test and yields a default record.
    PictureRecord Rec(int32_t id) const
    {
        std::optional<PictureRecord> r;
        db.GetPictureList().ForEach([&](const PictureRecord& x) {
            if (x.pictureId == id)
                r = x;
        });
        EXPECT_TRUE(r) << id;
        return r.value_or(PictureRecord{});
    }
    // The database's setters need the task as well as the id, so the task is read from the record
    // first. ASSERT inside this void helper ends only the helper, not the test.
    void SetState(int32_t id, uint8_t state) { ASSERT_EQ(db.SetState(Rec(id).taskId, id, state), 1); }
    void SetRating(int32_t id, char rating) { ASSERT_EQ(db.SetRating(Rec(id).taskId, id, rating), 1); }
    // Checks the path the record holds now, so it follows a record whose folder was changed by
    // ModifyPicture.
    bool FileOf(int32_t id) const { return fs::exists(Rec(id).Path()); }

    // The operations as the view calls them: its list, its task (the list
    // filtered to it, as the view's page display leaves it) and its count.
    PictureOps Ops(int32_t task, int cancelAfter = -1, std::function<void()> onPump = {})
    {
        // All operations share the database's one list. Setting the filter here changes what any
        // earlier PictureOps sees as well.
        CPictureList& list = db.GetPictureList();
        list.SetTaskFilter(task);
        PictureOps ops(list, db);
        ops.task = task;
        // Taken after the filter is set, as the view would show it. The empty-task test overwrites
        // it with 0.
        ops.pictureCount = list.ShownCount();
        ops.pictureFolder = pics;
        // Counts reloads. The tests expect one after an operation that changed states and none
        // when nothing changed or only copies were made.
        ops.syncCurrentPicture = [this] { ++syncs; };
        // Answer 0 is what the tests treat as Cancel in the rating dialog.
        ops.chooseRating = [this] { return ratingAnswer; };
        // Records each start folder the dialog was opened with. An empty folderAnswer is taken as
        // Cancel.
        ops.chooseFolder = [this](const std::string& start) {
            folderStarts.push_back(start);
            return folderAnswer;
        };
        // cancelAfter and onPump are captured by value, so the callback still holds them after Ops
        // has returned. Each dialog appends a fresh log, and the tests read the latest with
        // progress.back().
        ops.createProgress = [this, cancelAfter, onPump](const std::string& title) {
            progress.push_back(ProgressLog{});
            progress.back().title = title;
            return std::make_unique<TestProgress>(progress.back(), cancelAfter, onPump);
        };
        // The callbacks capture this, so a PictureOps must not outlive the fixture that made it.
        return ops;
    }
    // Leaves the shared list filtered to task as a side effect; every later Ops call sets the
    // filter again.
    int CheckedOf(int32_t task)
    {
        db.GetPictureList().SetTaskFilter(task);
        return db.GetPictureList().CheckedCount();
    }

    // Declared before pics, so the folder exists when pics is built from its path.
    kvtest::TempDir dir{"kv-picops"};
    // Ends with '/', so pics + sub and pics + "x/..." form paths without a separator of their own.
    const std::string pics = dir.path().string() + "/pictures/";
    CPictureDatabase db;
    // Collects the messages and questions the operations show. Tests queue yes/no answers in
    // ui.answers before an operation that may ask.
    kvtest::ScriptedUi ui;
    // A deque rather than a vector, so the references held by TestProgress survive later dialogs
    // being added.
    std::deque<ProgressLog> progress;
    std::vector<std::string> folderStarts;
    std::string folderAnswer;
    char ratingAnswer = 0;
    int syncs = 0;
    // Starts at 1 so the first file of a test is named "<task>_1.jpg".
    int next_ = 1;
};

TEST_F(PictureOpsTest, CheckAllInATaskGroupSkipsDeletedAndCountsOnlyChanges)
{
    const std::vector<int32_t> other1 = Add(1, 5);
    const std::vector<int32_t> ids = Add(2, 30);
    const std::vector<int32_t> other3 = Add(3, 5);
    // Deleted records must be skipped, so the two in the middle of the task check that the walk
    // passes over them and keeps going.
    SetState(ids[3], PICSTATE_DELETED);
    SetState(ids[17], PICSTATE_DELETED);
    // The last ten are already checked: they must not be counted as changes.
    for (int i = 20; i < 30; ++i)
        SetState(ids[i], PICSTATE_CHECKED);
    // Checking removes no record, so the count must come out unchanged.
    const int32_t before = db.GetCount();

    PictureOps ops = Ops(2);
    const PictureOpResult r = ops.CheckAll();
    EXPECT_EQ(r.status, PICOP_DONE);
    // 30 pictures less 2 deleted less 10 already checked leaves 18 changed.
    EXPECT_EQ(r.count, 18);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Checked 18 items.");
    // 18 newly checked plus the 10 already checked.
    EXPECT_EQ(CheckedOf(2), 28);
    EXPECT_EQ(CheckedOf(1), 0);
    EXPECT_EQ(CheckedOf(3), 0);
    EXPECT_EQ(Rec(ids[3]).state, PICSTATE_DELETED);
    EXPECT_EQ(db.GetCount(), before);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(thePictureListsChanged);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].title, "Searching picture for check...");
    // The total is 30 less the two deleted records, the same 28 that get a step.
    EXPECT_EQ(progress[0].total, 28);
    EXPECT_EQ(progress[0].steps, 28);  // deleted records get no step
    EXPECT_GE(progress[0].pumps, 1);

    // Nothing left to check: no reload, the message says 0.
    thePictureListsChanged = false;
    EXPECT_EQ(Ops(2).CheckAll().count, 0);
    // Nothing changed in the second run, so the reload count stays at the first run's 1.
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(ui.messages.back(), "Checked 0 items.");

    // All tasks: the other two tasks' ten pictures.
    EXPECT_EQ(Ops(0).CheckAll().count, 10);
    // Task 2's 28 plus the ten of tasks 1 and 3.
    EXPECT_EQ(CheckedOf(0), 38);
    (void)other1;
    (void)other3;
}

TEST_F(PictureOpsTest, InvertUncheckAndTheStoredStates)
{
    // Five checked and three unchecked pictures give distinct counts for each direction of the
    // invert.
    const std::vector<int32_t> ids = Add(1, 8);
    for (int i = 0; i < 5; ++i)
        SetState(ids[i], PICSTATE_CHECKED);
    // The five checked become unchecked and the three others become checked, so count and
    // unchecked are reported separately.
    PictureOpResult r = Ops(1).InvertChecks();
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.unchecked, 5);
    EXPECT_EQ(ui.messages.back(), "Checked 3 items and Unchecked 5 items.");
    EXPECT_EQ(progress.back().title, "Searching picture for invert check...");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Rec(ids[i]).state, i < 5 ? PICSTATE_NORMAL : PICSTATE_CHECKED) << i;

    // Only the three the invert checked are still checked, so Uncheck all counts 3.
    r = Ops(1).UncheckAll();
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(ui.messages.back(), "Unchecked 3 items.");
    EXPECT_EQ(progress.back().title, "Searching pictures for uncheck...");

    // The states are in the file, not only in the list.
    ASSERT_EQ(Ops(1).CheckAll().count, 8);
    // Closing and reopening from the same file proves the states were written, not only held by
    // the open list.
    db.Close();
    CPictureDatabase again;
    // Open returns 1 on success, as Create does.
    ASSERT_EQ(again.Open(dir.file("KestInfo.dat")), 1);
    again.GetPictureList().SetTaskFilter(1);
    EXPECT_EQ(again.GetPictureList().CheckedCount(), 8);
}

TEST_F(PictureOpsTest, NoPicturesSaysSoAndDoesNothing)
{
    Add(1, 3);
    PictureOps empty = Ops(1);
    // The list still holds the three records of task 1, so a NOTHING result here comes from the
    // count alone.
    empty.pictureCount = 0;
    using Op = PictureOpResult (PictureOps::*)();
    // Pointers to members let one loop run every operation on the same object; each must end with
    // exactly the one message.
    for (Op op : {&PictureOps::CheckAll, &PictureOps::UncheckAll, &PictureOps::InvertChecks, &PictureOps::RateChecked,
                  &PictureOps::DeleteChecked, &PictureOps::MoveChecked, &PictureOps::CopyChecked}) {
        // Cleared for each operation so the size check sees only that operation's message.
        ui.messages.clear();
        EXPECT_EQ((empty.*op)().status, PICOP_NOTHING);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0], "There are no pictures in this task.");
    }
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(progress.empty());
    // A range operation on an empty view ends the same way.
    EXPECT_EQ(empty.CheckRange(1, 2, 1).status, PICOP_NOTHING);
    // Dropping a task's pictures with nothing to drop still returns 1.
    EXPECT_EQ(empty.DropTaskPictures(0), 1);

    // A task the list holds no record of.
    PictureOps none = Ops(1);
    // pictureCount stays 3 from task 1's filter, yet nothing is found for task 9, so the walk goes
    // by task and not by the count alone.
    none.task = 9;
    ui.messages.clear();
    EXPECT_EQ(none.CheckAll().status, PICOP_NOTHING);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"There are no pictures in this task."});
    // Task 1's records stayed untouched by the run for task 9.
    EXPECT_EQ(CheckedOf(1), 0);
}

TEST_F(PictureOpsTest, ReadOnlyProjectRefusesEveryChangeIncludingTheRanges)
{
    const std::vector<int32_t> ids = Add(1, 6);
    SetState(ids[0], PICSTATE_CHECKED);
    SetState(ids[1], PICSTATE_CHECKED);
    theProjectReadOnly = true;
    ratingAnswer = '4';
    folderAnswer = dir.file("target");
    fs::create_directories(folderAnswer);
    // Three yes answers are queued so that any question asked would be accepted; the test then
    // expects that none was asked.
    ui.answers = {IDYES, IDYES, IDYES};
    PictureOps ops = Ops(1);
    EXPECT_EQ(ops.CheckAll().status, PICOP_READ_ONLY);
    EXPECT_EQ(ops.InvertChecks().status, PICOP_READ_ONLY);
    EXPECT_EQ(ops.RateChecked().status, PICOP_READ_ONLY);
    EXPECT_EQ(ops.DeleteChecked().status, PICOP_READ_ONLY);
    EXPECT_EQ(ops.MoveChecked().status, PICOP_READ_ONLY);
    // Both directions of the range, check and uncheck, are refused.
    EXPECT_EQ(ops.CheckRange(ids[0], ids[5], 1).status, PICOP_READ_ONLY);
    EXPECT_EQ(ops.CheckRange(ids[0], ids[5], 0).status, PICOP_READ_ONLY);
    EXPECT_EQ(ops.RateRange('3', ids[5], ids[0]).status, PICOP_READ_ONLY);
    // Both modes of the drop return 0 in a read-only project.
    EXPECT_EQ(ops.DropTaskPictures(1), 0);
    EXPECT_EQ(ops.DropTaskPictures(0), 0);
    // Each picture keeps its state, its file and the default rating ' ' of a new record.
    for (int32_t id : ids) {
        EXPECT_NE(Rec(id).state, PICSTATE_DELETED);
        EXPECT_TRUE(FileOf(id));
        EXPECT_EQ(Rec(id).rating, ' ');
    }
    // The two pictures checked before the project turned read-only are still checked.
    EXPECT_EQ(CheckedOf(1), 2);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(progress.empty());
    // Copying changes nothing of the project and still runs.
    EXPECT_EQ(ops.CopyChecked().count, 2);
}

TEST_F(PictureOpsTest, RateCheckedCountsEveryCheckedPictureAndStoresTheCharacter)
{
    // Four checked pictures already carry '3', so rating them '3' again checks that unchanged
    // pictures are counted too.
    const std::vector<int32_t> ids = Add(1, 6);
    for (int i = 0; i < 4; ++i) {
        SetState(ids[i], PICSTATE_CHECKED);
        SetRating(ids[i], '3');
    }
    ratingAnswer = 0;  // Cancel in the rating dialog
    EXPECT_EQ(Ops(1).RateChecked().status, PICOP_NOTHING);
    // Cancelling in the rating dialog ends the operation before any progress dialog is made.
    EXPECT_TRUE(progress.empty());

    ratingAnswer = '3';
    // All four are counted, although none of their ratings changes.
    EXPECT_EQ(Ops(1).RateChecked().count, 4);
    EXPECT_EQ(ui.messages.back(), "4 pictures's rating changed.");
    EXPECT_EQ(progress.back().title, "Searching picture for set rating...");

    ratingAnswer = '0';  // "No Rating" stores the character '0'
    EXPECT_EQ(Ops(1).RateChecked().count, 4);
    // Only the four checked pictures get '0'; the two unchecked keep ' '.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Rec(ids[i]).rating, i < 4 ? '0' : ' ') << i;
}

TEST_F(PictureOpsTest, RangesRunBetweenTheTwoIdsWhicheverComesFirst)
{
    // Tasks 1 and 3 around task 2 put records before and after the range in the shared list.
    Add(1, 3);
    const std::vector<int32_t> ids = Add(2, 12);  // the range's pictures, in list order
    Add(3, 3);
    // A deleted and a checked picture inside the range check that deleted ones are skipped and
    // unchanged ones are not counted.
    SetState(ids[4], PICSTATE_DELETED);
    SetState(ids[6], PICSTATE_CHECKED);

    // Clicked before the anchor: the range still runs from ids[2] to ids[9].
    for (auto [anchor, clicked] : {std::pair{ids[9], ids[2]}, std::pair{ids[2], ids[9]}}) {
        // The states are reset for each direction. ids[4] is skipped so it stays deleted.
        for (int32_t id : ids)
            if (id != ids[4])
                SetState(id, id == ids[6] ? PICSTATE_CHECKED : PICSTATE_NORMAL);
        // Reset so each direction must trigger its own single reload.
        syncs = 0;
        const PictureOpResult r = Ops(2).CheckRange(anchor, clicked, 1);
        EXPECT_EQ(r.status, PICOP_DONE);
        EXPECT_EQ(r.count, 6);  // 8 pictures less the deleted one less the checked one
        EXPECT_EQ(progress.back().title, "Searching picture for check...");
        // ids[2] through ids[9] are eight pictures; less the deleted ids[4], seven get a step.
        EXPECT_EQ(progress.back().total, 7);
        EXPECT_EQ(progress.back().steps, 7);
        for (int i = 0; i < 12; ++i) {
            // Inside the range every live picture ends checked, ids[4] stays deleted and those
            // outside stay normal.
            const uint8_t want = i == 4 ? PICSTATE_DELETED : (i >= 2 && i <= 9) ? PICSTATE_CHECKED : PICSTATE_NORMAL;
            EXPECT_EQ(Rec(ids[i]).state, want) << i;
        }
        EXPECT_EQ(syncs, 1);
    }
    EXPECT_TRUE(ui.messages.empty());  // the ranges show no message

    // Uncheck a range; a range whose other end is not among the view's
    // pictures does nothing.
    EXPECT_EQ(Ops(2).CheckRange(ids[3], ids[5], 0).count, 2);
    EXPECT_EQ(Rec(ids[5]).state, PICSTATE_NORMAL);
    // 99999 and -1 name no picture of the view, so neither range runs.
    EXPECT_EQ(Ops(2).CheckRange(ids[0], 99999, 1).status, PICOP_NOTHING);
    EXPECT_EQ(Ops(2).CheckRange(-1, ids[3], 1).status, PICOP_NOTHING);
    // ids[0], the end that did exist, was left as it was.
    EXPECT_EQ(Rec(ids[0]).state, PICSTATE_NORMAL);
    // A range of one picture.
    EXPECT_EQ(Ops(2).CheckRange(ids[0], ids[0], 1).count, 1);
}

TEST_F(PictureOpsTest, ShiftRateRangeWithKeyZeroStoresTheByteZeroInTheFile)
{
    const std::vector<int32_t> ids = Add(1, 6);
    SetState(ids[2], PICSTATE_DELETED);
    // ids[1] already has a rating; the range still counts it as rated.
    SetRating(ids[1], '2');
    // ids[1] through ids[4] less the deleted ids[2] gives 3, whichever end is given first.
    PictureOpResult r = Ops(1).RateRange('5', ids[4], ids[1]);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(progress.back().title, "Searching picture for rate it...");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Rec(ids[i]).rating, (i >= 1 && i <= 4 && i != 2) ? '5' : i == 2 ? ' ' : ' ') << i;

    // Key '0' over ids[0] and ids[1] stores the byte 0, unlike RateChecked, which stores the
    // character '0'.
    r = Ops(1).RateRange('0', ids[0], ids[1]);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(Rec(ids[0]).rating, '\0');
    EXPECT_EQ(Rec(ids[1]).rating, '\0');

    // The byte is in KestInfo.dat and a new open reads it back.
    db.Close();
    const std::string file = kvtest::ReadFileBytes(dir.file("KestInfo.dat"));
    // The length 10 keeps the embedded NUL: 3 bytes for "<b>", the NUL, 4 for "</b>" and 2 for CR
    // LF. A const char* constructor would stop at the NUL.
    EXPECT_NE(file.find(std::string("<b>\0</b>\r\n", 10)), std::string::npos);
    CPictureDatabase again;
    ASSERT_EQ(again.Open(dir.file("KestInfo.dat")), 1);
    std::map<int32_t, char> ratings;
    // The reopened list holds every record, so the ratings are read for all of them without a
    // filter.
    again.GetPictureList().ForEach([&](const PictureRecord& x) { ratings[x.pictureId] = x.rating; });
    EXPECT_EQ(ratings[ids[0]], '\0');
    EXPECT_EQ(ratings[ids[1]], '\0');
    EXPECT_EQ(ratings[ids[3]], '5');
    // ids[5] was never in either range, so it keeps ' '.
    EXPECT_EQ(ratings[ids[5]], ' ');
}

TEST_F(PictureOpsTest, CancelEndsTheWalkAndKeepsWhatWasDone)
{
    const std::vector<int32_t> ids = Add(1, 20);
    const PictureOpResult r = Ops(1, 7).CheckAll();
    EXPECT_EQ(r.status, PICOP_CANCELLED);
    // The seven pictures checked before the cancel stay checked and are counted and reported.
    EXPECT_EQ(r.count, 7);
    EXPECT_EQ(ui.messages.back(), "Checked 7 items.");
    EXPECT_EQ(CheckedOf(1), 7);
    // A cancelled walk that changed states still triggers one reload.
    EXPECT_EQ(syncs, 1);

    // Only ids[0] through ids[6] are checked, so the three steps the walk takes over ids[10] to
    // ids[19] find nothing to uncheck.
    const PictureOpResult range = Ops(1, 3).CheckRange(ids[19], ids[10], 0);
    EXPECT_EQ(range.status, PICOP_CANCELLED);
    EXPECT_EQ(range.count, 0);  // ids 10.. were not checked
    // Two steps of the range from ids[0] to ids[12] are taken before the cancel, so two pictures
    // are rated.
    EXPECT_EQ(Ops(1, 2).RateRange('4', ids[12], ids[0]).count, 2);
}

TEST_F(PictureOpsTest, PicturesArrivingDuringTheWalkNeverDisturbIt)
{
    const std::vector<int32_t> ids = Add(1, 300);
    // While the dialog is served a download adds pictures (the records
    // reallocate) and the list is sorted the other way round.
    int rounds = 0;
    // Ops(0) walks all tasks, so the pictures added mid-walk are of a task the walk covers.
    PictureOps ops = Ops(0, -1, [&] {
        // rounds makes the callback act on the first serve only, while every later serve still
        // counts.
        if (rounds++ > 0)
            return;
        Add(1, 2000, "new");
        // Reversing the sort while the walk runs checks that its order does not follow the list's
        // current order.
        db.GetPictureList().Sort(1, false);
    });
    const PictureOpResult r = ops.CheckAll();
    EXPECT_EQ(r.status, PICOP_DONE);
    // Exactly the 300 pictures present at the start are counted; none of the 2000 added during the
    // walk are.
    EXPECT_EQ(r.count, 300);
    for (int32_t id : ids)
        EXPECT_EQ(Rec(id).state, PICSTATE_CHECKED) << id;
    EXPECT_GE(rounds, 1);
}

TEST_F(PictureOpsTest, DeleteCheckedDropsOnlyWhatLeftTheDisk)
{
    // All seven files go in folder "d"; ids[6] is made normal again below, so six are checked.
    const std::vector<int32_t> ids = Add(1, 7, "d");
    for (int32_t id : ids)
        SetState(id, PICSTATE_CHECKED);
    SetState(ids[6], PICSTATE_NORMAL);
    // [1] already gone; [2] a folder in its place; [3] a link; [4] a file
    // outside the picture folder; [0] and [5] plain files.
    fs::remove(Rec(ids[1]).Path());
    fs::remove(Rec(ids[2]).Path());
    // A folder with the record's name replaces ids[2]'s file.
    fs::create_directories(Rec(ids[2]).Path());
    const std::string outside = dir.file("outside.jpg");
    std::ofstream(outside) << "keep me";
    fs::remove(Rec(ids[3]).Path());
    // ids[3]'s path becomes a link to a file outside the picture folder.
    fs::create_symlink(outside, Rec(ids[3]).Path());
    {
        CPictureList& list = db.GetPictureList();
        PictureRecord r = Rec(ids[4]);
        // ids[4]'s record is pointed at the outside file itself.
        list.ModifyPicture(r.taskId, r.pictureId, [&](PictureRecord& x) {
            x.localFolder = dir.path().string() + "/";
            x.localName = "outside.jpg";
            return true;
        });
    }
    const int32_t before = db.GetCount();

    ui.answers = {IDNO};
    // The question is answered No, so nothing is deleted.
    EXPECT_EQ(Ops(1).DeleteChecked().status, PICOP_NOTHING);
    EXPECT_TRUE(FileOf(ids[0]));
    ASSERT_EQ(ui.questions.back(), "Are you sure to delete these pictures?");

    ui.answers = {IDYES};
    const PictureOpResult r = Ops(1).DeleteChecked();
    // ids[0] and ids[5] lose their files, and ids[1] is counted although its file was already
    // gone. The folder, the link and the outside file are refused.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(ui.messages.back(), "Deleted 3 items.");
    EXPECT_EQ(progress.back().title, "Searching picture for delete...");
    for (int i : {0, 1, 5})
        EXPECT_EQ(Rec(ids[i]).state, PICSTATE_DELETED) << i;
    for (int i : {2, 3, 4})
        EXPECT_EQ(Rec(ids[i]).state, PICSTATE_CHECKED) << i;
    EXPECT_EQ(Rec(ids[6]).state, PICSTATE_NORMAL);
    // ids[0]'s file, "1_1.jpg" in folder "d", is gone from disk.
    EXPECT_FALSE(fs::exists(pics + "d/1_1.jpg"));
    EXPECT_TRUE(fs::is_directory(Rec(ids[2]).Path()));
    EXPECT_TRUE(fs::is_symlink(Rec(ids[3]).Path()));
    // The link was refused, so the file it points to is untouched.
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(FileOf(ids[6]));
    // Only the three dropped records leave the database.
    EXPECT_EQ(db.GetCount(), before - 3);
    EXPECT_TRUE(fs::is_directory(pics + "d"));  // not empty yet
}

TEST_F(PictureOpsTest, DeletingTheLastPictureRemovesItsFolderButNeverAboveThePictureFolder)
{
    const std::vector<int32_t> sub = Add(1, 2, "sub");
    for (int32_t id : sub)
        SetState(id, PICSTATE_CHECKED);
    ui.answers = {IDYES};
    // Both pictures of "sub" are deleted, leaving the folder empty.
    EXPECT_EQ(Ops(1).DeleteChecked().count, 2);
    EXPECT_FALSE(fs::exists(pics + "sub"));
    EXPECT_TRUE(fs::is_directory(pics));

    // A picture stored straight in the picture folder: the folder itself may
    // go (the run start makes it again), its parent never.
    PictureOps ops = Ops(1);
    // An empty sub puts the picture straight in the picture folder.
    const std::vector<int32_t> top = Add(2, 1, "");
    SetState(top[0], PICSTATE_CHECKED);
    const std::string parent = dir.path().string();
    // An empty folder beside the picture folder, above which nothing must be removed.
    fs::create_directories(parent + "/empty-sibling");
    ui.answers = {IDYES};
    EXPECT_EQ(Ops(2).DeleteChecked().count, 1);
    // The parent of the picture folder survives even once the picture folder is empty.
    EXPECT_TRUE(fs::is_directory(parent));
    EXPECT_TRUE(fs::is_directory(parent + "/empty-sibling"));

    // Called directly on folders that are not below the picture folder, it removes neither, even
    // the empty one.
    RemoveEmptyPictureFolder(parent + "/empty-sibling/", pics);
    RemoveEmptyPictureFolder(parent + "/", pics);
    EXPECT_TRUE(fs::is_directory(parent + "/empty-sibling"));
}

TEST_F(PictureOpsTest, DeletingAndMovingOutEmptyTheirHashFoldersAway)
{
    const std::string target = dir.file("target");
    fs::create_directories(target);
    folderAnswer = target;
    // The same setup runs for delete and for move, so both must clean up a hash folder left empty.
    struct Step {
        const char* what;
        std::function<PictureOpResult(PictureOps&)> run;
    };
    const Step steps[] = {{"delete", [](PictureOps& ops) { return ops.DeleteChecked(); }},
                          {"move", [](PictureOps& ops) { return ops.MoveChecked(); }}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Folder "A" loses both its pictures, "B" one of two; the picture
        // folder stays.
        const std::string emptied = std::string("A") + step.what, kept = std::string("B") + step.what;
        // Hashed: each record's name carries its folder, and its folder is the picture folder
        // itself.
        const std::vector<int32_t> a = Add(1, 2, emptied, true);
        const std::vector<int32_t> b = Add(1, 2, kept, true);
        for (int32_t id : {a[0], a[1], b[0]})
            SetState(id, PICSTATE_CHECKED);
        ui.answers = {IDYES};
        PictureOps ops = Ops(1);
        // a[0], a[1] and b[0] are the three checked pictures.
        EXPECT_EQ(step.run(ops).count, 3);
        EXPECT_FALSE(fs::exists(pics + emptied));
        EXPECT_TRUE(fs::is_directory(pics + kept));
        EXPECT_TRUE(FileOf(b[1]));
        EXPECT_TRUE(fs::is_directory(pics));
    }
    // Only the move step puts files in the target: its three pictures by their bare names, with no
    // "A"/"B" subfolders.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 3)
        << "moved by name, without their hash folders";
}

TEST_F(PictureOpsTest, MoveCheckedNeverReplacesAFileAndDropsThePictures)
{
    const std::vector<int32_t> ids = Add(1, 4, "m");
    for (int i = 0; i < 3; ++i)
        SetState(ids[i], PICSTATE_CHECKED);
    const std::string target = dir.file("target");
    fs::create_directories(target);
    // A file of ids[0]'s name in the target forces a numbered name for it.
    const std::string name0 = Rec(ids[0]).localName;
    std::ofstream(target + "/" + name0) << "old file";
    // [2]'s name is taken by a folder in the target: it takes the next name.
    const std::string name2 = Rec(ids[2]).localName;
    fs::create_directories(target + "/" + name2);
    // A stored default path, which the folder dialog must start from.
    theSettings().WriteString("COPYMOVE", "DEFAULTPATH", "/srv/last");
    const int32_t before = db.GetCount();

    folderAnswer = "";  // Cancel in the folder dialog
    EXPECT_EQ(Ops(1).MoveChecked().status, PICOP_NOTHING);
    // The stored path comes back with a trailing slash added, while the setting itself is left
    // unchanged by the cancel.
    EXPECT_EQ(folderStarts.back(), "/srv/last/");
    EXPECT_EQ(theSettings().GetString("COPYMOVE", "DEFAULTPATH", ""), "/srv/last");

    folderAnswer = target;
    ui.answers = {IDNO};
    EXPECT_EQ(Ops(1).MoveChecked().status, PICOP_NOTHING);
    EXPECT_EQ(ui.questions.back(), "Are you sure to move these pictures?");
    EXPECT_TRUE(FileOf(ids[0]));

    ui.answers = {IDYES};
    const PictureOpResult r = Ops(1).MoveChecked();
    EXPECT_EQ(r.count, 3);
    // ids[0] and ids[2] found their names taken, by a file and by a folder.
    EXPECT_EQ(r.renamed, 2);
    // The chosen folder is reported with a trailing slash added.
    EXPECT_EQ(r.folder, target + "/");
    EXPECT_EQ(ui.messages.back(), "Move 3 pictures to " + target + "/.\n" +
                                      "2 of them were given a numbered name, as the folder already held a "
                                      "file of their name.");
    // A completed move stores its folder as the next default, with the slash.
    EXPECT_EQ(theSettings().GetString("COPYMOVE", "DEFAULTPATH", ""), target + "/");
    // The file already in the target keeps its content.
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + name0), "old file");
    // NumberedPicturePath(name, 2) puts " (2)" before the extension; the moved file arrives there.
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + NumberedPicturePath(name0, 2)), "picture " + name0);
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + NumberedPicturePath(name2, 2)), "picture " + name2);
    // The folder that took ids[2]'s name is left in place.
    EXPECT_TRUE(fs::is_directory(target + "/" + name2));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Rec(ids[i]).state, PICSTATE_DELETED);
    EXPECT_EQ(Rec(ids[3]).state, PICSTATE_NORMAL);
    // Only the three moved pictures leave the database.
    EXPECT_EQ(db.GetCount(), before - 3);
}

TEST_F(PictureOpsTest, CheckedPicturesOfOneNameFromTwoFoldersAllArrive)
{
    // Two tasks' folders each hold an a.jpg; both are moved, then copied back.
    fs::create_directories(pics + "t1");
    fs::create_directories(pics + "t2");
    std::vector<int32_t> ids;
    for (int task = 1; task <= 2; ++task) {
        NewPicture p;
        p.taskId = task;
        p.localName = "a.jpg";
        p.localFolder = pics + "t" + std::to_string(task) + "/";
        // Two different unique strings, so both records are stored although their names match.
        p.SetUniqueString("Usame" + std::to_string(task) + "xxxxxxxxxxxxxxxxxxx");
        // Each file's content names its task, so the target shows which source reached which name.
        std::ofstream(std::string(p.localFolder.view()) + "a.jpg") << "task " << task;
        const auto stored = db.AddPicture(p, nullptr);
        ASSERT_TRUE(stored);
        ids.push_back(stored->pictureId);
        SetState(stored->pictureId, PICSTATE_CHECKED);
    }
    const std::string copies = dir.file("copies");
    fs::create_directories(copies);
    folderAnswer = copies;
    // Ops(0) covers both tasks; the first picture keeps its name, the second finds it taken.
    EXPECT_EQ(Ops(0).CopyChecked().count, 2);
    EXPECT_EQ(kvtest::ReadFileBytes(copies + "/a.jpg"), "task 1");
    // Task 2's file arrives under the numbered name "a (2).jpg".
    EXPECT_EQ(kvtest::ReadFileBytes(copies + "/a (2).jpg"), "task 2");

    const std::string moved = dir.file("moved");
    fs::create_directories(moved);
    folderAnswer = moved;
    ui.answers = {IDYES};
    EXPECT_EQ(Ops(0).MoveChecked().count, 2);
    // Only task 2's file needed a numbered name, so the message reports one.
    EXPECT_EQ(ui.messages.back(), "Move 2 pictures to " + moved + "/.\n" +
                                      "1 of them were given a numbered name, as the folder already held a "
                                      "file of their name.");
    EXPECT_EQ(kvtest::ReadFileBytes(moved + "/a.jpg"), "task 1");
    EXPECT_EQ(kvtest::ReadFileBytes(moved + "/a (2).jpg"), "task 2");
}

TEST_F(PictureOpsTest, CopyCheckedNeverReplacesAFileAndChangesNoRecord)
{
    const std::vector<int32_t> ids = Add(1, 3);
    SetState(ids[0], PICSTATE_CHECKED);
    SetState(ids[2], PICSTATE_CHECKED);
    const std::string target = dir.file("copies");
    fs::create_directories(target);
    const std::string name0 = Rec(ids[0]).localName;
    std::ofstream(target + "/" + name0) << "old";
    // Even a write-protected file of that name stays as it is.
    std::ofstream(target + "/" + NumberedPicturePath(name0, 2)) << "older";
    // Read-only for its owner, so overwriting it would fail as well as being wrong.
    fs::permissions(target + "/" + NumberedPicturePath(name0, 2), fs::perms::owner_read);

    folderAnswer = "";
    EXPECT_EQ(Ops(1).CopyChecked().status, PICOP_NOTHING);
    // A cancelled copy writes no default path.
    EXPECT_EQ(theSettings().GetString("COPYMOVE", "DEFAULTPATH", "unset"), "unset");
    EXPECT_TRUE(ui.questions.empty());

    // A folder given with its slash is reported with just one slash, as the message below shows.
    folderAnswer = target + "/";
    thePictureListsChanged = false;
    const PictureOpResult r = Ops(1).CopyChecked();
    EXPECT_EQ(r.count, 2);
    // Only ids[0] needed a numbered name; ids[2]'s name was free.
    EXPECT_EQ(r.renamed, 1);
    // rfind with position 0 matches only at the start, so this checks the message's beginning.
    EXPECT_EQ(ui.messages.back().rfind("Copy 2 pictures to " + target + "/.\n1 of them", 0), 0u);
    EXPECT_TRUE(ui.questions.empty());  // copy asks nothing
    EXPECT_EQ(progress.back().title, "Searching picture for copy...");
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + name0), "old");
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + NumberedPicturePath(name0, 2)), "older");
    // ids[0]'s copy skipped both taken names and landed on number 3.
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + NumberedPicturePath(name0, 3)), "picture " + name0);
    EXPECT_EQ(kvtest::ReadFileBytes(target + "/" + Rec(ids[2]).localName), "picture " + Rec(ids[2]).localName);
    // No work file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 4);
    EXPECT_TRUE(FileOf(ids[0]));
    EXPECT_EQ(Rec(ids[0]).state, PICSTATE_CHECKED);
    // Copying changes no record, so no reload runs and the lists are not marked changed.
    EXPECT_EQ(syncs, 0);
    EXPECT_FALSE(thePictureListsChanged);
}

// Move and Copy that fail say so: how many pictures, the first one's path,
// and why; the pictures whose files stayed are kept as they were.
TEST_F(PictureOpsTest, FailedMovesAndCopiesAreCountedAndTold)
{
    // All three in folder "f" are checked.
    const std::vector<int32_t> ids = Add(1, 3, "f");
    for (const int32_t id : ids)
        SetState(id, PICSTATE_CHECKED);
    const std::string target = dir.file("out");
    fs::create_directories(target);
    folderAnswer = target;

    // Two copies onto a full disk: none is made, and the message says why.
    const std::string first = Rec(ids[0]).Path();
    {
        // The full disk lasts only for this scope, so the later move runs with room.
        kvtest::FullDisk full;
        ASSERT_TRUE(full.Active());
        const PictureOpResult r = Ops(1).CopyChecked();
        // None of the three copies was made, and each is counted as failed.
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.failed, 3);
    }
    ASSERT_FALSE(ui.messages.empty());
    // The message names the first failed picture, then in parentheses the target path and the
    // error text for EFBIG.
    EXPECT_EQ(ui.messages.back(), "Copy 0 pictures to " + target + "/.\n" +
                                      "3 pictures could not be copied. The first of them: " + first + " (" +
                                      target + "/" + std::string(Rec(ids[0]).localName) + ": " + std::strerror(EFBIG) + ")");
    // No partial file is left in the target after the failed copies.
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 0);

    // One picture whose file is gone: the other two move, it stays.
    fs::remove(Rec(ids[1]).Path());
    ui.answers = {IDYES};
    const PictureOpResult r = Ops(1).MoveChecked();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.failed, 1);
    // The failure text begins with the resource string, and a source-side error gives only the
    // source path and its error, with no target path.
    EXPECT_EQ(ui.messages.back(), "Move 2 pictures to " + target + "/.\n" + LoadString(62004) +
                                      Rec(ids[1]).Path() + " (" + std::strerror(ENOENT) + ")");
    // The picture whose file stayed keeps its checked state; moved ones are dropped.
    EXPECT_EQ(Rec(ids[1]).state, PICSTATE_CHECKED);
    EXPECT_EQ(Rec(ids[0]).state, PICSTATE_DELETED);
}

// A move or copy that fails says who refused it: the picture (it cannot be
// read or is not there) or the target (its folder cannot be written), so a
// target that refuses is never read as a fault of the project's own files.
TEST_F(PictureOpsTest, FailedMovesAndCopiesNameTheSideThatRefused)
{
    fs::create_directories(pics + "x");
    std::ofstream(pics + "x/p.jpg") << "p";
    const std::string picture = pics + "x/p.jpg";
    // A target in a folder that does not exist fails on the target side with ENOENT.
    const std::string noFolder = dir.file("no/such/folder") + "/p.jpg";
    const std::string aFile = dir.file("plainfile");
    std::ofstream(aFile) << "not a folder";
    // A target through a plain file fails on the target side with ENOTDIR.
    const std::string throughFile = aFile + "/p.jpg";
    // A source that does not exist fails on the picture side with ENOENT.
    const std::string missing = pics + "x/none.jpg";

    struct Case {
        const char* name;
        bool move;
        std::string from;
        std::string to;
        int error;
        bool atTarget;
    } cases[] = {
        {"copy into a missing folder", false, picture, noFolder, ENOENT, true},
        {"move into a missing folder", true, picture, noFolder, ENOENT, true},
        {"copy into a file", false, picture, throughFile, ENOTDIR, true},
        {"move into a file", true, picture, throughFile, ENOTDIR, true},
        {"copy of a missing picture", false, missing, dir.file("p.jpg"), ENOENT, false},
        {"move of a missing picture", true, missing, dir.file("p.jpg"), ENOENT, false},
    };
    for (const Case& c : cases) {
        PictureFileFailure failure;
        // The outcome and the failure details come back separately: a result value and the filled
        // PictureFileFailure.
        const PictureFileResult r = c.move ? MovePictureFile(c.from, c.to, pics, nullptr, false, &failure)
                                           : CopyPictureFile(c.from, c.to, nullptr, false, &failure);
        EXPECT_EQ(r, PictureFileResult::Failed) << c.name;
        EXPECT_EQ(failure.error, c.error) << c.name;
        EXPECT_EQ(failure.atTarget, c.atTarget) << c.name;
        const std::string why = std::strerror(c.error);
        // A target-side failure reads "from (to: why)"; a source-side one reads "from (why)", with
        // why being the strerror text of the error.
        EXPECT_EQ(PictureFailureText(c.from, c.to, failure),
                  c.from + " (" + (c.atTarget ? c.to + ": " + why : why) + ")")
            << c.name;
    }
    // None of the failed moves removed the source picture.
    EXPECT_TRUE(fs::exists(picture));

    // The bulk copy's message names the picture and the target that refused.
    const std::vector<int32_t> ids = Add(1, 2, "f");
    for (const int32_t id : ids)
        SetState(id, PICSTATE_CHECKED);
    // The chosen folder is a plain file, so every copy fails at the target with ENOTDIR.
    folderAnswer = aFile;
    const PictureOpResult r = Ops(1).CopyChecked();
    EXPECT_EQ(r.failed, 2);
    ASSERT_FALSE(ui.messages.empty());
    const std::string first = Rec(ids[0]).Path();
    // The folder is reported with a slash added to the plain file's path, and the first picture is
    // named with its refused target path.
    EXPECT_EQ(ui.messages.back(), "Copy 0 pictures to " + aFile + "/.\n" +
                                      "2 pictures could not be copied. The first of them: " + first + " (" + aFile +
                                      "/" + std::string(Rec(ids[0]).localName) + ": " + std::strerror(ENOTDIR) + ")");
}

TEST(PictureFilesTest, NumberedNamesGoBeforeTheExtension)
{
    // Each pair is a path and the name the test expects for number 2.
    const std::pair<std::string, std::string> cases[] = {
        {"/t/a.jpg", "/t/a (2).jpg"},
        {"/t/a", "/t/a (2)"},
        {"/t/a.b.png", "/t/a.b (2).png"},
        {"/t/.jpg", "/t/.jpg (2)"},
        {"/t.d/a", "/t.d/a (2)"},
        {"a.jpg", "a (2).jpg"},
    };
    for (const auto& [path, second] : cases) {
        // Number 1 returns the path unchanged.
        EXPECT_EQ(NumberedPicturePath(path, 1), path);
        EXPECT_EQ(NumberedPicturePath(path, 2), second);
    }
    // Numbers of more than one digit are written whole: "(12)".
    EXPECT_EQ(NumberedPicturePath("/t/a.jpg", 12), "/t/a (12).jpg");
}

TEST_F(PictureOpsTest, DroppingATasksPicturesKeepsOrDeletesTheFiles)
{
    // Three tasks, so the drop of one can be checked to leave the others alone.
    const std::vector<int32_t> keep = Add(1, 5);
    const std::vector<int32_t> other = Add(2, 3);
    const std::vector<int32_t> gone = Add(3, 5);
    // keep[1] is already deleted, so the drop counts four.
    SetState(keep[1], PICSTATE_DELETED);
    const int32_t before = db.GetCount();

    // Mode 1 drops the task's records and leaves their files on disk.
    EXPECT_EQ(Ops(1).DropTaskPictures(1), 1);
    EXPECT_EQ(progress.back().title, "Deleting picture of this task...");
    // Five pictures less the one already deleted.
    EXPECT_EQ(progress.back().total, 4);
    for (int32_t id : keep) {
        EXPECT_EQ(Rec(id).state, PICSTATE_DELETED);
        EXPECT_TRUE(FileOf(id));
    }
    EXPECT_EQ(db.GetCount(), before - 4);
    EXPECT_TRUE(ui.messages.empty());
    // Dropping shows no message and triggers no reload.
    EXPECT_EQ(syncs, 0);

    // Files deleted; one that cannot be keeps its picture.
    fs::remove(Rec(gone[2]).Path());
    // A folder where gone[2]'s file was cannot be deleted, so that picture must stay.
    fs::create_directories(Rec(gone[2]).Path());
    // Mode 0 deletes the files as well; a picture whose file is refused keeps its record.
    EXPECT_EQ(Ops(3).DropTaskPictures(0), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Rec(gone[i]).state, i == 2 ? PICSTATE_NORMAL : PICSTATE_DELETED) << i;
        // Only the refused gone[2] still has something on disk.
        EXPECT_EQ(FileOf(gone[i]), i == 2) << i;
    }
    for (int32_t id : other)
        EXPECT_EQ(Rec(id).state, PICSTATE_NORMAL);

    // Cancel: 0, and what was dropped stays dropped.
    EXPECT_EQ(Ops(2, 2).DropTaskPictures(1), 0);
    EXPECT_EQ(Rec(other[0]).state, PICSTATE_DELETED);
    EXPECT_EQ(Rec(other[1]).state, PICSTATE_DELETED);
    // Only the third picture of task 2, after the cancel, stays normal.
    EXPECT_EQ(Rec(other[2]).state, PICSTATE_NORMAL);
}

TEST_F(PictureOpsTest, RemovedSelectedRowClosesUpPullsTheNextPageOrShowsTheLastPage)
{
    const std::vector<int32_t> ids = Add(1, 10);  // pages of 4: 4, 4, 2
    CPictureList& list = db.GetPictureList();
    list.SetTaskFilter(1);

    // A full page that is not the last: the first picture of the next page
    // fills the gap.
    SetState(ids[1], PICSTATE_DELETED);
    // The counters describe 10 pictures in three pages of 4, 4 and 2, with 4 rows on the page
    // shown.
    PageCounters c{4, 10, 3, 3, 1, 4};
    RemovedRowPlan p = PlanRemovedRow(c, list, 1, 1, true);
    EXPECT_EQ(p.fill, RemovedRowFill::PullNext);
    ASSERT_TRUE(p.pulled);
    // ids[4], the first picture of the next page, moves up into the gap.
    EXPECT_EQ(p.pulled->pictureId, ids[4]);
    EXPECT_EQ(c.rowsOnPage, 4);
    EXPECT_EQ(c.pictureCount, 9);
    // The checked count drops by one, from 3 to 2.
    EXPECT_EQ(c.checkedCount, 2);
    // 9 pictures still fill three pages of 4, so the page count stays 3.
    EXPECT_EQ(c.pageCount, 3);
    EXPECT_EQ(p.selectRow, 1);

    // The last page with rows left: they close up; the last row is selected
    // when the removed one was past it.
    SetState(ids[9], PICSTATE_DELETED);
    c = {4, 9, 0, 3, 3, 2};
    // Nine pictures, the last page holding ids[8] and ids[9]; removing row 1 leaves one row.
    p = PlanRemovedRow(c, list, 1, 1, false);
    EXPECT_EQ(p.fill, RemovedRowFill::CloseUp);
    EXPECT_EQ(c.rowsOnPage, 1);
    // The removed row 1 was past the one row left, so row 0 is selected.
    EXPECT_EQ(p.selectRow, 0);

    // The only picture of the last page: one page less, show the last page.
    SetState(ids[8], PICSTATE_DELETED);
    c = {4, 8, 0, 3, 3, 1};
    // Eight pictures and the last page holds only ids[8]; removing it leaves 7, which fit in two
    // pages of 4.
    p = PlanRemovedRow(c, list, 1, 0, false);
    EXPECT_EQ(p.fill, RemovedRowFill::ShowLastPage);
    EXPECT_EQ(c.pageCount, 2);
    EXPECT_EQ(c.pictureCount, 7);
    // -1: no row of the current page is selected, since the view moves to the last page.
    EXPECT_EQ(p.selectRow, -1);
}

// The file primitives on their own, including what lies outside.
TEST_F(PictureOpsTest, PictureFilesRemoveOnlyRegularFilesBelowThePictureFolder)
{
    fs::create_directories(pics + "x");
    const std::string outsideDir = dir.file("elsewhere");
    fs::create_directories(outsideDir);
    std::ofstream(outsideDir + "/f.jpg") << "f";
    // A folder link inside the picture folder that points outside it.
    fs::create_directory_symlink(outsideDir, pics + "escape");
    std::ofstream(pics + "x/plain.jpg") << "p";
    std::ofstream(pics + "x/file") << "f";

    struct Case {
        const char* name;
        std::string path;
        PictureFileResult want;
        bool stays;
    } cases[] = {
        {"plain file", pics + "x/plain.jpg", PictureFileResult::Done, false},
        {"missing file", pics + "x/none.jpg", PictureFileResult::Gone, false},
        {"missing folder", pics + "nofolder/none.jpg", PictureFileResult::Gone, false},
        {"through a file", pics + "x/file/none.jpg", PictureFileResult::Gone, false},
        {"a folder", pics + "x", PictureFileResult::Refused, true},
        {"through a linked folder", pics + "escape/f.jpg", PictureFileResult::Refused, true},
        {"outside", outsideDir + "/f.jpg", PictureFileResult::Refused, true},
        {"relative climb", pics + "x/../../elsewhere/f.jpg", PictureFileResult::Refused, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeletePictureFile(c.path, pics), c.want) << c.name;
        if (c.stays) {
            EXPECT_TRUE(fs::exists(c.path)) << c.name;
        }
    }
    // Without a picture folder nothing is deleted.
    std::ofstream(pics + "x/plain.jpg") << "p";
    // An empty picture folder lets nothing be deleted.
    EXPECT_EQ(DeletePictureFile(pics + "x/plain.jpg", ""), PictureFileResult::Refused);
    // A move takes the same care of its source.
    EXPECT_EQ(MovePictureFile(outsideDir + "/f.jpg", pics + "x/g.jpg", pics), PictureFileResult::Refused);
    EXPECT_TRUE(fs::exists(outsideDir + "/f.jpg"));
    // A move of a missing source is Failed, where a delete of a missing file is Gone.
    EXPECT_EQ(MovePictureFile(pics + "x/none.jpg", pics + "x/g.jpg", pics), PictureFileResult::Failed);
    // The name after the last slash, or the whole text when there is none.
    EXPECT_EQ(PictureFileName("a/b/c.jpg"), "c.jpg");
    EXPECT_EQ(PictureFileName("c.jpg"), "c.jpg");
}

TEST_F(PictureOpsTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    struct stat a {}, b {};
    // /dev/shm is used only when it is on another device than the picture folder; otherwise the
    // test is skipped.
    if (::stat(pics.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    kvtest::TempDir shm{"/dev/shm/kv-picops"};
    std::ofstream(pics + "m.jpg") << "moving";
    // A file already at the target name forces the move to a numbered name.
    std::ofstream(shm.file("m.jpg")) << "kept";
    std::string placed;
    // The path actually written is returned through placed.
    EXPECT_EQ(MovePictureFile(pics + "m.jpg", shm.file("m.jpg"), pics, &placed), PictureFileResult::Done);
    EXPECT_FALSE(fs::exists(pics + "m.jpg"));
    EXPECT_EQ(placed, shm.file("m (2).jpg"));
    EXPECT_EQ(kvtest::ReadFileBytes(shm.file("m.jpg")), "kept");
    EXPECT_EQ(kvtest::ReadFileBytes(placed), "moving");
    // Only the kept file and the moved one are in the folder, so no work file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(shm.path()), fs::directory_iterator()), 2);
}

} // namespace
} // namespace kv
