// The picture list: the thirteen sort kinds (order, direction, stability),
// sorts skipped while nothing changed, the task filter, paging, lookups and
// the duplicate test.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/PictureList.h"

namespace {

PictureRecord Rec(int32_t id, int32_t task = 1, uint8_t state = PICSTATE_NORMAL)
{
    PictureRecord r;
    r.pictureId = id;
    r.taskId = task;
    r.state = state;
    r.recordOffset = 112 + id;
    char unique[21];
    std::snprintf(unique, sizeof unique, "U-%017dZ", id);
    r.SetUniqueString(unique);
    return r;
}

std::vector<int32_t> Ids(const std::vector<PictureRecord>& records)
{
    std::vector<int32_t> ids;
    for (const PictureRecord& r : records)
        ids.push_back(r.pictureId);
    return ids;
}

// The key of each sort kind, from the table of kinds, written out here once
// more so that the list's own table is checked against it.
int64_t KindKey(int kind, const PictureRecord& r, std::string* text)
{
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return s;
    };
    switch (kind) {
    case 0: return static_cast<unsigned char>(r.rating);
    case 1: *text = lower(r.sourceName.str()); return 0;
    case 2: return r.fileSize;
    case 3: return r.mediaType;
    case 4: return r.fileTime;
    case 5: return r.downloadTime;
    case 6: *text = lower(r.notes.str()); return 0;
    case 7: *text = lower(r.referrer); return 0;
    case 8: return r.width;
    case 9: return r.height;
    case 10: return static_cast<int32_t>(static_cast<uint32_t>(int64_t(r.width) * r.height));
    case 11: return r.resolution;
    case 12: *text = lower(r.localName); return 0;
    }
    return 0;
}

// Records whose keys take few values, so every kind has many ties.
std::vector<PictureRecord> TieRichRecords(int n)
{
    std::mt19937 rng(7);
    const char* names[] = {"apple", "Banana", "cherry", "APPLE", "banana2", ""};
    const char ratings[] = {' ', '0', '1', '5', '3'};
    std::vector<PictureRecord> out;
    for (int i = 1; i <= n; ++i) {
        PictureRecord r = Rec(i, 1 + int(rng() % 3));
        r.rating = ratings[rng() % 5];
        r.sourceName = names[rng() % 6];
        r.localName = names[rng() % 6];
        r.notes = names[rng() % 6];
        r.referrer = std::string("http://") + names[rng() % 6];
        r.fileSize = int32_t(rng() % 4) * 1000;
        r.mediaType = uint8_t(rng() % 4);
        r.fileTime = int32_t(rng() % 3) - 1;
        r.downloadTime = int32_t(rng() % 3) * 50;
        r.width = int32_t(rng() % 3) * 70000;  // 70000 x 70000 wraps below zero
        r.height = int32_t(rng() % 3) * 70000;
        r.resolution = int32_t(rng() % 3) * 72;
        out.push_back(r);
    }
    return out;
}

TEST(PictureList, EveryKindSortsStablyInBothDirections)
{
    for (int kind = 0; kind < 13; ++kind) {
        for (bool ascending : {true, false}) {
            CPictureList list;
            const std::vector<PictureRecord> records = TieRichRecords(60);
            list.Assign(records);
            const std::vector<PictureRecord> before = list.GetRecords();
            list.Sort(kind, ascending);
            const std::vector<PictureRecord> after = list.GetRecords();
            ASSERT_EQ(after.size(), before.size());
            // Position of each id before the sort, for the stability check.
            std::map<int32_t, size_t> was;
            for (size_t i = 0; i < before.size(); ++i)
                was[before[i].pictureId] = i;
            for (size_t i = 1; i < after.size(); ++i) {
                std::string ta, tb;
                const int64_t a = KindKey(kind, after[i - 1], &ta);
                const int64_t b = KindKey(kind, after[i], &tb);
                const int c = ta != tb ? (ta < tb ? -1 : 1) : (a != b ? (a < b ? -1 : 1) : 0);
                if (c == 0)
                    EXPECT_LT(was[after[i - 1].pictureId], was[after[i].pictureId])
                        << "kind " << kind << " not stable at " << i;
                else
                    EXPECT_EQ(c < 0, ascending) << "kind " << kind << " out of order at " << i;
            }
            static const int kAscendingMethod[13] = {13, 1, 19, 9, 5, 7, 11, 17, 21, 23, 25, 27, 3};
            EXPECT_EQ(list.SortMethod(), kAscendingMethod[kind] + (ascending ? 0 : 1)) << "kind " << kind;
        }
    }
}

