// Many state and rating changes written at once: the same bytes as one field
// update at a time, both lists and the count kept in step, damaged records
// left alone, and nothing written in a read-only project.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/PictureDatabase.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "tests/support/TempDir.h"

namespace {

using Change = CPictureDatabase::FieldChange;

// Two databases are built with the same pictures in separate folders: one takes every change
// through ApplyFieldChanges, the other through SetRating and SetState one at a time, so their
// files can be compared byte for byte.
class PictureDatabaseBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The read-only flag and the search list are globals, so each test starts and ends with
        // them reset to keep one test's setting from reaching the next.
        theProjectReadOnly = false;
        theSearchPictureList.Clear();
        std::filesystem::create_directories(dir.file("a"));
        std::filesystem::create_directories(dir.file("b"));
        ASSERT_EQ(batch.Create(dir.file("a/KestInfo.dat")), 1);
        ASSERT_EQ(single.Create(dir.file("b/KestInfo.dat")), 1);
        // Both databases get each picture in the same order, so picture i has ID i+1 in both, with
        // task 1+i%3.
        for (int i = 0; i < 40; ++i)
            for (CPictureDatabase* db : {&batch, &single}) {
                NewPicture p;
                p.taskId = 1 + i % 3;
                p.localName = "p" + std::to_string(i) + ".jpg";
                p.localFolder = "/pictures/";
                p.SetUniqueString("Q" + std::to_string(100000 + i) + "zzzzzzzzzzzzzz");
                ASSERT_TRUE(db->AddPicture(p, nullptr));
            }
    }
    void TearDown() override
    {
        theProjectReadOnly = false;
        theSearchPictureList.Clear();
    }
    // Recovers the task from an ID using that order: ID 8 came from i = 7, so its task is 1 + 7 %
    // 3 = 2.
    static int32_t TaskOf(int32_t id) { return 1 + (id - 1) % 3; }

    kvtest::TempDir dir{"kv-picdb-batch"};
    CPictureDatabase batch, single;
};

TEST_F(PictureDatabaseBatchTest, WritesTheSameBytesAsOneUpdateAtATime)
{
    std::vector<Change> changes;
    for (int32_t id = 1; id <= 40; ++id) {
        // Every ID divisible by 5 has its rating cleared to zero; the rest get '0' plus id % 6, so
        // ID 8 gets '2'.
        const char rating = id % 5 == 0 ? '\0' : char('0' + id % 6);
        changes.push_back({TaskOf(id), id, Change::Rating, rating});
        ASSERT_EQ(single.SetRating(TaskOf(id), id, rating), 1);
        if (id % 4 == 0) {
            // Every fourth ID also gets a state: multiples of 8 are deleted and the others
            // checked. That gives 40 rating changes and 10 state changes, 50 in all.
            changes.push_back({TaskOf(id), id, Change::State, char(id % 8 == 0 ? PICSTATE_DELETED : PICSTATE_CHECKED)});
            ASSERT_EQ(single.SetState(TaskOf(id), id, id % 8 == 0 ? PICSTATE_DELETED : PICSTATE_CHECKED), 1);
        }
    }
    // Unknown pictures are left out and reported.
    changes.push_back({1, 999, Change::State, char(PICSTATE_CHECKED)});
    // Picture 1 was added with task 1, so looking it up under task 2 finds nothing.
    changes.push_back({2, 1, Change::State, char(PICSTATE_CHECKED)});  // picture 1 is task 1's
    // A copy of the batch's records goes into the search list so the test can see the batch's
    // changes reach it too.
    theSearchPictureList.Assign(batch.GetPictureList().GetRecords());

    std::vector<uint8_t> applied;
    EXPECT_EQ(batch.ApplyFieldChanges(changes, &applied), 50);
    EXPECT_EQ(std::count(applied.begin(), applied.end(), 1), 50);
    EXPECT_EQ(applied[applied.size() - 1], 0);
    EXPECT_EQ(applied[applied.size() - 2], 0);
    EXPECT_EQ(batch.GetCount(), single.GetCount());
    // 40 pictures, less the 5 whose IDs are divisible by 8 and so were marked deleted.
    EXPECT_EQ(batch.GetCount(), 35);
    batch.Close();
    single.Close();
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("a/KestInfo.dat")), kvtest::ReadFileBytes(dir.file("b/KestInfo.dat")));
    const auto inSearch = theSearchPictureList.FindRecord(TaskOf(8), 8);
    ASSERT_TRUE(inSearch);
    EXPECT_EQ(inSearch->state, PICSTATE_DELETED);
    EXPECT_EQ(inSearch->rating, '2');
}

