// Damage to the picture list file and failures while storing: a damaged
// record is dropped alone and its neighbours keep their notes and ratings, a
// re-run adds only what was lost, and every failure leaves the last error and
// both files in step.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "core/AppOptions.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

std::string UniqueOf(int seq);

NewPicture Picture(int seq)
{
    NewPicture p;
    p.taskId = 1;
    p.localName = "p" + std::to_string(seq) + ".jpg";
    p.localFolder = "/pictures/";
    p.sourceName = "src" + std::to_string(seq) + ".jpg";
    p.referrer = "http://example.com/page";
    p.fileSize = 5000 + seq;
    p.width = 800;
    p.height = 600;
    p.colorDepth = 24;
    p.frames = 1;
    p.SetUniqueString(UniqueOf(seq));
    return p;
}

std::string UniqueOf(int seq)
{
    char unique[23];
    std::snprintf(unique, sizeof unique, "UQ%016dZZ", seq);
    return unique;
}

// Replaces the first `from` at or after `at` in `text`.
std::string ReplaceAfter(std::string text, size_t at, const std::string& from, const std::string& to)
{
    const size_t pos = text.find(from, at);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos)
        text.replace(pos, from.size(), to);
    return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class PictureDatabaseDamageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theProjectReadOnly = false;
        theOptions.saveThumb = 1;
        theSearchPictureList.Clear();
        list = dir.file("KestInfo.dat");
        thumbs = dir.file("Thumbnail.dat");
    }
    void TearDown() override
    {
        theProjectReadOnly = false;
        theSearchPictureList.Clear();
    }

    // Writes `bytes` as the list and opens it read-only into `db`: the ids
    // of the records read, each of which begins where its offset says.
    std::set<int> OpenWritten(const std::string& bytes, CPictureDatabase& db)
    {
        EXPECT_TRUE(kvtest::WriteFileBytes(list, bytes));
        theProjectReadOnly = true;
        EXPECT_EQ(db.Open(list), 1) << db.GetLastError();
        std::set<int> ids;
        for (const PictureRecord& r : db.GetPictureList().GetRecords()) {
            ids.insert(r.pictureId);
            EXPECT_EQ(bytes.substr(static_cast<size_t>(r.recordOffset), 5), "<r>\r\n") << r.pictureId;
        }
        return ids;
    }

    kvtest::TempDir dir;
    std::string list;
    std::string thumbs;
};

// Five pictures, each with notes and a rating; the third one is damaged in
// each way of the table. Its neighbours load whole, and a re-run that adds
// every picture the list does not know adds back only what was dropped.
TEST_F(PictureDatabaseDamageTest, DamagedRecordIsDroppedAloneAndARerunAddsNoDuplicate)
{
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 5; ++i) {
            NewPicture p = Picture(i);
            ASSERT_TRUE(db.AddPicture(p, nullptr));
            ASSERT_EQ(db.SetNotes(1, i, "note " + std::to_string(i)), 1);
            ASSERT_EQ(db.SetRating(1, i, static_cast<char>('0' + i)), 1);
        }
    }
    const std::string whole = kvtest::ReadFileBytes(list);
    const size_t third = whole.find("<r>\r\n", whole.find("<e>2</e>"));
    ASSERT_NE(third, std::string::npos);
    const size_t fourth = whole.find("<r>\r\n", third + 1);

    struct Case {
        const char* name;
        std::string bytes;
        std::set<int> loaded;
    };
    std::string garbled = whole;
    garbled.replace(third + 150, 60, std::string("\x93\xff\n<\0\r\n>\xfe</r", 13) + std::string(47, '\xa7'));
    const Case cases[] = {
        {"missing element line", ReplaceAfter(whole, third, "<j>800X600X0X24X1</j>\r\n", ""), {1, 2, 4, 5}},
        {"missing id line", ReplaceAfter(whole, third, "<e>3</e>\r\n", ""), {1, 2, 4, 5}},
        {"missing </r>", ReplaceAfter(whole, third, "</r>\r\n", ""), {1, 2, 3, 4, 5}},
        {"missing <r>", ReplaceAfter(whole, third, "<r>\r\n", ""), {1, 2, 4, 5}},
        {"element twice", ReplaceAfter(whole, third, "<f>1</f>\r\n", "<f>1</f>\r\n<f>2</f>\r\n"), {1, 2, 4, 5}},
        {"tag of another element", ReplaceAfter(whole, third, "<a>0</a>", "<z>0</z>"), {1, 2, 4, 5}},
        {"garbled bytes", garbled, {1, 2, 4, 5}},
        {"cut at the next record", whole.substr(0, third) + whole.substr(third, 46) + whole.substr(fourth),
         {1, 2, 4, 5}},
        {"extra line", ReplaceAfter(whole, third, "<p></p>\r\n", "<p></p>\r\n<x>extra</x>\r\n"), {1, 2, 3, 4, 5}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kvtest::WriteFileBytes(list, c.bytes));
        kv::DeleteFile(thumbs);
        {
            CPictureDatabase db;
            ASSERT_EQ(db.OpenOrCreate(list), 1) << db.GetLastError();
            std::set<int> ids;
            for (const PictureRecord& r : db.GetPictureList().GetRecords()) {
                ids.insert(r.pictureId);
                EXPECT_EQ(r.notes.view(), "note " + std::to_string(r.pictureId));
                EXPECT_EQ(r.rating, static_cast<char>('0' + r.pictureId));
                EXPECT_EQ(r.UniqueString(), UniqueOf(r.pictureId));
            }
            EXPECT_EQ(ids, c.loaded);
            // The re-run: every picture the list does not know is added again.
            for (int i = 1; i <= 5; ++i) {
                if (db.GetPictureList().HasUniqueString(UniqueOf(i)))
                    continue;
                NewPicture p = Picture(i);
                const auto added = db.AddPicture(p, nullptr);
                ASSERT_TRUE(added);
                EXPECT_GT(added->pictureId, c.bytes.empty() ? 0 : 5);  // no stored id is taken again
            }
        }
        CPictureDatabase again;
        ASSERT_EQ(again.Open(list), 1);
        std::multiset<std::string> uniques;
        for (const PictureRecord& r : again.GetPictureList().GetRecords())
            uniques.insert(std::string(r.UniqueString()));
        EXPECT_EQ(uniques.size(), 5u);
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(uniques.count(UniqueOf(i)), 1u) << i;
    }
}