TEST(PictureList, NamedCasesOfTheSortKinds)
{
    CPictureList list;
    PictureRecord a = Rec(1), b = Rec(2), c = Rec(3);
    a.notes = "cherry";
    b.notes = "apple";
    c.notes = "Banana";
    list.Assign({a, b, c});
    list.Sort(6, true);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{2, 3, 1}));

    // Rating: a blank (downloaded) before "0" before "5".
    a.rating = '5';
    b.rating = ' ';
    c.rating = '0';
    list.Assign({a, b, c});
    list.Sort(0, true);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{2, 3, 1}));

    // Equal sizes keep their order in both directions.
    a.fileSize = 10;
    b.fileSize = 10;
    c.fileSize = 5;
    list.Assign({a, b, c});
    list.Sort(2, false);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{1, 2, 3}));
    list.Sort(2, true);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{3, 1, 2}));

    // Only ASCII letters fold: "\xC9" (E acute in Windows-1252) sorts after "z".
    a.sourceName = "\xC9t\xE9";
    b.sourceName = "Zebra";
    c.sourceName = "alpha";
    list.Assign({a, b, c});
    list.Sort(1, true);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{3, 2, 1}));

    // Kinds 13 and above, and negative ones, change nothing.
    list.Sort(13, true);
    list.Sort(-1, false);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{3, 2, 1}));
}

TEST(PictureList, SortByTheCurrentMethodIsSkippedUntilRecordsAreAdded)
{
    CPictureList list;
    PictureRecord a = Rec(1), b = Rec(2), c = Rec(3);
    a.fileSize = 30;
    b.fileSize = 20;
    c.fileSize = 10;
    list.Assign({a, b, c});
    list.Sort(2, true);  // size ascending: 3 2 1
    EXPECT_EQ(list.SortMethod(), 19);
    EXPECT_FALSE(list.IsUnsorted());
    // A replaced record does not mark the list unsorted: the re-sort of a
    // filter change is skipped.
    a.fileSize = 1;
    list.ReplacePicture(a);
    list.SetTaskFilter(0);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{3, 2, 1}));
    // An added record does: the filter change sorts again.
    PictureRecord d = Rec(4);
    d.fileSize = 15;
    list.Add(d);
    EXPECT_TRUE(list.IsUnsorted());
    list.SetTaskFilter(0);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{1, 3, 4, 2}));
    // Sort always sorts.
    a.fileSize = 100;
    list.ReplacePicture(a);
    list.Sort(2, true);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{3, 4, 2, 1}));
}

TEST(PictureList, TaskFilterGroupsAndUngroups)
{
    CPictureList list;
    std::vector<PictureRecord> records;
    const int32_t tasks[] = {2, 1, 2, 3, 1, 2};
    for (int i = 0; i < 6; ++i) {
        PictureRecord r = Rec(i + 1, tasks[i]);
        r.fileSize = 100 - i;  // size ascending reverses the ids
        records.push_back(r);
    }
    list.Assign(records);
    list.Sort(2, true);
    const std::vector<int32_t> plain{6, 5, 4, 3, 2, 1};
    EXPECT_EQ(Ids(list.GetRecords()), plain);

    list.SetTaskFilter(2);  // grouped by task, each group by size
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{5, 2, 6, 3, 1, 4}));
    EXPECT_EQ(list.SortMethod(), 19);
    EXPECT_EQ(list.ShownCount(), 3);
    list.SetTaskFilter(3);  // from one task to another: no sort
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{5, 2, 6, 3, 1, 4}));
    EXPECT_EQ(list.ShownCount(), 1);
    list.SetTaskFilter(0);  // back to all: the plain order
    EXPECT_EQ(Ids(list.GetRecords()), plain);
    EXPECT_EQ(list.ShownCount(), 6);

    // Sorting while filtered keeps the grouping.
    list.SetTaskFilter(1);
    list.Sort(2, false);
    EXPECT_EQ(Ids(list.GetRecords()), (std::vector<int32_t>{2, 5, 1, 3, 6, 4}));
    EXPECT_EQ(list.SortMethod(), 20);
}

