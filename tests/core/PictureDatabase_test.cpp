// The picture database: exact bytes of new and updated files, round trips of
// both files with hostile texts, damaged and truncated files, read-only
// projects and the field updates that keep newer changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/AppOptions.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

const std::string kNewList = kv::FormatHeadLines(0) + "</root>\r\n";
const std::string kThumbHeader = std::string("TND0110\0\0\0\0", 11);

std::vector<int32_t> Ids(const std::vector<PictureRecord>& records)
{
    std::vector<int32_t> ids;
    for (const PictureRecord& r : records)
        ids.push_back(r.pictureId);
    return ids;
}

class PictureDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theProjectReadOnly = false;
        thePictureListsChanged = false;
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

    static NewPicture Picture(int task, const std::string& name, int seq)
    {
        NewPicture p;
        p.taskId = task;
        p.localName = name;
        p.localFolder = "/pictures/";
        p.sourceName = "src-" + name;
        p.referrer = "http://example.com/page?" + std::to_string(seq);
        p.fileTime = 1000 + seq;
        p.fileSize = 5000 + seq;
        p.width = 800;
        p.height = 600;
        p.resolution = 72;
        p.colorDepth = 24;
        p.frames = 1;
        p.mediaType = 5;
        char unique[23];
        std::snprintf(unique, sizeof unique, "UQ%018dxx", seq);
        p.SetUniqueString(unique);
        return p;
    }
    static CThumbBmp Thumb(int w = 90, int h = 60)
    {
        CThumbBmp t;
        t.m_image = kvtest::MakeColorPicture(w, h);
        return t;
    }

    kvtest::TempDir dir;
    std::string list;
    std::string thumbs;
};

TEST_F(PictureDatabaseTest, NewDatabaseAndFirstPictureAreByteExact)
{
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(list), kNewList);
    EXPECT_EQ(kNewList.size(), 121u);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), kThumbHeader);

    NewPicture p = Picture(3, "a.jpg", 1);
    p.notes = "first & best";
    const CThumbBmp thumb = Thumb();
    const auto stored = db.AddPicture(p, &thumb);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pictureId, 1);
    EXPECT_EQ(p.pictureId, 1);
    EXPECT_EQ(stored->thumbOffset, 11);
    EXPECT_EQ(stored->recordOffset, 112);
    EXPECT_EQ(stored->rating, ' ');
    EXPECT_GT(stored->downloadTime, 0);

    std::string expected = kv::FormatHeadLines(1);
    kv::AppendRecordLines(expected, *stored);
    expected += "</root>\r\n";
    const std::string bytes = kvtest::ReadFileBytes(list);
    EXPECT_EQ(bytes, expected);
    EXPECT_NE(bytes.find("<pictures>00000001</pictures>"), std::string::npos);
    EXPECT_NE(bytes.find("<d>first &amp; best" + std::string(63, ' ') + "</d>"), std::string::npos);

    // Thumbnail.dat: header, then length and JPEG bytes.
    const std::string t = kvtest::ReadFileBytes(thumbs);
    ASSERT_GT(t.size(), 15u);
    const int32_t length = kv::GetI32(reinterpret_cast<const uint8_t*>(t.data()), 11);
    EXPECT_EQ(static_cast<size_t>(length), t.size() - 15);
    EXPECT_EQ(static_cast<unsigned char>(t[15]), 0xFF);  // JPEG SOI
    EXPECT_EQ(static_cast<unsigned char>(t[16]), 0xD8);
}