// Ten pictures with thumbnails, notes and ratings; the list file is damaged in
// each way of the table. Every damage is told with the number of records it
// really cost, the damaged bytes are kept before anything is written, and no
// record that is kept differs from the one stored (none takes another's
// name, thumbnail or rating).
TEST_F(PictureDatabaseDamageTest, DamageTableTellsTheTrueLossAndMergesNothing)
{
    CThumbBmp thumb;
    thumb.m_image = kvtest::MakeColorPicture(30, 20);
    std::vector<PictureRecord> stored;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 10; ++i) {
            NewPicture p = Picture(i);
            ASSERT_TRUE(db.AddPicture(p, &thumb));
            ASSERT_EQ(db.SetNotes(1, i, "note " + std::to_string(i)), 1);
            ASSERT_EQ(db.SetRating(1, i, static_cast<char>('0' + i % 6)), 1);
        }
        for (const PictureRecord& r : db.GetPictureList().GetRecords())
            stored.push_back(r);
    }
    const std::string whole = kvtest::ReadFileBytes(list);
    auto at = [&](int id) { return static_cast<size_t>(stored[static_cast<size_t>(id - 1)].recordOffset); };
    const std::string junk20 = [] {
        std::string one("\0\xff\x13GARBAGE<<r>>\0", 16), all;
        for (int i = 0; i < 20; ++i)
            all += one;
        return all;
    }();
    auto replace = [&](size_t from, size_t to, const std::string& with) {
        return whole.substr(0, from) + with + whole.substr(to);
    };
    std::string lowCounter = whole;
    lowCounter.replace(lowCounter.find("00000010"), 8, "00000003");
    std::string highCounter = whole;
    highCounter.replace(highCounter.find("00000010"), 8, "00000015");
    const size_t line_k7 = whole.find("<k>", at(7));
    const size_t closing = whole.rfind("</root>");
    // What an optimise pass leaves when it removes pictures 2 to 4.
    const std::string optimized = replace(at(2), at(5), "");
    const size_t optimizedFifth = optimized.find("<r>\r\n", optimized.find("<e>1</e>"));

    // The records in another order (as a pass writes them after a sort):
    // their ids say nothing of what stood between them.
    std::string reversed = whole.substr(0, at(1));
    for (int id = 10; id >= 1; --id)
        reversed += whole.substr(at(id), (id == 10 ? closing : at(id + 1)) - at(id));
    reversed += whole.substr(closing);
    const size_t reversedFifth = reversed.find("<r>\r\n", reversed.find("<e>6</e>"));
    // A stale copy of record 7 (other notes) in the middle of damage that
    // cut record 3 short: the record in its own place is the one kept.
    std::string stale7 = whole.substr(at(7), at(8) - at(7));
    stale7.replace(stale7.find("note 7"), 6, "stale!");
    const std::string staleCopy = whole.substr(0, at(3) + 200) + "GARBAGE\r\n" + stale7 + "GARBAGE\r\n" +
                                  whole.substr(at(4));
    const auto crlfTo = [](std::string text, const std::string& end) {
        std::string out;
        for (size_t from = 0;;) {
            const size_t at = text.find("\r\n", from);
            out += text.substr(from, at - from);
            if (at == std::string::npos)
                return out;
            out += end;
            from = at + 2;
        }
    };
    // Bytes from one record's line to the same line of a record two
    // further on are gone: the line holds the start of one and the end of
    // the other, which the writer cannot have made.
    auto splice = [&](char tag, size_t intoFirst, size_t intoThird) {
        const std::string open = std::string("<") + tag + ">";
        return replace(whole.find(open, at(4)) + intoFirst, whole.find(open, at(6)) + intoThird, "");
    };
    // The file from the middle of record 3 to the middle of record 6
    // written twice: where the second copy begins, the first lines of 6 run
    // into the last ones of 3.
    auto repeated = [&](size_t from, size_t to) { return whole.substr(0, to) + whole.substr(from); };
    const size_t k3 = whole.find("<k>", at(3)) + 5;
    const size_t k6 = whole.find("<k>", at(6)) + 5;
    std::string wideId = ReplaceAfter(whole, at(4), "<e>4</e>", "<e>500000000</e>");
    std::string wideCounter = whole;
    wideCounter.replace(wideCounter.find("00000010"), 8, "2000000010");

    struct Case {
        const char* name;
        std::string bytes;
        std::set<int> kept;
        int32_t dropped;  // -1: no damage is told
        int32_t counter = 10;
        bool cut = false;  // told as a file that ends early
        bool atLeast = false;  // told as the least that was lost
    };
    const Case cases[] = {
        // From the middle of record 5 to the middle of record 7: the names
        // of two records are destroyed and a third is cut. The junk may
        // stand where record 6 or more stood, or ids 5 to 7 may have been
        // apart already: the pieces of two records are what it shows.
        {"junk in the middle", replace(at(5) + 200, at(7) + 140, junk20), {1, 2, 3, 4, 8, 9, 10}, 2, 10, false, true},
        {"junk over the head and the first record", replace(0, at(1) + 60, junk20), {2, 3, 4, 5, 6, 7, 8, 9, 10}, 1},
        {"junk over the head lines only", replace(0, 40, junk20), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"junk at the end", replace(at(10) + 220, whole.size(), junk20), {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 10, true},
        {"zeroed block", replace(at(3) + 100, at(4) + 100, std::string(at(4) - at(3), '\0')),
         {1, 2, 5, 6, 7, 8, 9, 10}, 1, 10, false, true},
        // Text junk without a zero byte that starts at a line's beginning:
        // what follows it is the end of record 7, which must not finish
        // record 5.
        {"text junk from a line start", replace(whole.find("<k>", at(5)), line_k7 + 5, "GARBAGE GARBAGE"),
         {1, 2, 3, 4, 8, 9, 10}, 1, 10, false, true},
        // One line less in one record: that record alone, whatever ids
        // were missing before.
        {"one line removed in an id gap", ReplaceAfter(optimized, optimizedFifth, "<g>0</g>\r\n", ""),
         {1, 6, 7, 8, 9, 10}, 1},
        {"one line removed, records in another order", ReplaceAfter(reversed, reversedFifth, "<g>0</g>\r\n", ""),
         {1, 2, 3, 4, 6, 7, 8, 9, 10}, 1},
        {"junk in a record, records in another order",
         ReplaceAfter(reversed, reversedFifth, "<g>0</g>\r\n", "GARBAGE\r\n"), {1, 2, 3, 4, 6, 7, 8, 9, 10}, 1, 10,
         false, true},
        {"a stale copy of a later record in the damage", staleCopy, {1, 2, 4, 5, 6, 7, 8, 9, 10}, 1, 10, false,
         true},
        // Line ends converted once more, or back to LF: every record reads.
        {"lines ending in CR CR LF", crlfTo(whole, "\r\r\n"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"lines ending in LF", crlfTo(whole, "\n"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        // Its lines from the middle on are gone: the next record follows.
        {"record cut in half", replace(whole.find("\r\n", at(6) + 150) + 2, at(7), ""), {1, 2, 3, 4, 5, 7, 8, 9, 10},
         1},
        {"duplicated record", replace(at(5), at(5), whole.substr(at(4), at(5) - at(4))),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        // Record 4's unique string runs into record 6's: 30 characters, 10
        // of them past the field, which are not record 4's own bytes. What
        // is left of 4 shows its id; 5 and 6 may be gone with it. (Up to 6
        // bytes past the field stand where a list's record holds padding
        // and the referrer's pointer, which may be anything: such a splice
        // cannot be told from a line a writer made.)
        {"splice over the unique-string line", splice('n', 13, 3), {1, 2, 3, 7, 8, 9, 10}, 1, 10, false, true},
        // Record 4's notes run into record 6's: 69 characters. What is left
        // shows record 6's id.
        {"splice over the notes line", splice('d', 23, 33), {1, 2, 3, 7, 8, 9, 10}, 1, 10, false, true},
        // The lines of 6 up to its folder, then 3's from its folder on: a
        // whole record with 6's id out of its place, and 6 itself later on.
        {"an untouched record after a spliced copy of itself", repeated(k3, k6), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        // The same from record 5: the copy of 6 stands in its place, but
        // holds the unique string of the record before it.
        {"an untouched record right after a spliced copy of itself", repeated(whole.find("<k>", at(5)) + 5, k6),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        // 6's head runs into 3's tail inside a line; every record is read
        // whole once, but what the junk at the seam hid cannot be told.
        {"a repeated range", repeated(k3 + 30, k6 - 20), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 10, false, true},
        {"task id of ten digits", ReplaceAfter(whole, at(4), "<f>1</f>", "<f>4294967297</f>"),
         {1, 2, 3, 5, 6, 7, 8, 9, 10}, 1},
        {"file size of twelve digits", ReplaceAfter(whole, at(4), "<m>5004</m>", "<m>500000000004</m>"),
         {1, 2, 3, 5, 6, 7, 8, 9, 10}, 1},
        // Record 4's last line end overwritten: 4 is damaged, 5 is not.
        {"junk before a record on its first line", replace(at(5) - 2, at(5), "XX"), {1, 2, 3, 5, 6, 7, 8, 9, 10}, 1},
        {"missing </r>", ReplaceAfter(whole, at(5), "</r>\r\n", ""), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"counter below the stored ids", lowCounter, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        // Above them is what an optimise pass leaves when it drops the last
        // pictures: not damage.
        {"counter above the stored ids", highCounter, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, 15},
        // Blank lines behind the closing line: the file is whole.
        {"LF after the end", whole + "\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        {"CR LF after the end", whole + "\r\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        {"spaces after the end", whole + "  \t \r\n   ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        {"blank line after the end, counter above the stored ids", highCounter + "\r\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, 15},
        // Junk behind the closing line is damage, but the file is not cut:
        // no record the counter gave out is lost.
        {"junk after the end, counter above the stored ids", highCounter + "GARBAGE\r\n",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 15},
        // A junk line that is no piece of a record loses nothing, though
        // the ids either side are apart.
        {"junk line in an id gap",
         optimized.substr(0, optimizedFifth) + "GARBAGE\r\n" + optimized.substr(optimizedFifth),
         {1, 5, 6, 7, 8, 9, 10}, 0},
        {"junk line before the end, counter above the stored ids",
         highCounter.substr(0, closing) + "GARBAGE\r\n" + highCounter.substr(closing),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 15},
        // An element this version does not know is skipped between records
        // as it is inside one.
        {"unknown element between records", replace(at(5), at(5), "<extra>1</extra>\r\n"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        {"unknown empty element between records", replace(at(5), at(5), "<extra/>\r\n"),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1},
        // An id or a counter the head line cannot hold: left out once.
        // They come last: a list that kept them could take no new picture,
        // and the table would stop there.
        {"id of nine digits", wideId, {1, 2, 3, 5, 6, 7, 8, 9, 10}, 1},
        {"counter of ten digits", wideCounter, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"counter of ten digits, file cut", wideCounter.substr(0, at(10) + 150), {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 10,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kvtest::WriteFileBytes(list, c.bytes));
        const int32_t counter = c.counter;
        // Read-only: told, and nothing written, not even the copy.
        theProjectReadOnly = true;
        {
            CPictureDatabase db;
            ASSERT_EQ(db.Open(list), 1) << db.GetLastError();
            EXPECT_EQ(db.GetOpenDamage().dropped, std::max(c.dropped, 0));
            EXPECT_EQ(db.GetOpenDamage().atLeast, c.atLeast);
            EXPECT_EQ(db.GetOpenDamage().kind == CPictureDatabase::DAMAGE_NONE, c.dropped < 0);
            EXPECT_TRUE(db.GetOpenDamage().keptAs.empty());
        }
        theProjectReadOnly = false;
        EXPECT_EQ(kvtest::ReadFileBytes(list), c.bytes);

        CPictureDatabase db;
        ASSERT_EQ(db.OpenOrCreate(list), 1) << db.GetLastError();
        const CPictureDatabase::OpenDamage damage = db.GetOpenDamage();
        std::set<int> ids;
        for (const PictureRecord& r : db.GetPictureList().GetRecords()) {
            ids.insert(r.pictureId);
            if (r.pictureId < 1 || r.pictureId > 10) {
                ADD_FAILURE() << "a record with id " << r.pictureId;
                continue;
            }
            const PictureRecord& was = stored[static_cast<size_t>(r.pictureId - 1)];
            EXPECT_EQ(r.localName, was.localName) << r.pictureId;
            EXPECT_EQ(r.UniqueString(), was.UniqueString()) << r.pictureId;
            EXPECT_EQ(r.thumbOffset, was.thumbOffset) << r.pictureId;
            EXPECT_EQ(r.notes.view(), was.notes.view()) << r.pictureId;
            EXPECT_EQ(r.rating, was.rating) << r.pictureId;
            EXPECT_EQ(r.fileSize, was.fileSize) << r.pictureId;
            EXPECT_EQ(r.referrer, was.referrer) << r.pictureId;
        }
        EXPECT_EQ(ids, c.kept);
        EXPECT_EQ(db.GetCount(), static_cast<int32_t>(c.kept.size()));
        if (c.dropped < 0) {
            EXPECT_EQ(damage.kind, CPictureDatabase::DAMAGE_NONE);
            EXPECT_EQ(kvtest::ReadFileBytes(list), c.bytes);
        } else {
            EXPECT_EQ(damage.kind, c.cut ? CPictureDatabase::DAMAGE_CUT : CPictureDatabase::DAMAGE_RECORDS);
            EXPECT_EQ(damage.dropped, c.dropped);
            EXPECT_EQ(damage.atLeast, c.atLeast);
            ASSERT_FALSE(damage.keptAs.empty());
            EXPECT_EQ(kvtest::ReadFileBytes(damage.keptAs), c.bytes);
            kv::DeleteFile(damage.keptAs);
        }
        // The list was written anew: it reads back whole, and a rating
        // change and a new picture land where they belong.
        ASSERT_EQ(db.SetRating(1, *ids.begin(), '5'), 1);
        NewPicture p = Picture(11);
        const auto added = db.AddPicture(p, nullptr);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->pictureId, counter + 1);
        CPictureDatabase again;
        ASSERT_EQ(again.Open(list), 1);
        EXPECT_EQ(again.GetOpenDamage().kind, CPictureDatabase::DAMAGE_NONE);
        EXPECT_EQ(again.GetPictureList().Size(), c.kept.size() + 1);
        ASSERT_TRUE(again.GetPictureList().FindPicture(*ids.begin()));
        EXPECT_EQ(again.GetPictureList().FindPicture(*ids.begin())->rating, '5');
    }
}

// A list of 20 records cut short at each record boundary and inside each
// record. Past the cut the counter gave out ids that may have stood in the
// file, or may have been removed before: a cut never reads as a list that
// lost nothing. Only a record the cut went through is surely lost.
TEST_F(PictureDatabaseDamageTest, ACutListNeverSaysNothingWasLost)
{
    std::vector<int32_t> at;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 20; ++i) {
            NewPicture p = Picture(i);
            const auto added = db.AddPicture(p, nullptr);
            ASSERT_TRUE(added);
            at.push_back(added->recordOffset);
        }
    }
    const std::string whole = kvtest::ReadFileBytes(list);
    at.push_back(static_cast<int32_t>(whole.rfind("</root>")));
    for (int kept = 0; kept <= 20; ++kept) {
        for (const size_t into : {size_t(0), size_t(150)}) {
            if (kept == 20 && into > 0)
                continue;
            SCOPED_TRACE(std::to_string(kept) + " records whole, " + std::to_string(into) + " bytes of the next");
            ASSERT_TRUE(kvtest::WriteFileBytes(list, whole.substr(0, static_cast<size_t>(at[size_t(kept)]) + into)));
            theProjectReadOnly = true;
            CPictureDatabase db;
            ASSERT_EQ(db.Open(list), 1) << db.GetLastError();
            theProjectReadOnly = false;
            EXPECT_EQ(db.GetPictureList().Size(), static_cast<size_t>(kept));
            const CPictureDatabase::OpenDamage& damage = db.GetOpenDamage();
            if (kept == 20) {
                // Only the closing line is gone: nothing the counter gave out.
                EXPECT_EQ(damage.kind, CPictureDatabase::DAMAGE_NONE);
                continue;
            }
            EXPECT_EQ(damage.kind, CPictureDatabase::DAMAGE_CUT);
            EXPECT_EQ(damage.dropped, into > 0 ? 1 : 0);
            // The cut through the last record lost that one and no other.
            EXPECT_EQ(damage.atLeast, kept < 19 || into == 0);
        }
    }
}

// What the program's own writers put in the list reads back with no damage
// told, however awkward the texts: the adding of a picture, the field
// updates, and the whole-list writer a repair and the upgrade use.
TEST_F(PictureDatabaseDamageTest, AwkwardRecordsFromTheWritersReadBackWithNoDamage)
{
    std::vector<PictureRecord> written;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 4; ++i) {
            NewPicture p = Picture(i);
            p.referrer = "http://h/<a href='x'>&amp;" + std::to_string(i);
            p.localFolder = "/pictures/&<b>/" + std::to_string(i) + "/";
            p.localName = "a&b<c>.jpg";
            p.sourceName = "\"q\" & <s>";
            p.fileTime = -5 * i;
            p.SetUniqueString(i == 2 ? "" : UniqueOf(i));
            ASSERT_TRUE(db.AddPicture(p, nullptr));
        }
        // Notes whose escaped form passes the field's 79 characters.
        ASSERT_EQ(db.SetNotes(1, 1, "&<>&<>&<>&<>&<>&<>&<>&<>&<>&<>&<>&<>&<>x"), 1);
        ASSERT_EQ(db.SetNotes(1, 2, "blank at the end "), 1);
        ASSERT_EQ(db.SetRating(1, 3, '\0'), 1);  // the views' "no rating" byte
        // Picture 4 keeps the blank rating a download gives.
        db.GetPictureList().ForEach([&](const PictureRecord& r) { written.push_back(r); });
    }
    auto expectAsWritten = [&](const CPictureDatabase& db, bool wholeListWriter) {
        EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_NONE);
        const std::vector<PictureRecord> read = db.GetPictureList().GetRecords();
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            const PictureRecord& w = written[i];
            const PictureRecord& r = read[i];
            EXPECT_EQ(r.referrer, w.referrer);
            EXPECT_EQ(r.localFolder, w.localFolder);
            EXPECT_EQ(r.localName, w.localName);
            EXPECT_EQ(r.sourceName.view(), w.sourceName.view());
            EXPECT_EQ(r.UniqueString(), w.UniqueString());
            EXPECT_EQ(r.fileTime, w.fileTime);
            EXPECT_EQ(r.downloadTime, w.downloadTime);
            EXPECT_EQ(r.fileSize, w.fileSize);
            // The whole-list writer gives a rating byte 0 as "0".
            EXPECT_EQ(r.rating, wholeListWriter && w.rating == '\0' ? '0' : w.rating);
        }
        // Cut at 79 escaped characters, never inside an entity; the blank at
        // the end is padding once written.
        EXPECT_EQ(read[0].notes.view(), "&<>&<>&<>&<>&<>&<>");
        EXPECT_EQ(read[1].notes.view(), "blank at the end");
        EXPECT_EQ(read[2].rating, wholeListWriter ? '0' : '\0');
        EXPECT_EQ(read[3].rating, ' ');
    };
    {
        CPictureDatabase db;
        ASSERT_EQ(db.OpenOrCreate(list), 1);
        expectAsWritten(db, false);
        // Times before 1970 too, through the whole-list writer.
        for (PictureRecord r : written) {
            r.downloadTime = -7;
            db.GetPictureList().ReplacePicture(r);
        }
        for (PictureRecord& r : written)
            r.downloadTime = -7;
        kvtest::ProgressLog log;
        kvtest::FakeProgress progress(log, -1);
        ASSERT_EQ(db.WriteXml(progress), CPictureDatabase::PASS_DONE);
    }
    const std::string bytes = kvtest::ReadFileBytes(list);
    CPictureDatabase db;
    ASSERT_EQ(db.OpenOrCreate(list), 1);
    expectAsWritten(db, true);
    EXPECT_EQ(kvtest::ReadFileBytes(list), bytes);
}

// A record as a writer holds it in memory when it prints the list straight
// from there, and what it prints: the unique string's field holds 20 bytes
// and no terminator, so "<n>%s</n>" runs on through the bytes behind the
// field up to the first zero byte. A worker's picture (AddPicture) lays
// them out as frames, 3 padding bytes, thumbnail offset, width, height,
// resolution, depth, 3 padding bytes, file size, media type, rating, state
// and a padding byte; a list's record (the maintenance passes and the
// upgrade) as 3 padding bytes, the referrer's pointer, file time, download
// time, file size, width, height, resolution, depth, frames, state, rating,
// media type and 3 padding bytes. Here the memory behind the layout is zero.
struct StoredRecord {
    enum Layout { kPicture, kRecord } layout;
    std::string unique;  // 20 bytes fill the field; fewer end at a zero
    uint8_t padding;     // every padding byte
    uint32_t pointer;    // the referrer's, in a list's record
    uint8_t frames;
    int32_t thumbOffset, width, height, resolution;
    uint8_t depth;
    int32_t fileSize;
    uint8_t mediaType;
    char rating;
    uint8_t state;
    int32_t fileTime, downloadTime;
};

// The record's bytes from its unique string's field on, and a zero behind.
std::vector<uint8_t> StoredBytes(const StoredRecord& f)
{
    std::vector<uint8_t> m(20 + 39 + 1, 0);
    std::memcpy(m.data(), f.unique.data(), std::min<size_t>(f.unique.size(), 20));
    if (f.layout == StoredRecord::kPicture) {
        m[20] = f.frames;
        m[21] = m[22] = m[23] = m[41] = m[42] = m[43] = m[51] = f.padding;
        kv::PutI32(m.data(), 24, f.thumbOffset);
        kv::PutI32(m.data(), 28, f.width);
        kv::PutI32(m.data(), 32, f.height);
        kv::PutI32(m.data(), 36, f.resolution);
        m[40] = f.depth;
        kv::PutI32(m.data(), 44, f.fileSize);
        m[48] = f.mediaType;
        m[49] = static_cast<uint8_t>(f.rating);
        m[50] = f.state;
        m.resize(20 + 32 + 1);
    } else {
        m[20] = m[21] = m[22] = m[56] = m[57] = m[58] = f.padding;
        kv::PutU32(m.data(), 23, f.pointer);
        kv::PutI32(m.data(), 27, f.fileTime);
        kv::PutI32(m.data(), 31, f.downloadTime);
        kv::PutI32(m.data(), 35, f.fileSize);
        kv::PutI32(m.data(), 39, f.width);
        kv::PutI32(m.data(), 43, f.height);
        kv::PutI32(m.data(), 47, f.resolution);
        m[51] = f.depth;
        m[52] = f.frames;
        m[53] = f.state;
        m[54] = static_cast<uint8_t>(f.rating);
        m[55] = f.mediaType;
    }
    return m;
}

// The head lines and the records printed with the formats of the list's
// lines over their stored bytes; record i gets id i + 1, and notes[i].
std::string PrintStoredList(const std::vector<StoredRecord>& records, const std::vector<std::string>& notes,
                            const std::string& source)
{
    char line[512];
    std::string bytes;
    auto print = [&](int n) { bytes.append(line, static_cast<size_t>(n)); };
    print(std::snprintf(line, sizeof line,
                        "<?xml version=\"1.0\" encoding=\"Windows-1252\" ?>\r\n<root>\r\n"
                        "<version>1.50</version>\r\n<pictures>%08ld</pictures>\r\n",
                        static_cast<long>(records.size())));
    for (size_t i = 0; i < records.size(); ++i) {
        const StoredRecord& f = records[i];
        const std::vector<uint8_t> stored = StoredBytes(f);
        const std::string escapedNotes = kv::EscapeXml(notes[i]);
        const std::string folder = "/pictures/" + std::to_string(i) + "/";
        const std::string name = "p" + std::to_string(i) + ".jpg";
        const std::string referrer = kv::EscapeXml("http://example.com/page?a=1&b=" + std::to_string(i));
        const std::string escapedSource = kv::EscapeXml(source);
        print(std::snprintf(line, sizeof line, "<r>\r\n<a>%d</a>\r\n<b>%c</b>\r\n<c>%012ld</c>\r\n<d>%-79.79s</d>\r\n",
                            f.state, f.rating, static_cast<long>(f.thumbOffset), escapedNotes.c_str()));
        print(std::snprintf(line, sizeof line, "<e>%ld</e>\r\n<f>%ld</f>\r\n<g>%d</g>\r\n<h>%ld</h>\r\n<i>%ld</i>\r\n",
                            static_cast<long>(i + 1), 1L, f.mediaType, static_cast<long>(f.downloadTime),
                            static_cast<long>(f.fileTime)));
        print(std::snprintf(line, sizeof line, "<j>%ldX%ldX%ldX%dX%d</j>\r\n<k>%s</k>\r\n<l>%s</l>\r\n<m>%ld</m>\r\n",
                            static_cast<long>(f.width), static_cast<long>(f.height), static_cast<long>(f.resolution),
                            f.depth, f.frames, folder.c_str(), name.c_str(), static_cast<long>(f.fileSize)));
        print(std::snprintf(line, sizeof line, "<n>%s</n>\r\n", reinterpret_cast<const char*>(stored.data())));
        print(std::snprintf(line, sizeof line, "<o>%s</o>\r\n<p></p>\r\n<q>%s</q>\r\n</r>\r\n", referrer.c_str(),
                            escapedSource.c_str()));
    }
    return bytes + "</root>\r\n";
}

// A list printed so from both layouts, with padding and pointer bytes of
// many values (zero, CR and LF among them), every record's own field in
// the other bytes: every record opens, read as twenty characters, and no
// damage is told; the records take updates and the list a new picture.
// GCC 12 at -O3 takes the clean-up of the rows' strings, should one throw
// while the table is built, for a read of strings not yet made.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST_F(PictureDatabaseDamageTest, ListPrintedFromTheStoredLayoutOpensWhole)
{
    using L = StoredRecord;
    struct Row {
        StoredRecord f;
        std::string run;  // what "%s" prints behind the 20 characters
    };
    const Row rows[] = {
        // A worker's picture. One frame, padding 0: the frames byte alone.
        {{L::kPicture, "Ab1-Ab1-Ab1-Ab1-Ab1-", 0, 0, 1, 11, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2}, "\x01"},
        // Padding not zeroed, the thumbnail offset to its high byte 0.
        {{L::kPicture, "Bc2-Bc2-Bc2-Bc2-Bc2-", 0xCC, 0, 2, 0x12A40B, 200, 100, 0, 8, 9000, 2, ' ', 0, 1, 2},
         "\x02\xCC\xCC\xCC\x0B\xA4\x12"},
        // Padding CR, the offset whole and the width's low two bytes.
        {{L::kPicture, "Cd3-Cd3-Cd3-Cd3-Cd3-", '\r', 0, 1, 0x01020304, 800, 600, 96, 24, 123456, 1, '3', 0, 1, 2},
         "\x01\r\r\r\x04\x03\x02\x01\x20\x03"},
        // No zero byte in the whole picture: to the layout's end.
        {{L::kPicture, "De4-De4-De4-De4-De4-", 0xFF, 0, 2, 0x11223344, 0x01020305, 0x01010101, 0x02020202, 24,
          0x7F123456, 7, '5', 2, 1, 2},
         "\x02\xFF\xFF\xFF\x44\x33\x22\x11\x05\x03\x02\x01\x01\x01\x01\x01\x02\x02\x02\x02\x18\xFF\xFF\xFF\x56\x34\x12"
         "\x7F\x07\x35\x02\xFF"},
        // A LF breaks the line where it stands: padding LF; an offset
        // holding CR LF; an offset whose LF stands right before the end tag.
        {{L::kPicture, "Ef5-Ef5-Ef5-Ef5-Ef5-", '\n', 0, 1, 0x12A40B, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2},
         "\x01\n\n\n\x0B\xA4\x12"},
        {{L::kPicture, "Fg6-Fg6-Fg6-Fg6-Fg6-", 0xCC, 0, 2, 0x0A0D33, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2},
         "\x02\xCC\xCC\xCC\x33\r\n"},
        {{L::kPicture, "Gh7-Gh7-Gh7-Gh7-Gh7-", 0xCC, 0, 1, 0x0A0B, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2},
         "\x01\xCC\xCC\xCC\x0B\n"},
        // No frames (a video): the run stops at once.
        {{L::kPicture, "Hi8-Hi8-Hi8-Hi8-Hi8-", 0xCC, 0, 0, 0x12A40B, 0, 0, 0, 0, 77777, 9, ' ', 0, 1, 2}, ""},
        // A list's record. Padding 0: nothing runs on.
        {{L::kRecord, "Ij9-Ij9-Ij9-Ij9-Ij9-", 0, 0x00A31C48, 1, 11, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2}, ""},
        // Padding, then a pointer whose low byte is 0, or its high byte.
        {{L::kRecord, "Jk0-Jk0-Jk0-Jk0-Jk0-", 0xCC, 0x00A31C00, 1, 11, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2},
         "\xCC\xCC\xCC"},
        {{L::kRecord, "Kl1-Kl1-Kl1-Kl1-Kl1-", 0xCC, 0x003A5F10, 1, 11, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2},
         "\xCC\xCC\xCC\x10\x5F\x3A"},
        // Padding LF, a pointer of CR LF: through both times to the size's
        // high bytes, broken four times.
        {{L::kRecord, "Lm2-Lm2-Lm2-Lm2-Lm2-", '\n', 0x0D0A0D0A, 1, 11, 640, 480, 72, 24, 5000, 1, ' ', 0,
          0x6553F1A7, 0x6553F2B3},
         "\n\n\n\n\r\n\r\xA7\xF1\x53\x65\xB3\xF2\x53\x65\x88\x13"},
        // A pointer with a LF right before the end tag.
        {{L::kRecord, "Mn3-Mn3-Mn3-Mn3-Mn3-", 0x7F, 0x000A2010, 2, 11, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2},
         "\x7F\x7F\x7F\x10\x20\n"},
        // No zero byte in the whole record, deleted, as a pass writes it.
        {{L::kRecord, "No4-No4-No4-No4-No4-", 0xEE, 0x0941A2B8, 2, 0x11223344, 0x01020305, 0x01010101, 0x02020202, 24,
          0x7F123456, 7, '5', 2, 0x6553F1A7, 0x6553F2B3},
         "\xEE\xEE\xEE\xB8\xA2\x41\x09\xA7\xF1\x53\x65\xB3\xF2\x53\x65\x56\x34\x12\x7F\x05\x03\x02\x01\x01\x01\x01\x01"
         "\x02\x02\x02\x02\x18\x02\x02\x35\x07\xEE\xEE\xEE"},
        // A shorter unique string ends at its zero byte; none at all; an old
        // form's repair of a short unique name.
        {{L::kPicture, "Op5-short", 0xCC, 0, 1, 0x12A40B, 10, 10, 0, 8, 100, 1, ' ', 0, 1, 2}, ""},
        {{L::kRecord, "", 0xCC, 0x00A31C48, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 0, 1, 2}, ""},
        {{L::kRecord, "Pq6Pq6.jpg", 0xCC, 0x00A31C48, 1, 11, 640, 480, 72, 24, 5000, 1, ' ', 0, 1, 2}, ""},
    };
    std::vector<StoredRecord> records;
    std::vector<std::string> notes;
    for (const Row& row : rows) {
        records.push_back(row.f);
        notes.push_back(notes.size() == 0 ? "sunset & the lake" : notes.size() == 1 ? std::string(40, 'n')
                                          : notes.size() == 3 ? "<b>\"x\"</b>" : "");
    }
    const std::string source = std::string(50, 's') + "&.jpg";  // 55 characters, longer once escaped
    const int32_t count = static_cast<int32_t>(records.size());
    const std::string bytes = PrintStoredList(records, notes, source);
    // The runs printed are the layouts' bytes as the rows give them.
    size_t at = 0;
    for (const Row& row : rows) {
        const std::string unique = row.f.unique.substr(0, 20);
        const std::string line = "<n>" + unique + (unique.size() == 20 ? row.run : "") + "</n>\r\n";
        at = bytes.find(line, at);
        ASSERT_NE(at, std::string::npos) << row.f.unique;
    }
    ASSERT_TRUE(kvtest::WriteFileBytes(list, bytes));

    auto expectEveryRecord = [&](const CPictureDatabase& db) {
        EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_NONE);
        const std::vector<PictureRecord> read = db.GetPictureList().GetRecords();
        ASSERT_EQ(read.size(), static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const StoredRecord& f = records[static_cast<size_t>(i)];
            const PictureRecord& r = read[static_cast<size_t>(i)];
            EXPECT_EQ(r.pictureId, i + 1);
            EXPECT_EQ(r.UniqueString(), f.unique.substr(0, 20));
            EXPECT_EQ(r.thumbOffset, f.thumbOffset);
            EXPECT_EQ(r.width, f.width);
            EXPECT_EQ(r.frames, f.frames);
            EXPECT_EQ(r.fileSize, f.fileSize);
            EXPECT_EQ(r.fileTime, f.fileTime);
            EXPECT_EQ(r.state, f.state);
            EXPECT_EQ(r.notes.view(), notes[static_cast<size_t>(i)]);
            EXPECT_EQ(r.sourceName.view(), source);
            EXPECT_EQ(r.referrer, "http://example.com/page?a=1&b=" + std::to_string(i));
        }
    };
    theProjectReadOnly = true;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Open(list), 1) << db.GetLastError();
        expectEveryRecord(db);
    }
    theProjectReadOnly = false;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.OpenOrCreate(list), 1) << db.GetLastError();
        expectEveryRecord(db);
        EXPECT_EQ(kvtest::ReadFileBytes(list), bytes);  // not written anew
        ASSERT_EQ(db.SetRating(1, 2, '4'), 1);
        NewPicture p = Picture(count + 1);
        const auto added = db.AddPicture(p, nullptr);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->pictureId, count + 1);
    }
    CPictureDatabase again;
    ASSERT_EQ(again.Open(list), 1);
    EXPECT_EQ(again.GetOpenDamage().kind, CPictureDatabase::DAMAGE_NONE);
    EXPECT_EQ(again.GetPictureList().Size(), static_cast<size_t>(count) + 1);
    ASSERT_TRUE(again.GetPictureList().FindPicture(2));
    EXPECT_EQ(again.GetPictureList().FindPicture(2)->rating, '4');
    EXPECT_EQ(again.GetPictureList().FindPicture(2)->UniqueString(), records[1].unique);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Splices through the bytes a unique string runs on into: the line left has
