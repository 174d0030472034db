// The record-based picture list files "KVD0110" and "KVD0140": files built
// byte by byte from their layouts, read-only browsing, the one-time repair of
// the oldest form and the upgrade into the XML form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/image/ImageFormat.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using kvtest::ReadFileBytes;
using kvtest::WriteFileBytes;

// Writes v through kv::PutI32 at off. The string must already be long enough, because nothing
// grows it here.
void Put32(std::string& s, size_t off, int32_t v) { kv::PutI32(reinterpret_cast<uint8_t*>(s.data()), off, v); }
// Overwrites in place without writing a terminator. Fields stay zero-ended only because the record
// buffers start zero-filled and the text is shorter than its field.
void PutStr(std::string& s, size_t off, std::string_view text) { s.replace(off, text.size(), text); }

// The header is 19 bytes: a 7-byte magic at 0, then lastId at 7, recordSize at 11 and a constant
// at 15, whose default equals the header length. Records start at byte 19, which the repair checks
// below rely on.
std::string OldHeader(const char* magic, int32_t lastId, int32_t recordSize, int32_t constant = 19)
{
    std::string h(19, '\0');
    PutStr(h, 0, magic);
    Put32(h, 7, lastId);
    Put32(h, 11, recordSize);
    Put32(h, 15, constant);
    return h;
}

// Defaults describe task 1, picture 1, no thumbnail, rating ' ' and state 0. Each test copies and
// changes only what it checks.
struct OldPicture {
    int32_t task = 1;
    int32_t id = 1;
    std::string notes;
    std::string localName;
    std::string source;
    std::string referrer;
    std::string unique;
    int32_t thumb = 0;
    char rating = ' ';
    uint8_t state = 0;
};

// Form 1, 592 bytes.
std::string Form1Record(const OldPicture& p)
{
    // The source field runs from 328 to 384. Because it is written before the numbers, a
    // 60-character source spills to 388, and those extra bytes are then overwritten, leaving 56
    // bytes with no terminator.
    std::string r(592, '\0');
    Put32(r, 0, p.task);
    Put32(r, 4, p.id);
    PutStr(r, 8, p.notes);
    PutStr(r, 72, p.localName);
    PutStr(r, 328, p.source);
    // The times are 1000+id and 2000+id, so every value read back can be traced to its record.
    Put32(r, 384, 1000 + p.id);
    Put32(r, 388, 2000 + p.id);
    PutStr(r, 392, p.referrer);
    PutStr(r, 542, p.unique);
    r[562] = 1;
    Put32(r, 564, p.thumb);
    Put32(r, 568, 800);
    Put32(r, 572, 600);
    Put32(r, 576, 72);
    r[580] = 24;
    Put32(r, 584, 5000 + p.id);
    r[588] = 5;
    r[589] = p.rating;
    r[590] = static_cast<char>(p.state);
    return r;
}

// Form 0, 436 bytes; the unique string is left for the repair to fill.
std::string Form0Record(const OldPicture& p)
{
    // In this layout the local name gets 27 bytes (72..99), the source 65 and the referrer 214
    // (172..386), with the unique string at 386..406.
    std::string r(436, '\0');
    Put32(r, 0, p.task);
    Put32(r, 4, p.id);
    PutStr(r, 8, p.notes);
    PutStr(r, 72, p.localName);
    PutStr(r, 99, p.source);
    Put32(r, 164, 1000 + p.id);
    Put32(r, 168, 2000 + p.id);
    PutStr(r, 172, p.referrer);
    PutStr(r, 386, p.unique);
    r[406] = 1;
    Put32(r, 408, p.thumb);
    Put32(r, 412, 640);
    Put32(r, 416, 480);
    Put32(r, 420, 96);
    r[424] = 8;
    // The file size is 7000+id, so the second record reads back as 7002.
    Put32(r, 428, 7000 + p.id);
    r[432] = 4;
    r[433] = p.rating;
    r[434] = static_cast<char>(p.state);
    return r;
}

// Copies every record in the order ForEach visits them, so tests can index the records by
// position.
std::vector<PictureRecord> Records(const CPictureDatabase& db)
{
    std::vector<PictureRecord> out;
    db.GetPictureList().ForEach([&](const PictureRecord& r) { out.push_back(r); });
    return out;
}

class PictureDatabaseUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theProjectReadOnly = false;
        list = dir.file("KestInfo.dat");
        thumbs = dir.file("Thumbnail.dat");
        folder = dir.path().string() + "/";
    }
    // Clearing the read-only flag again keeps a test that fails midway from leaking it into later
    // tests.
    void TearDown() override { theProjectReadOnly = false; }

    // A thumbnail file holding one JPEG thumbnail at offset 11.
    void WriteThumbnailFile()
    {
        // The thumbnail file is a header followed by a 4-byte JPEG length and then the JPEG bytes.
        const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(40, 30), kv::ImageFormatJpg);
        std::string t = kv::ThumbnailHeader(0);
        std::string len(4, '\0');
        Put32(len, 0, static_cast<int32_t>(jpeg.size()));
        ASSERT_TRUE(WriteFileBytes(thumbs, t + len + jpeg));
    }

    kvtest::TempDir dir{"kv-upgrade"};
    // ui records each progress dialog the database shows. The tests read ui.progress and steer
    // cancellation through ui.cancelAtPoll.
    kvtest::FakeCoreUi ui;
    std::string list, thumbs, folder;
};

TEST_F(PictureDatabaseUpgradeTest, Form1FileIsUpgradedToXmlWithNothingLost)
{
    OldPicture a;
    a.notes = "Notes & more notes, longer than forty characters in all";
    a.localName = "pic1.jpg";
    a.source = std::string(60, 's');
    a.referrer = "http://ref.example/1?a&b";
    a.unique = "ABCDEFGHIJKLMNOPQRST";
    a.thumb = 11;
    OldPicture b = a;
    b.id = 2;
    b.localName = "pic2.jpg";
    b.thumb = 0;
    b.rating = '3';
    b.state = 2;
    OldPicture c = a;
    c.id = 3;
    c.task = 2;
    c.localName = "pic3.jpg";
    c.thumb = 0;
    c.rating = 0;
    c.state = 1;
    // The header claims 3 pictures of 592 bytes. The 100 trailing 'x' bytes are less than one
    // record, and the read keeps only three records.
    ASSERT_TRUE(WriteFileBytes(list, OldHeader("KVD0140", 3, 592) + Form1Record(a) + Form1Record(b) +
                                         Form1Record(c) + std::string(100, 'x')));
    WriteThumbnailFile();

    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1) << db.GetLastError();
    EXPECT_EQ(db.GetForm(), CPictureDatabase::FORM_XML);
    // After the upgrade, the list path holds XML, and KestInfo.xml holds the same bytes.
    const std::string now = ReadFileBytes(list);
    EXPECT_EQ(now.substr(0, 7), "<?xml v");
    EXPECT_EQ(ReadFileBytes(dir.file("KestInfo.xml")), now);
    ASSERT_EQ(ui.progress.size(), 1u);
    EXPECT_EQ(ui.progress[0].caption, "Upgrading Project Database...");
    EXPECT_EQ(ui.progress[0].total, 3);
    EXPECT_EQ(ui.progress[0].steps1, 3);
    EXPECT_EQ(ui.progress[0].pumps, 15);

    const std::vector<PictureRecord> r = Records(db);
    ASSERT_EQ(r.size(), 3u);
    // GetCount gives 2 for three records, matching the one record whose state byte 2 reads back as
    // PICSTATE_DELETED.
    EXPECT_EQ(db.GetCount(), 2);
    EXPECT_EQ(db.GetLastPictureId(), 3);
    // Notes come back cut to 40 characters, and the source comes back as 55 of its 56 stored 's'
    // bytes.
    EXPECT_EQ(r[0].notes.view(), a.notes.substr(0, 40));
    EXPECT_EQ(r[0].sourceName.view(), std::string(55, 's'));
    EXPECT_EQ(r[0].localName, "pic1.jpg");
    // localFolder is taken from the directory of the list file, with a trailing slash.
    EXPECT_EQ(r[0].localFolder, folder);
    EXPECT_EQ(r[0].referrer, a.referrer);
    EXPECT_EQ(r[0].UniqueString(), a.unique);
    EXPECT_EQ(r[0].thumbOffset, 11);
    EXPECT_EQ(r[0].fileTime, 1001);
    EXPECT_EQ(r[0].downloadTime, 2001);
    EXPECT_EQ(r[0].width, 800);
    EXPECT_EQ(r[0].height, 600);
    EXPECT_EQ(r[0].resolution, 72);
    EXPECT_EQ(r[0].colorDepth, 24);
    // frames reads 1 even though the record has no frames field.
    EXPECT_EQ(r[0].frames, 1);
    EXPECT_EQ(r[0].fileSize, 5001);
    EXPECT_EQ(r[0].mediaType, 5);
    EXPECT_EQ(r[0].rating, ' ');
    EXPECT_EQ(r[1].state, PICSTATE_DELETED);
    EXPECT_EQ(r[1].rating, '3');
    EXPECT_EQ(r[2].rating, '0');  // a rating byte 0 becomes "0"
    EXPECT_EQ(r[2].state, PICSTATE_CHECKED);
    EXPECT_EQ(r[2].taskId, 2);

    const auto thumb = db.LoadThumbnail(r[0]);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->m_image.GetWidth(), 40);

    // The upgraded database takes new pictures as usual.
    NewPicture p;
    p.taskId = 1;
    p.localName = "new.jpg";
    const auto added = db.AddPicture(p, nullptr);
    ASSERT_TRUE(added.has_value());
    // New ids continue after the old last id of 3.
    EXPECT_EQ(added->pictureId, 4);
}