TEST_F(PictureDatabaseBatchTest, ADamagedRecordIsLeftAloneAndReadOnlyWritesNothing)
{
    // Picture 7's stored offset no longer points at its lines.
    batch.GetPictureList().ModifyPicture(TaskOf(7), 7, [](PictureRecord& r) {
        // A shift of 3 makes the stored offset miss the start of the record's lines, so the write
        // for picture 7 fails with PRJERR_WRITE and leaves its state as it was.
        r.recordOffset += 3;
        return true;
    });
    const std::string before = kvtest::ReadFileBytes(dir.file("a/KestInfo.dat"));
    std::vector<Change> changes{{TaskOf(6), 6, Change::State, char(PICSTATE_CHECKED)},
                                {TaskOf(7), 7, Change::State, char(PICSTATE_CHECKED)}};
    std::vector<uint8_t> applied;
    EXPECT_EQ(batch.ApplyFieldChanges(changes, &applied), 1);
    EXPECT_EQ(applied, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(batch.GetLastError(), PRJERR_WRITE);
    EXPECT_EQ(batch.GetPictureList().FindRecord(TaskOf(7), 7)->state, PICSTATE_NORMAL);
    const std::string after = kvtest::ReadFileBytes(dir.file("a/KestInfo.dat"));
    ASSERT_EQ(after.size(), before.size());
    // "<r>\r\n" is 5 bytes and "<a>" 3 more, so the state digit sits 8 bytes past the record's
    // offset; the first changed byte being there shows nothing else was written.
    EXPECT_EQ(std::mismatch(before.begin(), before.end(), after.begin()).first - before.begin(),
              batch.GetPictureList().FindRecord(TaskOf(6), 6)->recordOffset + 8);  // only 6's state byte

    // An offset past the end spoils the stretch read: the others still go.
    const int32_t size = static_cast<int32_t>(after.size());
    // Ten bytes before the end of the file cannot hold a whole record, so picture 39's change
    // fails while picture 38's change in the same call still goes through.
    batch.GetPictureList().ModifyPicture(TaskOf(39), 39, [&](PictureRecord& r) {
        r.recordOffset = size - 10;
        return true;
    });
    EXPECT_EQ(batch.ApplyFieldChanges({{TaskOf(38), 38, Change::Rating, '5'}, {TaskOf(39), 39, Change::Rating, '5'}},
                                      &applied),
              1);
    EXPECT_EQ(applied, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(batch.GetPictureList().FindRecord(TaskOf(38), 38)->rating, '5');
    const std::string afterEnd = kvtest::ReadFileBytes(dir.file("a/KestInfo.dat"));

    // With the project read-only, no change is applied: the call returns 0, the state in memory
    // stays normal, and the file keeps the bytes of the previous call.
    theProjectReadOnly = true;
    EXPECT_EQ(batch.ApplyFieldChanges({{TaskOf(9), 9, Change::State, char(PICSTATE_DELETED)}}), 0);
    EXPECT_EQ(batch.GetPictureList().FindRecord(TaskOf(9), 9)->state, PICSTATE_NORMAL);
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("a/KestInfo.dat")), afterEnd);
}

} // namespace