TEST_F(PictureDatabaseTest, RoundTripWithHostileTexts)
{
    std::vector<PictureRecord> added;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        const std::string notes[] = {"<b>bold</b> & 'q' \"dq\"", "two\r\nlines", "caf\xE9 \xFF\xFE",
                                     "\xC3\xA9t\xC3\xA9", "trailing blanks   ", std::string(60, '&')};
        for (int i = 0; i < 6; ++i) {
            NewPicture p = Picture(1 + i % 2, i == 0 ? "a&b <x>.jpg" : "p" + std::to_string(i) + ".jpg", i);
            p.notes = notes[i];
            p.referrer = i == 0 ? "http://h/?a=1&b=<2>&c='3'" : "http://h/\xE9\xFF";
            p.sourceName = i == 1 ? std::string(80, 's') : std::string("s&\"") + std::to_string(i);
            const CThumbBmp thumb = Thumb(40 + i, 30);
            const auto stored = db.AddPicture(p, &thumb);
            ASSERT_TRUE(stored);
            added.push_back(*stored);
        }
        EXPECT_EQ(db.GetCount(), 6);
    }
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_EQ(db.GetLastPictureId(), 6);
    EXPECT_EQ(db.GetCount(), 6);
    const std::vector<PictureRecord> read = db.GetPictureList().GetRecords();
    ASSERT_EQ(read.size(), added.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const PictureRecord& a = added[i];
        const PictureRecord& r = read[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.recordOffset, a.recordOffset);
        EXPECT_EQ(r.thumbOffset, a.thumbOffset);
        EXPECT_EQ(r.pictureId, a.pictureId);
        EXPECT_EQ(r.taskId, a.taskId);
        EXPECT_EQ(r.localName, a.localName);
        EXPECT_EQ(r.localFolder, a.localFolder);
        EXPECT_EQ(r.sourceName.view(), a.sourceName.view());
        EXPECT_EQ(r.referrer, a.referrer);
        EXPECT_EQ(r.uniqueString, a.uniqueString);
        EXPECT_EQ(r.fileTime, a.fileTime);
        EXPECT_EQ(r.downloadTime, a.downloadTime);
        EXPECT_EQ(r.fileSize, a.fileSize);
        EXPECT_EQ(r.width, a.width);
        EXPECT_EQ(r.height, a.height);
        EXPECT_EQ(r.resolution, a.resolution);
        EXPECT_EQ(r.colorDepth, a.colorDepth);
        EXPECT_EQ(r.frames, a.frames);
        EXPECT_EQ(r.mediaType, a.mediaType);
        EXPECT_EQ(r.state, a.state);
        EXPECT_EQ(r.rating, a.rating);
    }
    // What the format changes: line ends in notes become blanks, trailing
    // blanks go, 40 characters of notes and 55 of the source name are kept,
    // and 60 ampersands escape past 79 characters, cut at an entity.
    EXPECT_EQ(read[0].notes.view(), "<b>bold</b> & 'q' \"dq\"");
    EXPECT_EQ(read[1].notes.view(), "two  lines");
    EXPECT_EQ(read[2].notes.view(), "caf\xE9 \xFF\xFE");
    EXPECT_EQ(read[3].notes.view(), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(read[4].notes.view(), "trailing blanks");
    EXPECT_EQ(read[5].notes.view(), std::string(15, '&'));
    EXPECT_EQ(read[1].sourceName.view(), std::string(55, 's'));
    EXPECT_EQ(read[0].localName, "a&b <x>.jpg");

    // Thumbnails come back with the record's size and name.
    for (const PictureRecord& r : read) {
        const auto t = db.LoadThumbnail(r);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->m_image.GetWidth(), 40 + r.pictureId - 1);
        EXPECT_EQ(t->m_image.GetHeight(), 30);
        EXPECT_EQ(t->m_nWidth, 800);
        EXPECT_EQ(t->m_nHeight, 600);
        EXPECT_EQ(t->m_strFileName, r.localName);
        EXPECT_EQ(t->m_strSecondName, r.localName);
    }
    PictureRecord none = read[0];
    none.thumbOffset = 0;
    EXPECT_FALSE(db.LoadThumbnail(none));
}