// the shape of one, but its run is not its record's own bytes. Neither
// record it joins is kept, the loss is told, and the records behind keep
// their places.
TEST_F(PictureDatabaseDamageTest, SplicesThroughTheRunOnBytesAreTold)
{
    // Five pictures as a worker's pictures print them: the run goes to the
    // thumbnail offset's high byte; the third's and fifth's padding is a LF,
    // which breaks their lines behind the frames byte.
    std::vector<StoredRecord> old;
    for (int i = 1; i <= 5; ++i)
        old.push_back({StoredRecord::kPicture, UniqueOf(i).substr(0, 20), static_cast<uint8_t>(i == 3 || i == 5 ? '\n' : 0xCC),
                       0, 1, 0x12A40B + i, 640, 480, 72, 24, 5000 + i, 1, ' ', 0, 1600000000 + i, 1700000000 + i});
    const std::string printed = PrintStoredList(old, std::vector<std::string>(5, ""), "src.jpg");
    auto uniqueLine = [&](const std::string& bytes, int id) { return bytes.find("<n>" + UniqueOf(id).substr(0, 20)); };
    // The same five with two of our own writer's records behind them.
    std::string mixed = printed.substr(0, printed.size() - kv::kRootEndLine.size());
    for (int i = 6; i <= 7; ++i) {
        NewPicture p = Picture(i);
        PictureRecord r;
        r.pictureId = i;
        r.taskId = 1;
        r.recordOffset = static_cast<int32_t>(mixed.size());
        r.localName = p.localName.view();
        r.localFolder = p.localFolder.view();
        r.referrer = "http://example.com/page?own=" + std::to_string(i);
        r.fileSize = p.fileSize;
        r.frames = 1;
        r.SetUniqueString(UniqueOf(i));
        kv::AppendRecordLines(mixed, r);
    }
    mixed += kv::kRootEndLine;

    struct Case {
        const char* name;
        std::string bytes;
        std::set<int> kept;
    };
    const size_t n1 = uniqueLine(printed, 1) + 3 + 20;
    const size_t n2 = uniqueLine(printed, 2) + 3 + 20;
    const size_t n3 = uniqueLine(printed, 3) + 3 + 20;
    const size_t n5 = uniqueLine(mixed, 5) + 3 + 20;
    const size_t n6 = uniqueLine(mixed, 6);
    const Case cases[] = {
        // From behind the first's frames byte into the second's unique
        // string, at its start and well into it.
        {"into the next unique string", printed.substr(0, n1 + 1) + printed.substr(n2 - 20), {3, 4, 5}},
        {"into the next unique string's middle", printed.substr(0, n1 + 1) + printed.substr(n2 - 8), {3, 4, 5}},
        // The third's line broken by its padding LF, spliced behind the
        // LF into the next record's unique string's line.
        {"a broken line into the next", printed.substr(0, n3 + 2) + printed.substr(uniqueLine(printed, 4)), {1, 2, 5}},
        // The last old record's broken line joined with the unique string's
        // line of our own writer's record behind it.
        {"a broken line into our own writer's record", mixed.substr(0, n5 + 2) + mixed.substr(n6), {1, 2, 3, 4, 7}},
    };
    ASSERT_EQ(printed.substr(n3, 2), "\x01\n");
    ASSERT_EQ(mixed.substr(n5, 2), "\x01\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureDatabase db;
        EXPECT_EQ(OpenWritten(c.bytes, db), c.kept);
        for (const PictureRecord& r : db.GetPictureList().GetRecords()) {
            EXPECT_EQ(r.UniqueString(), UniqueOf(r.pictureId).substr(0, 20));
            EXPECT_EQ(r.referrer.find("b=" + std::to_string(r.pictureId - 1)) != std::string::npos ||
                          r.referrer.find("own=" + std::to_string(r.pictureId)) != std::string::npos,
                      true)
                << r.pictureId << " " << r.referrer;
        }
        EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_RECORDS);
        EXPECT_GE(db.GetOpenDamage().dropped, 1);
    }
}