TEST(PictureList, PagesOfATaskWithDeletedRecords)
{
    // 30 records of task 5 between records of other tasks; records 3, 10 and
    // 26 are deleted; three are checked.
    CPictureList list;
    std::vector<PictureRecord> records{Rec(100, 4)};
    for (int i = 1; i <= 30; ++i)
        records.push_back(Rec(i, 5, (i == 3 || i == 10 || i == 26) ? PICSTATE_DELETED
                                    : (i % 10 == 1) ? PICSTATE_CHECKED : PICSTATE_NORMAL));
    records.push_back(Rec(200, 6));
    list.Assign(records);
    list.SetTaskFilter(5);
    EXPECT_EQ(list.ShownCount(), 27);
    EXPECT_EQ(list.CheckedCount(), 3);

    // Page 2 of 24 holds the 25th to 27th records not deleted: ids 28, 29, 30.
    EXPECT_EQ(list.LoadPage(5, 24, 2), 3);
    EXPECT_EQ(Ids(list.GetPage()), (std::vector<int32_t>{28, 29, 30}));
    EXPECT_EQ(list.LoadPage(5, 24, 1), 24);
    EXPECT_EQ(list.GetPage().front().pictureId, 1);
    EXPECT_EQ(list.GetPage().back().pictureId, 27);
    EXPECT_EQ(list.LoadPage(5, 24, 3), 0);
    EXPECT_EQ(list.LoadPage(7, 24, 1), 0);   // no such task

    // The last of a page only when the page is full.
    EXPECT_EQ(list.GetLastOfPage(5, 24, 1)->pictureId, 27);
    EXPECT_FALSE(list.GetLastOfPage(5, 24, 2));
    EXPECT_EQ(list.GetLastOfPage(5, 3, 9)->pictureId, 30);

    // FindPageOf counts the records not deleted before the picture.
    EXPECT_EQ(list.FindPageOf(5, 24, 27), 1);   // the 24th
    EXPECT_EQ(list.FindPageOf(5, 24, 28), 2);   // the 25th
    EXPECT_EQ(list.FindPageOf(5, 24, 3), -1);   // deleted
    EXPECT_EQ(list.FindPageOf(5, 24, 100), -1); // another task's
    EXPECT_EQ(list.FindPageOf(0, 24, 100), 1);
    EXPECT_EQ(list.FindPageOf(0, 24, 200), 2);
    EXPECT_EQ(list.FindPageOf(7, 24, 1), -1);

    // A page size below 1 counts as 1; a page below 1 is the first.
    EXPECT_EQ(list.LoadPage(5, 0, 2), 1);
    EXPECT_EQ(list.GetPage().front().pictureId, 2);
    EXPECT_EQ(list.FindPageOf(5, 0, 28), 25);
    EXPECT_EQ(list.FindPageOf(5, -3, 1), 1);
    EXPECT_EQ(list.LoadPage(5, 24, 0), 24);
    EXPECT_EQ(list.GetLastOfPage(5, 0, 27)->pictureId, 30);

    // Deleting a record moves the later ones up a place.
    PictureRecord r = *list.FindRecord(5, 27);
    r.state = PICSTATE_DELETED;
    list.ReplacePicture(r);
    EXPECT_EQ(list.FindPageOf(5, 24, 28), 1);
    EXPECT_EQ(list.LoadPage(5, 24, 2), 2);
}