TEST_F(PictureDatabaseTest, FileBuiltFromTheFormatReadsBack)
{
    // Hand-made: an empty local folder, the notes padded, an unknown entity
    // left as text, a line that is no element before "</r>" (skipped), and
    // a record whose elements come in another order (they are known by
    // their tags).
    std::string text = kv::FormatHeadLines(7);
    text += "<r>\r\n<a>1</a>\r\n<b>4</b>\r\n<c>000000000000</c>\r\n<d>note &amp; &foo;" + std::string(63, ' ') +
            "</d>\r\n<e>7</e>\r\n<f>2</f>\r\n<g>9</g>\r\n<h>50</h>\r\n<i>-1</i>\r\n<j>1X2X3X8X1</j>\r\n"
            "<k></k>\r\n<l>n.png</l>\r\n<m>77</m>\r\n<n>ABCDEFGHIJKLMNOPQRST</n>\r\n<o>r&lt;</o>\r\n"
            "<p></p>\r\n<q>q.png</q>\r\n<extra/>\r\n</r>\r\n";
    const size_t second = text.size();
    text += "<r>\r\n<b>0</b>\r\n<a>2</a>\r\n<c>000000000000</c>\r\n<d>" + std::string(79, ' ') +
            "</d>\r\n<e>3</e>\r\n<f>2</f>\r\n<g>0</g>\r\n<h>0</h>\r\n<i>0</i>\r\n<j>0X0X0X0X0</j>\r\n"
            "<k>/x/</k>\r\n<l>d.gif</l>\r\n<m>0</m>\r\n<n>short</n>\r\n<o></o>\r\n<p></p>\r\n<q></q>\r\n</r>\r\n";
    text += "</root>\r\n";
    ASSERT_TRUE(kvtest::WriteFileBytes(list, text));
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_EQ(db.GetLastPictureId(), 7);
    EXPECT_EQ(db.GetCount(), 1);  // the second is deleted
    const auto records = db.GetPictureList().GetRecords();
    ASSERT_EQ(records.size(), 2u);
    const PictureRecord& r = records[0];
    EXPECT_EQ(r.recordOffset, 112);
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.rating, '4');
    EXPECT_EQ(r.notes.view(), "note & &foo;");
    EXPECT_EQ(r.localFolder, dir.path().string() + "/");
    EXPECT_EQ(r.localName, "n.png");
    EXPECT_EQ(r.fileTime, -1);
    EXPECT_EQ(r.colorDepth, 8);
    EXPECT_EQ(r.UniqueString(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(r.referrer, "r<");
    EXPECT_EQ(records[1].recordOffset, static_cast<int32_t>(second));
    EXPECT_EQ(records[1].state, 2);
    EXPECT_EQ(records[1].UniqueString(), "short");
    EXPECT_FALSE(db.HasThumbnailFile() && db.LoadThumbnail(r));  // offset 0: none

    // The next picture gets id 8 and goes where "</root>" was.
    NewPicture p = Picture(2, "new.jpg", 9);
    const auto added = db.AddPicture(p, nullptr);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->pictureId, 8);
    EXPECT_EQ(static_cast<size_t>(added->recordOffset), text.size() - 9);
}

TEST_F(PictureDatabaseTest, UpdateRewritesOnlyTheFixedLines)
{
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    for (int i = 0; i < 3; ++i) {
        NewPicture p = Picture(1, "p.jpg", i);
        ASSERT_TRUE(db.AddPicture(p, nullptr));
    }
    const std::string before = kvtest::ReadFileBytes(list);
    PictureRecord r = *db.GetPictureList().FindPicture(2);
    r.rating = '4';
    r.state = PICSTATE_CHECKED;
    r.notes = "new <note>";
    r.fileSize = 1;  // changes only in memory
    ASSERT_EQ(db.UpdatePicture(r, nullptr), 1);
    const std::string after = kvtest::ReadFileBytes(list);
    ASSERT_EQ(after.size(), before.size());
    const size_t off = static_cast<size_t>(r.recordOffset);
    EXPECT_EQ(after.substr(0, off), before.substr(0, off));
    EXPECT_EQ(after.substr(off + kv::kRecordHeadSize), before.substr(off + kv::kRecordHeadSize));
    EXPECT_EQ(after.substr(off, kv::kRecordHeadSize), kv::FormatRecordHead(r));
    EXPECT_TRUE(thePictureListsChanged);
    EXPECT_EQ(db.GetPictureList().FindPicture(2)->fileSize, 1);

    CPictureDatabase again;
    ASSERT_EQ(again.Open(list), 1);
    const PictureRecord back = *again.GetPictureList().FindPicture(2);
    EXPECT_EQ(back.rating, '4');
    EXPECT_EQ(back.state, 1);
    EXPECT_EQ(back.notes.view(), "new <note>");
    EXPECT_EQ(back.fileSize, 5001);

    // A record that is not listed, or has no place in the file, is not written.
    PictureRecord stranger = r;
    stranger.pictureId = 99;
    EXPECT_EQ(db.UpdatePicture(stranger, nullptr), 0);
    stranger = r;
    stranger.recordOffset = 0;
    EXPECT_EQ(db.UpdatePicture(stranger, nullptr), 0);
    EXPECT_EQ(kvtest::ReadFileBytes(list), after);
}

