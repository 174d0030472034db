/*
 * Tests that a link base's pause files round-trip. SaveQueue writes a ".m02" file and a ".m01"
 * file: the ".m02" file holds an 8-byte header and one fixed-size record per queued link, and the
 * ".m01" file holds 16 bytes per visited link. LoadQueue reads the pair back into a cleared base
 * and reports progress to an optional dialog. Some tests save queues built with AddLink and
 * compare the reloaded links, byte images and counters. Others write current-form, older-form or
 * damaged files by hand to check offsets, acceptance, setting aside and cancelling, and also cover
 * RecheckQueue and RetryLink on a loaded queue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/LinkItem.h"
#include "engine/LinkBase.h"
#include "engine/PauseFile.h"
#include "engine/IQueueView.h"
#include "engine/RunCounters.h"
#include "platform/fields/LeFields.h"
#include "platform/progress/IProgress.h"
#include "platform/file/CoreFile.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Referrer stamped on every link MakeLink builds, and the start URL of the running task 7 made in
// SetUp; loaded records are checked to still carry it.
constexpr const char* kRef = "http://www.example.com/gallery/index.html";

// Records what LoadQueue reports: the total from Begin, the kind of each Step and the number of
// pumped messages, and it can ask to cancel once enough steps have been seen.
class FakePauseLoad : public kv::IProgress {
public:
    void Begin(int32_t t) override { total = t; }
    void Step(int kind) override { steps.push_back(kind); }
    // The cancel check sits here rather than in Step, so a cancel is only seen at the next pump
    // after the cancelAfter-th step.
    void PumpPending(int count) override
    {
        pumped += count;
        // With cancelAfter 2, the pump after the second step sets cancelled, and
        // CancelKeepsWhatWasLoaded expects exactly two links loaded; the default of -1 never
        // cancels.
        if (cancelAfter >= 0 && static_cast<int>(steps.size()) >= cancelAfter)
            cancelled = true;
    }
    bool Cancelled() const override { return cancelled; }

    // -1 shows that Begin was never called.
    int32_t total = -1;
    std::vector<int> steps;
    int pumped = 0;
    int cancelAfter = -1;
    bool cancelled = false;
};

// Task 7 and level 1 match the running task SetUp adds, and kind is left unset so the loader and
// AddLink decide it.
LinkItem MakeLink(const std::string& url, const std::string& title = "", const std::string& post = "")
{
    LinkItem link;
    link.url = url;
    link.title = title;
    link.postData = post;
    link.referrer = kRef;
    link.taskId = 7;
    link.level = 1;
    return link;
}

// One record of the current form (1740 bytes) or the older one (844).
std::string Record(int32_t taskId, const std::string& url, bool oldForm = false)
{
    // Starting from a zeroed buffer means any byte EncodeLink leaves untouched is a terminator, so
    // the texts after the URL read back empty or as written.
    std::vector<uint8_t> rec(pausefile::kRecordSize, 0);
    LinkItem link = MakeLink(url, "t");
    link.taskId = taskId;
    link.kind = 2;
    link.level = 3;
    pausefile::EncodeLink(link, rec.data());
    std::string bytes(rec.begin(), rec.end());
    // The current record is 1740 bytes and the older one 844, so the URL field shrinks by 896
    // bytes; the title, the header fields and everything after the URL keep their order.
    if (oldForm) {
        // Same fields with a 256-byte URL: move post data and referrer up.
        std::string old = bytes.substr(0, pausefile::kUrlOffset);
        std::string urlField = bytes.substr(pausefile::kUrlOffset, pausefile::kOldUrlSize);
        // Forcing the last byte to zero keeps a long URL terminated inside the short field, so the
        // loader never reads on into the post data.
        urlField.back() = '\0';
        old += urlField;
        old += bytes.substr(pausefile::kUrlOffset + pausefile::kUrlSize);
        return old;
    }
    return bytes;
}

// Four bytes of v as PutI32 lays them out, matching the header words a save writes and the le32
// reader below.
std::string I32(int32_t v)
{
    uint8_t b[4];
    kv::PutI32(b, 0, v);
    return std::string(reinterpret_cast<char*>(b), 4);
}

class PauseFilesTest : public ::testing::Test {
protected:
    // The global page and picture counters are zeroed because AddLink and LoadQueue add to them.
    // Task 7 must be running for MakeLink's links to be admitted, and SetStopped(false) lets
    // AddLink accept links on this base.
    void SetUp() override
    {
        g_nQueuedPages = 0;
        g_nQueuedPictures = 0;
        task = &tasks.Add(kvtest::MakeRunningTask(7, kRef));
        base.SetStopped(false);
        base.SetQueueView(&view, view.hwnd);
    }
    void TearDown() override { base.SetQueueView(nullptr, nullptr); }

    // Copies each queued link by index in queue order; the base keeps its links, as the later
    // QueuedCount checks rely on.
    std::vector<LinkItem> Drain(CLinkBase& b)
    {
        std::vector<LinkItem> out;
        for (int32_t i = 0; i < b.QueuedCount(); ++i)
            out.push_back(b.GetLinkAt(i));
        return out;
    }

    kvtest::TempDir dir;
    kvtest::RunningTasks tasks;
    RunningTask* task = nullptr;
    kvtest::RecordingQueueView view;
    kvtest::FakeCoreUi ui;
    CLinkBase base;
};

TEST_F(PauseFilesTest, SavedQueueReloadsIdentical)
{
    std::vector<LinkItem> links = {
        MakeLink("http://www.example.com/a.html", "first"),
        MakeLink("http://www.example.com/b.jpg", "", "x=1&y=2"),
        MakeLink("http://www.example.com/c%20d/\xC3\xA9.png", "caf\xC3\xA9"),
    };
    for (LinkItem& l : links)
        ASSERT_EQ(base.AddLink(l), 1);
    const std::vector<LinkItem> before = Drain(base);

    const std::string pause = dir.file("Pause");
    // The room a pause keeps for its files is what it then writes.
    const int64_t expected = base.PauseFilesSize();
    // SaveQueue returns 1 on success and 0 on failure, as the failing-save test shows.
    ASSERT_EQ(base.SaveQueue(pause), 1);
    // One 8-byte header plus 1740 bytes for each of the three records.
    EXPECT_EQ(std::filesystem::file_size(pause + ".m02"), 8u + 3u * 1740u);
    EXPECT_EQ(std::filesystem::file_size(pause + ".m01"), 3u * 16u);
    // 8 + 3 * 1740 + 3 * 16 = 5276 bytes, the same sum as the two file sizes just checked.
    EXPECT_EQ(expected, int64_t(8 + 3 * 1740 + 3 * 16));

    CLinkBase loaded;
    loaded.SetQueueView(&view, view.hwnd);
    FakePauseLoad dialog;
    g_nQueuedPages = 0;
    g_nQueuedPictures = 0;
    // Counters are zeroed again so that only what the load queues is counted.
    ASSERT_EQ(loaded.LoadQueue(pause, &dialog), 1);
    loaded.SetQueueView(nullptr, nullptr);
    EXPECT_EQ(dialog.total, 3);
    // One step of kind 0 per loaded record, after Begin was told 3.
    EXPECT_EQ(dialog.steps, (std::vector<int>{0, 0, 0}));
    EXPECT_GE(dialog.pumped, 15);
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(view.resets, 1);  // the load clears first

    const std::vector<LinkItem> after = Drain(loaded);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].url, before[i].url);
        EXPECT_EQ(after[i].title, before[i].title);
        EXPECT_EQ(after[i].postData, before[i].postData);
        EXPECT_EQ(after[i].referrer, before[i].referrer);
        EXPECT_EQ(after[i].taskId, before[i].taskId);
        EXPECT_EQ(after[i].level, before[i].level);
        EXPECT_EQ(after[i].kind, before[i].kind);  // from the extension, with a dialog
    }
    EXPECT_EQ(loaded.QueuedCount(), 3);
    // b.jpg and the .png count as pictures and a.html as a page, which gives 2 and 1.
    EXPECT_EQ(g_nQueuedPictures.load(), 2);
    EXPECT_EQ(g_nQueuedPages.load(), 1);
    // The three uses come from the AddLink calls on the first base.
    EXPECT_EQ(task->useCount.load(), 3);  // loading adds no uses

    // The visited set came back: the same links are repeats.
    loaded.SetStopped(false);
    LinkItem again = MakeLink("http://www.example.com/a.html");
    // AddLink returns 0 for a URL that is already in the visited set.
    EXPECT_EQ(loaded.AddLink(again), 0);

    // Saving the reloaded base gives the same bytes.
    const std::string copy = dir.file("Copy");
    ASSERT_EQ(loaded.SaveQueue(copy), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(copy + ".m01"), kvtest::ReadFileBytes(pause + ".m01"));
    EXPECT_EQ(kvtest::ReadFileBytes(copy + ".m02"), kvtest::ReadFileBytes(pause + ".m02"));

    // Without a dialog every link is a page.
    CLinkBase plain;
    ASSERT_EQ(plain.LoadQueue(pause, nullptr), 1);
    for (const LinkItem& l : Drain(plain))
        EXPECT_EQ(l.kind, LINK_PAGE) << l.url;
}

TEST_F(PauseFilesTest, RecordsSitAtTheirFixedOffsets)
{
    // The 70-character title is longer than the 64-byte title field, so only 63 characters and a
    // terminator are stored.
    LinkItem link = MakeLink("http://www.example.com/b.jpg", std::string(70, 'T'), "x=1");
    link.level = 5;
    ASSERT_EQ(base.AddLink(link), 1);
    const std::string pause = dir.file("Pause");
    ASSERT_EQ(base.SaveQueue(pause), 1);

    const std::string m02 = kvtest::ReadFileBytes(pause + ".m02");
    ASSERT_EQ(m02.size(), 8u + 1740u);
    const auto* h = reinterpret_cast<const uint8_t*>(m02.data());
    // Record layout: task at 0, kind at 4, level at 8, title at 12 (64 bytes), URL at 76 (1152
    // bytes), post data at 1228 (256 bytes) and referrer at 1484 (256 bytes), 1740 bytes in all.
    const uint8_t* r = h + 8;
    const auto le32 = [](const uint8_t* p) {
        return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    const auto text = [](const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p)); };
    EXPECT_EQ(le32(h), 1);
    // The header is the record count followed by -1, a marker that the older form's header, a bare
    // count, does not have.
    EXPECT_EQ(le32(h + 4), -1);
    EXPECT_EQ(le32(r), 7);
    EXPECT_EQ(le32(r + 4), LINK_PICTURE);
    EXPECT_EQ(le32(r + 8), 5);
    EXPECT_EQ(text(r + 12), std::string(63, 'T'));  // cut to its 64-byte field
    EXPECT_EQ(r[75], 0);
    EXPECT_EQ(text(r + 76), "http://www.example.com/b.jpg");
    EXPECT_EQ(text(r + 1228), "x=1");
    EXPECT_EQ(text(r + 1484), kRef);
    // The last byte of the record stays zero.
    EXPECT_EQ(r[1739], 0);

    EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m01").size(), 16u);
}

TEST_F(PauseFilesTest, SavingAnEmptyQueueLeavesOldFilesAlone)
{
    // An empty queue reserves no room, and its save succeeds without writing either file.
    EXPECT_EQ(base.PauseFilesSize(), 0);
    const std::string pause = dir.file("Pause");
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", "old digests"));
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m02", "old links"));
    EXPECT_EQ(base.SaveQueue(pause), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m01"), "old digests");
    EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m02"), "old links");
}

TEST_F(PauseFilesTest, FailedSaveKeepsThePreviousPauseState)
{
    const std::string pause = dir.file("Pause");
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", "good digests"));
    // A folder where the link file goes: it cannot be replaced.
    std::filesystem::create_directory(pause + ".m02");
    LinkItem l = MakeLink("http://www.example.com/a.html");
    ASSERT_EQ(base.AddLink(l), 1);
    // The failed link-file write leaves the digest file as it was, so the two files are replaced
    // together or not at all.
    EXPECT_EQ(base.SaveQueue(pause), 0);
    EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m01"), "good digests");
    // No temporary file is left in the folder after the failure.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "Pause.m01" || entry.path().filename() == "Pause.m02")
            << "left behind: " << entry.path();
    // A folder that does not exist also makes the save return 0.
    EXPECT_EQ(base.SaveQueue(dir.file("no/such/folder/Pause")), 0);
}

TEST_F(PauseFilesTest, MissingFilesLoadNothing)
{
    const std::string pause = dir.file("Pause");
    // With no files, and with only the digest file, the load reports PAUSE_MISSING.
    EXPECT_EQ(base.LoadQueue(pause, nullptr), CLinkBase::PAUSE_MISSING);
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", std::string(16, 'd') + std::string(16, 'e')));
    EXPECT_EQ(base.LoadQueue(pause, nullptr), CLinkBase::PAUSE_MISSING);
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m02", I32(0) + I32(-1)));
    // A header with count 0 and the marker is a valid empty queue, and the 32-byte digest file
    // gives two visited entries at 16 bytes each.
    EXPECT_EQ(base.LoadQueue(pause, nullptr), CLinkBase::PAUSE_LOADED);
    EXPECT_EQ(base.QueuedCount(), 0);
    EXPECT_EQ(base.VisitedCount(), 2u);
}

TEST_F(PauseFilesTest, RecordsOfEveryKindLoadWithinTheirFields)
{
    const std::string pause = dir.file("Pause");
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", std::string(16, 'a') + std::string(16, 'b')));
    // A record of task -1 is skipped whole; a URL that fills its field with no
    // terminator is read within the field, as long as a save writes it.
    std::string unterminated = Record(7, "");
    std::fill(unterminated.begin() + pausefile::kUrlOffset,
              unterminated.begin() + pausefile::kUrlOffset + pausefile::kUrlSize, 'u');
    // The header counts all four records, including the task -1 record that is skipped.
    const std::string bytes = I32(4) + I32(-1) + Record(7, "http://www.example.com/1.jpg") +
                              Record(-1, "http://www.example.com/skipped.html") + unterminated +
                              Record(7, "http://www.example.com/2.html");
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m02", bytes));

    FakePauseLoad dialog;
    ASSERT_EQ(base.LoadQueue(pause, &dialog), CLinkBase::PAUSE_LOADED);
    const std::vector<LinkItem> links = Drain(base);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "http://www.example.com/1.jpg");
    EXPECT_EQ(links[0].kind, LINK_PICTURE);
    EXPECT_EQ(links[0].level, 3);
    // The unterminated URL is cut to kUrlSize - 1 characters, the length a save would write.
    EXPECT_EQ(links[1].url, std::string(pausefile::kUrlSize - 1, 'u'));
    EXPECT_EQ(links[1].postData, "");
    // The referrer after the full URL field is read intact, so the URL did not run over into the
    // fields that follow it.
    EXPECT_EQ(links[1].referrer, kRef);
    EXPECT_EQ(links[2].url, "http://www.example.com/2.html");
    EXPECT_EQ(links[2].referrer, kRef);
    // Two digests come from the ".m01" file and three from the three loaded links.
    EXPECT_EQ(base.VisitedCount(), 2u + 3u);
    // Begin receives the header's count of 4, not the 3 links that were kept.
    EXPECT_EQ(dialog.total, 4);
}

// Fields filled to their last byte, with no terminator (post data of exactly
// 256 bytes, a whole title, URL and referrer): a link read from such a file
// and paused again keeps every text it was read with, and a second pause
// writes the first one's bytes.
TEST_F(PauseFilesTest, FullFieldsReadAndWriteTheSameBytes)
{
    const std::string pause = dir.file("Pause");
    std::string full = Record(7, "");
    auto fill = [&](size_t off, size_t size, char c) { std::fill_n(full.begin() + off, size, c); };
    fill(pausefile::kTitleOffset, pausefile::kTitleSize, 't');
    fill(pausefile::kUrlOffset, pausefile::kUrlSize, 'u');
    fill(pausefile::kUrlOffset + pausefile::kUrlSize, pausefile::kPostSize, 'p');
    fill(pausefile::kUrlOffset + pausefile::kUrlSize + pausefile::kPostSize, pausefile::kReferrerSize, 'r');
    // An empty digest file is accepted.
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", ""));
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m02", I32(1) + I32(-1) + full));

    ASSERT_EQ(base.LoadQueue(pause, nullptr), CLinkBase::PAUSE_LOADED);
    const std::vector<LinkItem> first = Drain(base);
    ASSERT_EQ(first.size(), 1u);
    const std::string once = dir.file("Once");
    ASSERT_EQ(base.SaveQueue(once), 1);

    CLinkBase again;
    ASSERT_EQ(again.LoadQueue(once, nullptr), CLinkBase::PAUSE_LOADED);
    const std::vector<LinkItem> second = Drain(again);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].title, first[0].title);
    EXPECT_EQ(second[0].url, first[0].url);
    EXPECT_EQ(second[0].postData, first[0].postData);
    EXPECT_EQ(second[0].referrer, first[0].referrer);
    // Each text as long as a save writes it: its field less the terminator.
    EXPECT_EQ(first[0].postData, std::string(pausefile::kPostSize - 1, 'p'));
    EXPECT_EQ(first[0].title.size(), pausefile::kTitleSize - 1);

    const std::string twice = dir.file("Twice");
    ASSERT_EQ(again.SaveQueue(twice), 1);
    // The second save reproduces the first save's bytes, so the full fields have reached a fixed
    // point.
    EXPECT_EQ(kvtest::ReadFileBytes(twice + ".m02"), kvtest::ReadFileBytes(once + ".m02"));
}

// Files that are not what a save writes: nothing of them stays loaded, both
// are kept renamed aside, the user is told, and a new run starts from its
// start URLs (which the visited set of the damaged files would refuse).
TEST_F(PauseFilesTest, DamagedFilesLoadNothingAndAreSetAside)
{
    const std::string pause = dir.file("Pause");
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i)
        urls.push_back("http://www.example.com/" + std::to_string(i) + ".html");
    {
        CLinkBase saved;
        saved.SetStopped(false);
        for (const std::string& url : urls) {
            LinkItem l = MakeLink(url);
            ASSERT_EQ(saved.AddLink(l), 1);
        }
        ASSERT_EQ(saved.SaveQueue(pause), 1);
    }
    const std::string m01 = kvtest::ReadFileBytes(pause + ".m01");
    const std::string m02 = kvtest::ReadFileBytes(pause + ".m02");
    // Returns the saved link file with one 32-bit field of one record overwritten; records start
    // after the 8-byte header.
    auto withField = [&](size_t record, size_t offset, int32_t value) {
        std::string bytes = m02;
        kv::PutI32(reinterpret_cast<uint8_t*>(bytes.data()), 8 + record * pausefile::kRecordSize + offset, value);
        return bytes;
    };
    std::string noUrl = m02;
    // A zero first byte gives the third record an empty URL.
    noUrl[8 + 2 * pausefile::kRecordSize + pausefile::kUrlOffset] = '\0';

    struct Case {
        const char* name;
        std::string m01;
        std::string m02;
    };
    // Each case breaks one thing and leaves the rest as saved. The six-record header disagrees
    // with 7, 2, -3 or the records actually present. Kind 9, level -5 and task -7 are out of
    // range, -7 being chosen because -1 is the skip value. 93 digest bytes are not a whole number
    // of 16-byte entries.
    const Case cases[] = {
        {"truncated inside a record", m01, m02.substr(0, m02.size() - 1000)},
        {"truncated at a record boundary", m01, m02.substr(0, 8 + 2 * pausefile::kRecordSize)},
        {"count above the records", m01, I32(7) + m02.substr(4)},
        {"count below the records", m01, I32(2) + m02.substr(4)},
        {"negative count", m01, I32(-3) + m02.substr(4)},
        {"empty", m01, ""},
        {"garbage", m01, "not a pause file at all"},
        {"header only, count 6", m01, m02.substr(0, 8)},
        {"record of an unknown kind", m01, withField(3, 4, 9)},
        {"record with a negative level", m01, withField(1, 8, -5)},
        {"record with an impossible task", m01, withField(0, 0, -7)},
        {"record without a URL", m01, noUrl},
        {"digest cut short", m01.substr(0, m01.size() - 3), m02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", c.m01));
        ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m02", c.m02));
        g_nQueuedPages = 0;
        g_nQueuedPictures = 0;
        ui.messages.clear();
        FakePauseLoad dialog;
        CLinkBase loaded;
        // Every damaged case loads nothing: no queued links, no visited entries, nothing added to
        // the global counters, and exactly one message to the user containing "damaged".
        EXPECT_EQ(loaded.LoadQueue(pause, &dialog), CLinkBase::PAUSE_DAMAGED);
        EXPECT_EQ(loaded.QueuedCount(), 0);
        EXPECT_EQ(loaded.VisitedCount(), 0u);
        EXPECT_EQ(g_nQueuedPages.load() + g_nQueuedPictures.load(), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find("damaged"), std::string::npos);
        // Kept aside, byte for byte; the pause files themselves are gone.
        EXPECT_FALSE(kv::FileExists(pause + ".m01"));
        EXPECT_FALSE(kv::FileExists(pause + ".m02"));
        // Both files are renamed with a ".damaged" suffix and keep the bytes they had.
        EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m01.damaged"), c.m01);
        EXPECT_EQ(kvtest::ReadFileBytes(pause + ".m02.damaged"), c.m02);
        // The start URL of the next run is admitted again.
        loaded.SetStopped(false);
        LinkItem start = MakeLink(urls[0]);
        // The visited set of the damaged files was not kept, so the run's start URL is admitted
        // again.
        EXPECT_EQ(loaded.AddLink(start), 1);
    }
}

TEST_F(PauseFilesTest, OlderFormWithoutMarkerLoads)
{
    const std::string pause = dir.file("Pause");
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m01", ""));
    const std::string bytes = I32(2) + Record(7, "http://www.example.com/old.gif#top", true) +
                              Record(9, "http://www.example.com/old.html", true);
    // A 4-byte count with no marker, then two 844-byte records.
    ASSERT_EQ(bytes.size(), 4u + 2u * 844u);
    ASSERT_TRUE(kvtest::WriteFileBytes(pause + ".m02", bytes));
    FakePauseLoad dialog;
    ASSERT_EQ(base.LoadQueue(pause, &dialog), 1);
    const std::vector<LinkItem> links = Drain(base);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].taskId, 7);
    EXPECT_EQ(links[0].url, "http://www.example.com/old.gif");  // without the fragment older files may hold
    EXPECT_EQ(links[0].kind, LINK_PICTURE);
    EXPECT_EQ(links[0].referrer, kRef);
    EXPECT_EQ(links[1].taskId, 9);
    // Task 9 and title "t" come through the older layout, with the referrer read from its shifted
    // offset.
    EXPECT_EQ(links[1].title, "t");
    EXPECT_EQ(links[1].referrer, kRef);
}

TEST_F(PauseFilesTest, CancelKeepsWhatWasLoaded)
{
    for (int i = 0; i < 5; ++i) {
        LinkItem l = MakeLink("http://www.example.com/" + std::to_string(i) + ".html");
        ASSERT_EQ(base.AddLink(l), 1);
    }
    const std::string pause = dir.file("Pause");
    ASSERT_EQ(base.SaveQueue(pause), 1);
    CLinkBase loaded;
    FakePauseLoad dialog;
    dialog.cancelAfter = 2;
    // A cancelled load returns the number of links it kept, 2 here, instead of 1.
    EXPECT_EQ(loaded.LoadQueue(pause, &dialog), 2);
    EXPECT_EQ(loaded.QueuedCount(), 2);
    // The kept links are the first ones of the file, in order.
    EXPECT_EQ(loaded.GetLinkUrlAt(1), "http://www.example.com/1.html");
}

TEST_F(PauseFilesTest, RecheckDropsLinksThatNoLongerPass)
{
    for (const char* url : {"http://www.example.com/a.html", "http://www.example.com/b.jpg",
                            "http://other.org/c.html", "http://www.example.com/d.html"}) {
        LinkItem l = MakeLink(url);
        ASSERT_EQ(base.AddLink(l), 1);
    }
    const std::string pause = dir.file("Pause");
    ASSERT_EQ(base.SaveQueue(pause), 1);
    FakePauseLoad dialog;
    ASSERT_EQ(base.LoadQueue(pause, &dialog), 1);

    // The next run keeps pages to the start host and excludes "d.html".
    task->options.pageScope = SCOPE_SITE;
    task->options.pageExclude = "d\\.html";
    const int32_t useBefore = task->useCount.load();
    const int refreshesBefore = view.refreshes;
    // SCOPE_SITE drops the other.org page and the exclude pattern drops d.html, so 2 links are
    // removed.
    EXPECT_EQ(base.RecheckQueue(), 2);
    // The kept links are expected with the picture ahead of the page.
    EXPECT_EQ(base.GetLinkUrlAt(0), "http://www.example.com/b.jpg");
    EXPECT_EQ(base.GetLinkUrlAt(1), "http://www.example.com/a.html");
    // Each dropped link gives back one use of its task, and the view is refreshed once.
    EXPECT_EQ(task->useCount.load(), useBefore - 2);
    EXPECT_EQ(view.refreshes, refreshesBefore + 1);
}

TEST_F(PauseFilesTest, RetryPutsAFailedLinkAtTheHead)
{
    LinkItem page = MakeLink("http://www.example.com/a.html");
    ASSERT_EQ(base.AddLink(page), 1);
    view.ClearCommands();
    // No admission and no visited test: the same link goes in again.
    EXPECT_EQ(base.RetryLink(MakeLink("http://www.example.com/a.html")), 1);
    EXPECT_EQ(base.RetryLink(MakeLink("http://www.example.com/z.gif")), 1);
    // The page added with AddLink and the two retried links make 3.
    EXPECT_EQ(base.QueuedCount(), 3);
    // Each retry goes to the head, so z.gif comes first and the retried a.html is behind it.
    EXPECT_EQ(base.GetLinkAt(0).kind, LINK_PICTURE);
    EXPECT_EQ(base.GetLinkAt(1).kind, LINK_PAGE);
    // Each retried link adds a use to its task, as AddLink does.
    EXPECT_EQ(task->useCount.load(), 3);
    // Each retry sends the view one push-front command; ClearCommands removed the earlier
    // AddLink's commands.
    EXPECT_EQ(view.Commands(), (std::vector<uint32_t>{ID_QUEUE_PUSH_FRONT, ID_QUEUE_PUSH_FRONT}));
}

} // namespace
