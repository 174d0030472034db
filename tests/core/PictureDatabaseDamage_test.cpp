// Damage to the picture list file and failures while storing: a damaged
// record is dropped alone and its neighbours keep their notes and ratings, a
// re-run adds only what was lost, and every failure leaves the last error and
// both files in step.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <set>

#include "core/AppOptions.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/file/CoreFile.h"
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
        {"missing </r>", ReplaceAfter(whole, third, "</r>\r\n", ""), {1, 2, 4, 5}},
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