TEST_F(PictureDatabaseTest, StaleCopiesDoNotUndoNewerChanges)
{
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    NewPicture p = Picture(1, "p.jpg", 1);
    ASSERT_TRUE(db.AddPicture(p, nullptr));
    const PictureRecord pageCopy = *db.GetPictureList().FindPicture(1);  // a view's copy
    theSearchPictureList.Add(pageCopy);

    // The user rates and checks; then the loader stores the thumbnail it made.
    ASSERT_EQ(db.SetRating(1, 1, '5'), 1);
    ASSERT_EQ(db.SetState(1, 1, PICSTATE_CHECKED), 1);
    ASSERT_EQ(db.SetNotes(1, 1, "kept"), 1);
    ASSERT_EQ(db.UpdateThumbnail(1, 1, Thumb()), 1);
    PictureRecord now = *db.GetPictureList().FindPicture(1);
    EXPECT_EQ(now.rating, '5');
    EXPECT_EQ(now.state, 1);
    EXPECT_EQ(now.notes.view(), "kept");
    EXPECT_EQ(now.thumbOffset, 11);
    EXPECT_EQ(theSearchPictureList.FindPicture(1)->thumbOffset, 11);
    EXPECT_EQ(theSearchPictureList.FindPicture(1)->rating, '5');

    // A whole-record update from an old copy cannot orphan the thumbnail.
    PictureRecord stale = pageCopy;
    stale.state = PICSTATE_NORMAL;
    ASSERT_EQ(db.UpdatePicture(stale, nullptr), 1);
    EXPECT_EQ(db.GetPictureList().FindPicture(1)->thumbOffset, 11);
    EXPECT_EQ(stale.thumbOffset, 11);

    CPictureDatabase again;
    ASSERT_EQ(again.Open(list), 1);
    const PictureRecord back = *again.GetPictureList().FindPicture(1);
    EXPECT_EQ(back.thumbOffset, 11);
    EXPECT_TRUE(again.LoadThumbnail(back));
    EXPECT_EQ(db.SetRating(1, 42, '1'), 0);  // no such picture
}

TEST_F(PictureDatabaseTest, NoThumbnailsWhenStoringIsOff)
{
    theOptions.saveThumb = 0;
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    NewPicture p = Picture(1, "p.jpg", 1);
    const CThumbBmp thumb = Thumb();
    EXPECT_EQ(db.AddPicture(p, &thumb)->thumbOffset, 0);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), kThumbHeader);
    theOptions.saveThumb = 1;
}

TEST_F(PictureDatabaseTest, MissingOrForeignFilesAreNeverOverwritten)
{
    CPictureDatabase db;
    // Missing: Open fails with 11001 and creates nothing.
    EXPECT_EQ(db.Open(list), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_OPEN);
    EXPECT_FALSE(kv::FileExists(list));
    // OpenOrCreate creates it when it is missing, and keeps a thumbnail file there.
    ASSERT_TRUE(kvtest::WriteFileBytes(thumbs, kThumbHeader + "old thumbnail bytes"));
    ASSERT_EQ(db.OpenOrCreate(list), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(list), kNewList);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), kThumbHeader + "old thumbnail bytes");
    EXPECT_TRUE(db.HasThumbnailFile());
    db.Close();

    // Unknown magic, or an unreadable old form: the open fails; OpenOrCreate
    // moves the file aside, never over an older copy, and starts a new list.
    const std::string damaged[] = {"garbage that is not a picture list", "<?xm",
                                   std::string("KVD0140") + std::string(40, '\0')};
    const int codes[] = {PRJERR_MAGIC, PRJERR_MAGIC, PRJERR_FORMAT};
    const std::string kept[] = {list + ".damaged", list + ".damaged-2", list + ".damaged-3"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(kvtest::WriteFileBytes(list, damaged[i]));
        EXPECT_EQ(db.Open(list), 0);
        EXPECT_EQ(db.GetLastError(), codes[i]) << i;
        EXPECT_EQ(kvtest::ReadFileBytes(list), damaged[i]) << i;
        ASSERT_EQ(db.OpenOrCreate(list), 1) << i;
        EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_UNREADABLE);
        EXPECT_EQ(db.GetOpenDamage().keptAs, kept[i]);
        EXPECT_EQ(kvtest::ReadFileBytes(kept[i]), damaged[i]) << i;
        EXPECT_EQ(kvtest::ReadFileBytes(list), kNewList) << i;
        db.Close();
    }
    // An empty file holds nothing to keep: Open fails as for a missing one,
    // OpenOrCreate makes a new database in it.
    ASSERT_TRUE(kvtest::WriteFileBytes(list, ""));
    EXPECT_EQ(db.Open(list), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_OPEN);
    EXPECT_EQ(kvtest::ReadFileBytes(list), "");
    ASSERT_EQ(db.OpenOrCreate(list), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(list), kNewList);
    db.Close();
    // A folder where the file should be.
    kv::DeleteFile(list);
    ASSERT_TRUE(kv::CreateDir(list));
    EXPECT_EQ(db.OpenOrCreate(list), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_OPEN);
    EXPECT_TRUE(kv::DirectoryExists(list));
}