// A unique string's line that stops short of its end tag is joined with the
// lines behind it only when together they make a line a writer can have
// made of that record: its own bytes past the 20 characters, no more than
// its layout holds, no zero byte, no end tag before the last. Any other
// stays damage, and the lines read ahead are read as themselves: the
// records behind keep their places.
TEST_F(PictureDatabaseDamageTest, UniqueLineBrokenByALineFeedIsJoinedOnlyAsAWriterMakesIt)
{
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 5; ++i) {
            NewPicture p = Picture(i);
            if (i == 3) {
                // No zero byte in any field behind the unique string.
                p.frames = 2;
                p.width = 0x01020305;
                p.height = 0x01010101;
                p.resolution = 0x02020202;
                p.fileSize = 0x7F123456;
                p.mediaType = 7;
                p.fileTime = 0x6553F1A7;
            }
            ASSERT_TRUE(db.AddPicture(p, nullptr));
        }
    }
    std::string whole = kvtest::ReadFileBytes(list);
    const std::string unique3 = "<n>" + UniqueOf(3);
    const size_t r3 = whole.rfind("<r>", whole.find(unique3));
    // Its thumbnail offset, download time and state as nonzero bytes too.
    whole = ReplaceAfter(whole, r3, "<a>0</a>", "<a>2</a>");
    whole = ReplaceAfter(whole, r3, "<c>000000000000</c>", "<c>000287454020</c>");
    const size_t h3 = whole.find("<h>", r3);
    whole.replace(h3, whole.find("</h>", h3) + 4 - h3, "<h>1700000435</h>");  // 0x6553F2B3
    const size_t n3 = whole.find(unique3 + "</n>\r\n");
    ASSERT_NE(n3, std::string::npos);
    auto runOn = [&](const std::string& run) { return ReplaceAfter(whole, n3, unique3 + "</n>", unique3 + run); };
    // The record as a worker's picture and as a list's record lay it out
    // behind the field, padding LF and a pointer holding CR LF.
    const std::string picture =
        "\x02\n\n\n\x44\x33\x22\x11\x05\x03\x02\x01\x01\x01\x01\x01\x02\x02\x02\x02\x18\n\n\n\x56\x34\x12\x7F\x07 \x02\n";
    const std::string record =
        "\n\n\n\x10\r\n\x3A\xA7\xF1\x53\x65\xB3\xF2\x53\x65\x56\x34\x12\x7F\x05\x03\x02\x01\x01\x01\x01\x01"
        "\x02\x02\x02\x02\x18\x02\x02 \x07\n\n\n";

    struct Case {
        const char* name;
        std::string bytes;
        bool kept;  // record 3 is kept, and no damage told
    };
    const Case cases[] = {
        {"LF", runOn(picture.substr(0, 7) + "</n>"), true},
        {"CR LF", runOn(record.substr(0, 6) + "</n>"), true},
        {"a worker's picture to its end", runOn(picture + "</n>"), true},
        {"a list's record to its end", runOn(record + "</n>"), true},
        // A copy that ends every line in CR LF puts a CR before each LF of
        // the run too.
        {"a CR before every LF", runOn(ReplaceAll(record, "\n", "\r\n") + "</n>"), true},
        {"a CR before every LF and a byte more", runOn(ReplaceAll(record, "\n", "\r\n") + "\x01</n>"), false},
        {"a byte more than the widest run", runOn(record + "\x01</n>"), false},
        {"a thumbnail offset not the record's", runOn(picture.substr(0, 4) + "\x45\x33\x22\x11</n>"), false},
        {"a file time not the record's", runOn(record.substr(0, 7) + "\xA8\xF1\x53\x65</n>"), false},
        {"a zero byte behind the LF", runOn(std::string("\x01\n\x0B\0</n>", 8)), false},
        {"an end tag before the last", runOn("\x01\n\x0B</nx</n>"), false},
        {"no end tag", runOn("\x01"), false},
        // The line never ends: the lines read ahead to the widest run are
        // the end of record 3 and the start of record 4.
        {"no end tag and the record's last lines lost",
         whole.substr(0, n3) + unique3 + "\x01\r\n" + whole.substr(whole.find("</r>\r\n", n3)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureDatabase db;
        const std::set<int> expected = c.kept ? std::set<int>{1, 2, 3, 4, 5} : std::set<int>{1, 2, 4, 5};
        EXPECT_EQ(OpenWritten(c.bytes, db), expected);
        for (const PictureRecord& r : db.GetPictureList().GetRecords())
            EXPECT_EQ(r.UniqueString(), UniqueOf(r.pictureId));
        if (c.kept) {
            EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_NONE);
        } else {
            EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_RECORDS);
            EXPECT_EQ(db.GetOpenDamage().dropped, 1);
        }
    }
}