TEST_F(PictureDatabaseUpgradeTest, Form0IsRepairedOnceAndTheUpgradeCanBeCancelled)
{
    OldPicture a;
    // The 26-character local name fits its 27-byte field. The repair fills the empty unique string
    // from its first 20 characters.
    a.localName = "ABCDEFGHIJKLMNOPQRSTUV.jpg";
    a.source = "cat.jpg";
    a.referrer = std::string(214, 'r');  // fills its field: no terminator
    OldPicture b = a;
    b.id = 2;
    b.localName = "abcdefghijklmnopqrstuv.gif";
    const std::string original = OldHeader("KVD0110", 2, 436) + Form0Record(a) + Form0Record(b);
    ASSERT_TRUE(WriteFileBytes(list, original));

    // Read-only: browsed as it is, nothing repaired.
    theProjectReadOnly = true;
    {
        CPictureDatabase db;
        ASSERT_EQ(db.Open(list), 1) << db.GetLastError();
        EXPECT_EQ(db.GetForm(), CPictureDatabase::FORM_KVD0110);
        const auto r = Records(db);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].UniqueString(), "");
        EXPECT_EQ(r[0].referrer, std::string(214, 'r'));
        EXPECT_EQ(r[0].localFolder, folder);
        EXPECT_EQ(r[1].localName, "abcdefghijklmnopqrstuv.gif");
        EXPECT_EQ(r[1].width, 640);
        EXPECT_EQ(r[1].mediaType, 4);
    }
    EXPECT_EQ(ReadFileBytes(list), original);
    theProjectReadOnly = false;

    // Writable, upgrade cancelled: the repair is done, the form stays.
    ui.cancelAtPoll = 1;
    {
        CPictureDatabase db;
        EXPECT_EQ(db.Open(list), 0);
        EXPECT_EQ(db.GetLastError(), PRJERR_CANCELLED);
        EXPECT_EQ(db.GetPictureList().Size(), 0u);
    }
    std::string repaired = ReadFileBytes(list);
    // The repair keeps the size and the magic. Each unique field (record start + 386) gets the
    // name's first 20 characters.
    ASSERT_EQ(repaired.size(), original.size());
    EXPECT_EQ(repaired.substr(0, 7), "KVD0110");
    EXPECT_EQ(repaired.substr(19 + 386, 20), "ABCDEFGHIJKLMNOPQRST");
    // The referrer's last byte becomes a terminator, which is why the finished upgrade later reads
    // 213 'r's.
    EXPECT_EQ(repaired[19 + 385], '\0');
    EXPECT_EQ(repaired.substr(19 + 436 + 386, 20), "abcdefghijklmnopqrst");

    // A repaired file is left alone the next time.
    PutStr(repaired, 19 + 436 + 386, "ZZZZZZZZZZZZZZZZZZZZ");
    ASSERT_TRUE(WriteFileBytes(list, repaired));
    {
        CPictureDatabase db;
        EXPECT_EQ(db.Open(list), 0);
    }
    EXPECT_EQ(ReadFileBytes(list), repaired);

    // A value of -1 lets the upgrade finish. The 'Z' string surviving into the XML form confirms
    // the earlier repair was not redone.
    ui.cancelAtPoll = -1;
    CPictureDatabase db;
    ASSERT_EQ(db.Open(list), 1) << db.GetLastError();
    const auto r = Records(db);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].UniqueString(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(r[0].referrer, std::string(213, 'r'));
    EXPECT_EQ(r[1].UniqueString(), "ZZZZZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(r[1].fileSize, 7002);
    EXPECT_EQ(ReadFileBytes(list).substr(0, 7), "<?xml v");
}

// The first two cases pair a magic with the other form's record size, the third gives the constant
// 20 instead of 19, and the last is a 9-byte file too short for a header. Each is refused with
// PRJERR_FORMAT and left unchanged on disk.
TEST_F(PictureDatabaseUpgradeTest, WrongLayoutConstantsAreRefused)
{
    OldPicture a;
    a.localName = "a.jpg";
    const struct {
        std::string file;
    } cases[] = {
        {OldHeader("KVD0140", 1, 436) + Form1Record(a)},
        {OldHeader("KVD0110", 1, 592) + Form0Record(a)},
        {OldHeader("KVD0140", 1, 592, 20) + Form1Record(a)},
        {std::string("KVD0140\x01\0", 9)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(list, c.file));
        CPictureDatabase db;
        EXPECT_EQ(db.Open(list), 0);
        EXPECT_EQ(db.GetLastError(), PRJERR_FORMAT);
        EXPECT_EQ(ReadFileBytes(list), c.file);
    }
}

} // namespace