TEST_F(PictureDatabaseTest, TruncatedFileKeepsEveryWholeRecord)
{
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 3; ++i) {
            NewPicture p = Picture(1, "p" + std::to_string(i) + ".jpg", i);
            ASSERT_TRUE(db.AddPicture(p, nullptr));
        }
    }
    const std::string whole = kvtest::ReadFileBytes(list);
    const size_t third = whole.find("<r>\r\n", whole.find("<e>2</e>"));
    ASSERT_NE(third, std::string::npos);
    // Cut inside the third record at several places: after the "<r>", inside
    // the element lines, in "</r>", and just before its line end. Once all
    // its elements are there, it is kept although its "</r>" is cut.
    const size_t endOfThird = whole.size() - 9;
    const size_t allThere = endOfThird - 6;  // where "</r>" begins
    for (size_t cut : {third + 3, third + 5, third + 60, endOfThird - 4, endOfThird - 2, endOfThird - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(kvtest::WriteFileBytes(list, whole.substr(0, cut)));
        const bool kept = cut >= allThere;
        CPictureDatabase db;
        ASSERT_EQ(db.OpenOrCreate(list), 1);
        EXPECT_EQ(db.GetPictureList().Size(), kept ? 3u : 2u);
        EXPECT_EQ(db.GetOpenDamage().dropped, kept ? 0 : 1);
        EXPECT_EQ(db.GetLastPictureId(), 3);  // from the counter line
        // The next picture goes behind the last record kept and the file
        // is whole again.
        NewPicture p = Picture(1, "p4.jpg", 4);
        const auto added = db.AddPicture(p, nullptr);
        ASSERT_TRUE(added);
        EXPECT_EQ(static_cast<size_t>(added->recordOffset), kept ? endOfThird : third);
        CPictureDatabase again;
        ASSERT_EQ(again.Open(list), 1);
        EXPECT_EQ(again.GetOpenDamage().kind, CPictureDatabase::DAMAGE_NONE);
        EXPECT_EQ(Ids(again.GetPictureList().GetRecords()),
                  kept ? (std::vector<int32_t>{1, 2, 3, 4}) : (std::vector<int32_t>{1, 2, 4}));
        kv::DeleteFile(db.GetOpenDamage().keptAs);
    }
    // Without "</root>" but with whole records: all of them, new ones behind.
    ASSERT_TRUE(kvtest::WriteFileBytes(list, whole.substr(0, whole.size() - 9)));
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_EQ(db.GetPictureList().Size(), 3u);
    NewPicture p = Picture(1, "p5.jpg", 5);
    ASSERT_TRUE(db.AddPicture(p, nullptr));
    EXPECT_EQ(kvtest::ReadFileBytes(list).substr(0, whole.size() - 9).substr(112),
              whole.substr(112, whole.size() - 9 - 112));
}