TEST_F(PictureDatabaseDamageTest, EveryFailedUpdateSetsItsOwnError)
{
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    NewPicture p = Picture(1);
    ASSERT_TRUE(db.AddPicture(p, nullptr));
    PictureRecord stored = *db.GetPictureList().FindPicture(1);

    // Each failure follows one with another code, so a stale code shows.
    auto writeError = [&] {
        theProjectReadOnly = true;
        NewPicture q = Picture(2);
        EXPECT_FALSE(db.AddPicture(q, nullptr));
        theProjectReadOnly = false;
        ASSERT_EQ(db.GetLastError(), PRJERR_WRITE);
    };
    PictureRecord stranger = stored;
    stranger.pictureId = 99;
    writeError();
    EXPECT_EQ(db.UpdatePicture(stranger, nullptr), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_LIST);
    stranger = stored;
    stranger.recordOffset = 0;
    writeError();
    EXPECT_EQ(db.UpdatePicture(stranger, nullptr), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_LIST);
    writeError();
    EXPECT_EQ(db.SetRating(1, 42, '1'), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_LIST);
    writeError();
    EXPECT_EQ(db.SetNotes(7, 1, "x"), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_LIST);

    // A thumbnail update with thumbnails switched off stores nothing.
    theOptions.saveThumb = 0;
    CThumbBmp thumb;
    thumb.m_image = kvtest::MakeColorPicture(20, 20);
    EXPECT_EQ(db.SetRating(7, 7, '1'), 0);
    EXPECT_EQ(db.UpdateThumbnail(1, 1, thumb), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_WRITE);
    theOptions.saveThumb = 1;
}

