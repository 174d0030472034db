/*
 * Checks CTaskList, an ordered list of task records. AddTask gives each record the id after
 * LastTaskId, except the default record with id 0, which keeps it and is not counted; the folder
 * name is the task name with '/' and ':' turned into '_'. UpdateTask marks the list dirty only
 * when the record differs, and DeleteTask returns the new count or -1 without reusing ids.
 * SortTasks keeps the default record first and sorts the rest stably by id, name or start URL.
 */
#include "core/TaskList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TaskRecord Task(int32_t id, std::string_view name, std::string_view url = "")
{
    TaskRecord r;
    r.id = id;
    r.name = name;
    r.startUrl = url;
    return r;
}

std::vector<std::string> Names(const CTaskList& list)
{
    std::vector<std::string> out;
    for (const TaskRecord& t : list.Tasks())
        out.push_back(t.name.str());
    return out;
}

TEST(TaskList, AddGivesTheNextIdButKeepsTheDefaultRecord)
{
    CTaskList list;
    EXPECT_EQ(list.AddTask(Task(0, "Project")), 0);
    EXPECT_EQ(list.LastTaskId(), 0);
    EXPECT_EQ(list.TaskCount(), 0);
    EXPECT_TRUE(list.IsDirty());

    list.SetLastTaskId(3);
    // With LastTaskId 3 the record gets 4; the 7 it carried is ignored.
    EXPECT_EQ(list.AddTask(Task(7, "a/b")), 4);
    EXPECT_EQ(list.LastTaskId(), 4);
    EXPECT_EQ(list.TaskCount(), 1);
    const TaskRecord* t = list.FindTask(4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->folderName, "a_b");
    EXPECT_EQ(list.FindTask(7), nullptr);
}

TEST(TaskList, UpdateOnlyWhenTheRecordDiffers)
{
    CTaskList list;
    list.AddTask(Task(0, "Project"));
    const int32_t id = list.AddTask(Task(1, "Cats"));
    list.SetDirty(false);

    TaskRecord same = *list.FindTask(id);
    // An identical record still counts as updated but leaves the list clean.
    EXPECT_EQ(list.UpdateTask(id, same), 1);
    EXPECT_FALSE(list.IsDirty());

    TaskRecord changed = same;
    changed.checkState = 1;
    changed.name = "Cats:2";
    EXPECT_EQ(list.UpdateTask(id, changed), 1);
    EXPECT_TRUE(list.IsDirty());
    EXPECT_EQ(list.FindTask(id)->checkState, 1);
    EXPECT_EQ(list.FindTask(id)->folderName, "Cats_2");

    EXPECT_EQ(list.UpdateTask(99, changed), 0);
}

TEST(TaskList, DeleteReturnsTheNewCount)
{
    CTaskList list;
    list.AddTask(Task(0, "Project"));
    list.AddTask(Task(1, "a"));
    list.AddTask(Task(1, "b"));
    EXPECT_EQ(list.TaskCount(), 2);
    EXPECT_EQ(list.DeleteTask(1), 1);
    // Id 1 is already gone, so the second delete returns -1.
    EXPECT_EQ(list.DeleteTask(1), -1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Project", "b"}));
    EXPECT_EQ(list.LastTaskId(), 2) << "ids are never given out twice";
}

TEST(TaskList, SortKeepsTheDefaultRecordFirstAndIsStable)
{
    CTaskList list;
    // "zzz default" would sort last by name, yet it stays first.
    list.AddTask(Task(0, "zzz default", "http://m/"));
    for (const char* name : {"alpha", "Zeta", "beta", "alpha"})
        list.AddTask(Task(1, name, std::string("http://") + name + "/"));
    // Ids 1..4; mark the two "alpha" tasks apart by URL.
    list.FindTask(4)->startUrl = "http://a2/";

    struct Case {
        int column;
        bool ascending;
        std::vector<int32_t> ids;
    };
    // Each sort starts from the order the previous one left, so stability shows in which "alpha"
    // comes first.
    const std::vector<Case> cases = {
        {1, true, {0, 2, 1, 4, 3}},   // byte order: "Zeta" < "alpha" < "beta"; equal names keep their order
        {1, false, {0, 3, 1, 4, 2}},  // descending, still stable
        {2, true, {0, 2, 4, 1, 3}},   // by start URL: "http://Zeta/" < "http://a2/" < ...
        {0, false, {0, 4, 3, 2, 1}},
        {0, true, {0, 1, 2, 3, 4}},
        {3, true, {0, 1, 2, 3, 4}},   // unknown column: unchanged
    };
    for (const Case& c : cases) {
        list.SortTasks(c.column, c.ascending);
        std::vector<int32_t> ids;
        for (const TaskRecord& t : list.Tasks())
            ids.push_back(t.id);
        EXPECT_EQ(ids, c.ids) << "column " << c.column << " ascending " << c.ascending;
    }
}

TEST(TaskList, SortByIdIsNumeric)
{
    CTaskList list;
    list.AddTask(Task(0, "Project"));
    list.SetLastTaskId(8);
    list.AddTask(Task(1, "ten"));   // 9
    list.AddTask(Task(1, "nine"));  // 10
    // Changing id 9 to 100 puts it before id 10 in list order, so the sort has to move it.
    list.FindTask(9)->id = 100;
    list.SortTasks(0, true);
    EXPECT_EQ(list.Tasks()[1].id, 10);
    EXPECT_EQ(list.Tasks()[2].id, 100);
}

} // namespace