TEST_F(PictureDatabaseTest, DamagedHeadOrCounter)
{
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        for (int i = 1; i <= 3; ++i) {
            NewPicture p = Picture(1, "p.jpg", i);
            ASSERT_TRUE(db.AddPicture(p, nullptr));
        }
    }
    std::string bytes = kvtest::ReadFileBytes(list);
    // A counter below the stored ids: new ids still go above them.
    std::string lowered = bytes;
    lowered.replace(lowered.find("00000003"), 8, "00000001");
    ASSERT_TRUE(kvtest::WriteFileBytes(list, lowered));
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Open(list), 1);
        NewPicture p = Picture(1, "p.jpg", 4);
        EXPECT_EQ(db.AddPicture(p, nullptr)->pictureId, 4);
    }
    // Head lines of another width cannot be rewritten in place: that is
    // damage, told with nothing lost; the bytes are kept and the list is
    // written anew, so that pictures can be added again.
    std::string odd = bytes;
    odd.replace(odd.find("00000003"), 8, "3");
    ASSERT_TRUE(kvtest::WriteFileBytes(list, odd));
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_EQ(db.GetPictureList().Size(), 3u);
    EXPECT_EQ(db.GetOpenDamage().kind, CPictureDatabase::DAMAGE_RECORDS);
    EXPECT_EQ(db.GetOpenDamage().dropped, 0);
    EXPECT_EQ(kvtest::ReadFileBytes(db.GetOpenDamage().keptAs), odd);
    NewPicture p = Picture(1, "p.jpg", 5);
    ASSERT_TRUE(db.AddPicture(p, nullptr));
    EXPECT_EQ(p.pictureId, 4);
    PictureRecord r = *db.GetPictureList().FindPicture(1);
    r.rating = '3';
    EXPECT_EQ(db.UpdatePicture(r, nullptr), 1);
    EXPECT_NE(kvtest::ReadFileBytes(list).find("<b>3</b>"), std::string::npos);
    db.Close();

    // A record whose first lines are not of the fixed widths (a state the
    // whole-list writer writes in two digits) is not rewritten in place:
    // that would overwrite the lines behind them.
    std::string wide = bytes;
    wide.replace(wide.find("<a>0</a>"), 8, "<a>10</a>");
    ASSERT_TRUE(kvtest::WriteFileBytes(list, wide));
    ASSERT_EQ(db.Open(list), 1);
    r = *db.GetPictureList().FindPicture(1);
    r.rating = '3';
    EXPECT_EQ(db.UpdatePicture(r, nullptr), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_WRITE);
    EXPECT_EQ(db.GetPictureList().FindPicture(1)->rating, ' ');
    EXPECT_EQ(kvtest::ReadFileBytes(list), wide);
}

TEST_F(PictureDatabaseTest, LongLinesAreReadBounded)
{
    std::string text = kv::FormatHeadLines(1);
    text += "<r>\r\n<a>0</a>\r\n<b>0</b>\r\n<c>000000000000</c>\r\n<d>" + std::string(79, ' ') +
            "</d>\r\n<e>1</e>\r\n<f>1</f>\r\n<g>5</g>\r\n<h>0</h>\r\n<i>0</i>\r\n<j>1X1X1X1X1</j>\r\n<k>/k/</k>\r\n"
            "<l>l</l>\r\n<m>1</m>\r\n<n>ABCDEFGHIJKLMNOPQRST</n>\r\n<o>" + std::string(3 << 20, 'o') +
            "</o>\r\n<p></p>\r\n<q>q</q>\r\n</r>\r\n</root>\r\n";
    ASSERT_TRUE(kvtest::WriteFileBytes(list, text));
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    const auto r = db.GetPictureList().FindPicture(1);
    ASSERT_TRUE(r);
    EXPECT_LE(r->referrer.size(), size_t(64) << 10);
    EXPECT_EQ(r->sourceName.view(), "q");
    NewPicture p = Picture(1, "p.jpg", 2);
    EXPECT_EQ(db.AddPicture(p, nullptr)->recordOffset, static_cast<int32_t>(text.size() - 9));
}