// A record that cannot be written stores no thumbnail and gives its id back;
// the files stay as they were. The file size limit lets the thumbnail file
// grow while the longer list file cannot.
TEST_F(PictureDatabaseDamageTest, FailedRecordWriteLeavesNoThumbnailBehind)
{
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    for (int i = 1; i <= 60; ++i) {
        NewPicture p = Picture(i);
        ASSERT_TRUE(db.AddPicture(p, nullptr));
    }
    const std::string listBefore = kvtest::ReadFileBytes(list);
    const std::string thumbsBefore = kvtest::ReadFileBytes(thumbs);
    ASSERT_LT(thumbsBefore.size() + 12000, listBefore.size());

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = listBefore.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    CThumbBmp thumb;
    thumb.m_image = kvtest::MakeColorPicture(90, 60);
    NewPicture p = Picture(61);
    const auto added = db.AddPicture(p, &thumb);
    const int error = db.GetLastError();

    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(added);
    EXPECT_EQ(error, PRJERR_WRITE);
    EXPECT_EQ(db.GetLastPictureId(), 60);
    EXPECT_EQ(db.GetPictureList().Size(), 60u);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), thumbsBefore);
    EXPECT_EQ(kvtest::ReadFileBytes(list), listBefore);

    // The next picture takes the id and the place, with its thumbnail.
    NewPicture next = Picture(62);
    const auto stored = db.AddPicture(next, &thumb);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pictureId, 61);
    EXPECT_EQ(stored->thumbOffset, static_cast<int32_t>(thumbsBefore.size()));
    EXPECT_EQ(next.thumbOffset, stored->thumbOffset);
    CPictureDatabase again;
    ASSERT_EQ(again.Open(list), 1);
    const auto back = again.GetPictureList().FindPicture(61);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->thumbOffset, stored->thumbOffset);
    EXPECT_TRUE(again.LoadThumbnail(*back));
}

} // namespace