TEST(PictureList, EmptyListAndPageEdges)
{
    CPictureList list;
    EXPECT_EQ(list.LoadPage(0, 24, 1), 0);
    EXPECT_FALSE(list.GetLastOfPage(0, 24, 1));
    EXPECT_EQ(list.FindPageOf(0, 24, 1), -1);
    EXPECT_FALSE(list.FindPicture(1));

    std::vector<PictureRecord> records;
    for (int i = 1; i <= 24; ++i)
        records.push_back(Rec(i));
    list.Assign(records);
    EXPECT_EQ(list.GetLastOfPage(0, 24, 1)->pictureId, 24);
    list.Assign(std::vector<PictureRecord>(records.begin(), records.end() - 1));
    EXPECT_FALSE(list.GetLastOfPage(0, 24, 1));
    EXPECT_EQ(list.LoadPage(0, INT32_MAX, INT32_MAX), 0);  // no overflow
    EXPECT_EQ(list.LoadPage(0, INT32_MAX, 1), 23);
}

TEST(PictureList, FindPictureStopsAtTheFirstRecordWithTheId)
{
    CPictureList list;
    list.Assign({Rec(1), Rec(7, 1, PICSTATE_DELETED), Rec(7, 2), Rec(9)});
    EXPECT_FALSE(list.FindPicture(7));  // the first is deleted: none
    EXPECT_EQ(list.FindPicture(9)->pictureId, 9);
    EXPECT_EQ(list.FindRecord(2, 7)->taskId, 2);
    EXPECT_EQ(list.FindPageOf(0, 1, 7), 2);  // the first 7 not deleted
    PictureRecord r = Rec(7, 2);
    r.notes = "changed";
    EXPECT_EQ(list.ReplacePicture(r), 1);
    EXPECT_EQ(list.FindRecord(2, 7)->notes.view(), "changed");
    EXPECT_EQ(list.ReplacePicture(Rec(8)), 0);
}

TEST(PictureList, DuplicateTestComparesCharacters3To19)
{
    CPictureList list;
    PictureRecord a = Rec(1);
    a.SetUniqueString("ab0123456789ABCDEFGz");
    PictureRecord d = Rec(2, 1, PICSTATE_DELETED);
    d.SetUniqueString("xxDELETEDxxxxxxxxxxx");
    PictureRecord s = Rec(3);
    s.SetUniqueString("xxshort");
    list.Assign({a, d, s});

    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"ab0123456789ABCDEFGz", 1},
        {"ZZ0123456789ABCDEFGz", 1},        // the first two characters are not compared
        {"ab0123456789ABCDEFGy", 1},        // nor the twentieth
        {"ab0123456789ABCDEFGzQQ", 1},      // nor the 21st and 22nd
        {"ab0123456789ABCDEFHz", 0},        // the 19th is
        {"ab1123456789ABCDEFGz", 0},        // the 3rd is
        {"ab0123456789abcdefGz", 0},        // case matters
        {"..DELETEDxxxxxxxxxxx", 1},        // deleted records count
        {"..short", 1},
        {"..shor", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.HasUniqueString(c.text), c.expected) << c.text;

    // A replaced record's old string is gone, its new one found; one of two
    // equal strings going leaves the other.
    PictureRecord twin = Rec(4);
    twin.SetUniqueString("qqTWINxxxxxxxxxxxxxx");
    list.Add(twin);
    twin.pictureId = 5;
    list.Add(twin);
    twin.SetUniqueString("qqOTHERxxxxxxxxxxxxx");
    list.ReplacePicture(twin);
    EXPECT_EQ(list.HasUniqueString("..TWINxxxxxxxxxxxxxx"), 1);
    EXPECT_EQ(list.HasUniqueString("..OTHERxxxxxxxxxxxxx"), 1);
    twin.pictureId = 4;
    list.ReplacePicture(twin);
    EXPECT_EQ(list.HasUniqueString("..TWINxxxxxxxxxxxxxx"), 0);
    list.Clear();
    EXPECT_EQ(list.HasUniqueString("ab0123456789ABCDEFGz"), 0);

    // Many records, added one by one: every one is found, nothing else is.
    for (int i = 0; i < 5000; ++i)
        list.Add(Rec(i));
    for (int i = 0; i < 5000; ++i) {
        char unique[21];
        std::snprintf(unique, sizeof unique, "??%017dZ", i);
        ASSERT_EQ(list.HasUniqueString(unique), 1) << i;
        std::snprintf(unique, sizeof unique, "U-%017dZ", i + 5000);
        ASSERT_EQ(list.HasUniqueString(unique), 0) << i;
    }
}

} // namespace