TEST_F(PictureDatabaseTest, ThumbnailFileDamage)
{
    CPictureDatabase db;
    ASSERT_EQ(db.Create(list), 1);
    NewPicture p = Picture(1, "p.jpg", 1);
    const CThumbBmp thumb = Thumb();
    const PictureRecord r = *db.AddPicture(p, &thumb);
    ASSERT_TRUE(db.LoadThumbnail(r));
    db.Close();
    const std::string good = kvtest::ReadFileBytes(thumbs);

    // Stored lengths outside 1..10240, and offsets past the end, give none.
    for (int32_t length : {0, -1, -2147483647 - 1, 10241, 0x7fffffff}) {
        std::string bad = good;
        kv::PutI32(reinterpret_cast<uint8_t*>(bad.data()), 11, length);
        ASSERT_TRUE(kvtest::WriteFileBytes(thumbs, bad));
        ASSERT_EQ(db.Open(list), 1);
        EXPECT_FALSE(db.LoadThumbnail(r)) << length;
    }
    ASSERT_TRUE(kvtest::WriteFileBytes(thumbs, good.substr(0, good.size() - 1)));  // short read
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_FALSE(db.LoadThumbnail(r));
    PictureRecord far = r;
    far.thumbOffset = 1 << 30;
    EXPECT_FALSE(db.LoadThumbnail(far));
    std::string notJpeg = good;
    std::fill(notJpeg.begin() + 15, notJpeg.end(), 'x');
    ASSERT_TRUE(kvtest::WriteFileBytes(thumbs, notJpeg));
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_FALSE(db.LoadThumbnail(r));

    // Three bytes: a fresh header. Another magic: not used, pictures get no thumbnail.
    ASSERT_TRUE(kvtest::WriteFileBytes(thumbs, "TND"));
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_TRUE(db.HasThumbnailFile());
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), kThumbHeader);
    ASSERT_TRUE(kvtest::WriteFileBytes(thumbs, std::string("XYZ0110\0\0\0\0", 11)));
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_FALSE(db.HasThumbnailFile());
    NewPicture q = Picture(1, "q.jpg", 2);
    EXPECT_EQ(db.AddPicture(q, &thumb)->thumbOffset, 0);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), std::string("XYZ0110\0\0\0\0", 11));
    // Missing: made anew with its header.
    db.Close();
    kv::DeleteFile(thumbs);
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), kThumbHeader);
}

TEST_F(PictureDatabaseTest, ReadOnlyProjectChangesNothing)
{
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
        NewPicture p = Picture(1, "p.jpg", 1);
        const CThumbBmp thumb = Thumb();
        ASSERT_TRUE(db.AddPicture(p, &thumb));
    }
    const std::string listBytes = kvtest::ReadFileBytes(list);
    const std::string thumbBytes = kvtest::ReadFileBytes(thumbs);
    ASSERT_EQ(::chmod(list.c_str(), 0444), 0);  // no owner-write: read-only, also for root

    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_TRUE(theProjectReadOnly);
    const PictureRecord r = *db.GetPictureList().FindPicture(1);
    EXPECT_TRUE(db.LoadThumbnail(r));  // browsing works

    NewPicture p = Picture(1, "q.jpg", 2);
    EXPECT_FALSE(db.AddPicture(p, nullptr));
    EXPECT_EQ(db.GetLastError(), PRJERR_WRITE);
    PictureRecord changed = r;
    changed.rating = '5';
    EXPECT_EQ(db.UpdatePicture(changed, nullptr), 0);
    EXPECT_EQ(db.SetState(1, 1, PICSTATE_CHECKED), 0);
    EXPECT_EQ(db.UpdateThumbnail(1, 1, Thumb()), 0);
    EXPECT_EQ(db.GetPictureList().FindPicture(1)->rating, ' ');  // memory unchanged too
    EXPECT_EQ(db.GetPictureList().Size(), 1u);
    EXPECT_EQ(kvtest::ReadFileBytes(list), listBytes);
    EXPECT_EQ(kvtest::ReadFileBytes(thumbs), thumbBytes);

    // Opened read-only by the project, a missing database is not created.
    const std::string other = dir.file("other/KestInfo.dat");
    ASSERT_TRUE(kv::CreateDir(dir.file("other")));
    EXPECT_EQ(db.OpenOrCreate(other), 0);
    EXPECT_EQ(db.GetLastError(), PRJERR_OPEN);
    EXPECT_FALSE(kv::FileExists(other));
    EXPECT_FALSE(kv::FileExists(dir.file("other/Thumbnail.dat")));
    ::chmod(list.c_str(), 0644);
}

TEST_F(PictureDatabaseTest, WriteProtectedThumbnailFileMakesTheProjectReadOnly)
{
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Create(list), 1);
    }
    ASSERT_EQ(::chmod(thumbs.c_str(), 0444), 0);
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1);
    EXPECT_TRUE(theProjectReadOnly);
    EXPECT_TRUE(db.HasThumbnailFile());
    ::chmod(thumbs.c_str(), 0644);
}

} // namespace
