// The profiles file and the schedule file.
#include "core/ProfileList.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/ScheduleRecord.h"
#include "platform/fields/LeFields.h"
#include "platform/paths/Paths.h"
#include "tests/support/TempDir.h"

namespace {

// A profiles file laid out as the Windows program writes it.
std::string ProfilesFile(int32_t lastId, const std::vector<std::pair<int32_t, std::string>>& profiles,
                         size_t tail = 0)
{
    // Builds the file the loader expects: a 4-byte last id, then one 124-byte record per profile,
    // then `tail` extra bytes. The buffer starts zero-filled, so any field not set here reads back
    // as zero. For example, two profiles and no tail give 4 + 248 = 252 bytes.
    std::string bytes(4 + profiles.size() * 124 + tail, '\0');
    auto* d = reinterpret_cast<uint8_t*>(bytes.data());
    kv::PutI32(d, 0, lastId);
    for (size_t i = 0; i < profiles.size(); ++i) {
        uint8_t* rec = d + 4 + i * 124;
        // Each record holds the name in bytes 0 to 63, the id at 64 and a minimum size of 10240 at
        // 68. Only the flag bytes 96 (JPG) and 102 (GIF) are set, so the BMP byte 104 stays zero
        // and reads back as getBmp 0.
        kv::PutText(rec, 0, 64, profiles[i].second);
        kv::PutI32(rec, 64, profiles[i].first);
        kv::PutI32(rec, 68, 10240);
        rec[96] = 1;
        rec[102] = 1;
    }
    // The tail is filled with the repeating bytes 0xA0 to 0xAF, so a partial record at the end is
    // not all zeros.
    for (size_t i = 0; i < tail; ++i)
        bytes[4 + profiles.size() * 124 + i] = static_cast<char>(0xA0 + i % 16);
    return bytes;
}

// With no file at all, Load returns 0 and the list holds no profiles.
TEST(ProfileList, MissingFileGivesAnEmptyList)
{
    kvtest::TempDir dir;
    CProfileList list(dir.file("Kestrovane.prf"));
    EXPECT_EQ(list.Load(), 0);
    EXPECT_TRUE(list.Profiles().empty());
    EXPECT_EQ(list.ProfileCount(), 0);
}

TEST(ProfileList, UserProfilesFileLivesInTheUserDataFolder)
{
    CProfileList list;
    EXPECT_EQ(list.Path(), kv::UserDataFolder() + "Kestrovane.prf");
}

// Load returns 1 only when at least one whole record was read. A tail shorter than a record (50 or
// 123 bytes) is dropped and the whole records before it still load. With no records, even a
// 50-byte tail gives 0. The last id 9 is read in every case; for example, 3 profiles plus 123
// bytes make 4 + 372 + 123 = 499 bytes and load three profiles.
TEST(ProfileList, ShortAndDamagedTails)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Kestrovane.prf");
    struct Case {
        size_t profiles;
        size_t tail;
        int result;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 50, 0}, Case{3, 50, 1}, Case{3, 123, 1}, Case{1, 0, 1}}) {
        std::vector<std::pair<int32_t, std::string>> records;
        for (size_t i = 0; i < c.profiles; ++i)
            records.emplace_back(static_cast<int32_t>(i), "p" + std::to_string(i));
        ASSERT_TRUE(kvtest::WriteFileBytes(path, ProfilesFile(9, records, c.tail)));
        CProfileList list(path);
        EXPECT_EQ(list.Load(), c.result) << c.profiles << "+" << c.tail;
        EXPECT_EQ(list.Profiles().size(), c.profiles);
        EXPECT_EQ(list.ProfileCount(), static_cast<int32_t>(c.profiles));
        EXPECT_EQ(list.LastProfileId(), 9);
    }
    // A file shorter than the last id reads as empty.
    ASSERT_TRUE(kvtest::WriteFileBytes(path, std::string("\x01\x02", 2)));
    CProfileList list(path);
    EXPECT_EQ(list.Load(), 0);
    EXPECT_TRUE(list.Profiles().empty());
}

TEST(ProfileList, ReadsTheWindowsLayoutAndWritesItBack)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Kestrovane.prf");
    const std::string original = ProfilesFile(4, {{0, "Profile"}, {4, "Large"}});
    ASSERT_TRUE(kvtest::WriteFileBytes(path, original));
    CProfileList list(path);
    ASSERT_EQ(list.Load(), 1);
    const ProfileRecord* large = list.FindProfile(4);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->name, "Large");
    EXPECT_EQ(large->minSize, 10240);
    EXPECT_EQ(large->getBmp, 0);

    // A Save with no changes still returns 1.
    EXPECT_EQ(list.Save(), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(path), original) << "nothing changed: nothing written";

    // Changed: the file is rewritten with the same layout, byte for byte.
    ProfileRecord edited = *large;
    edited.name = "Huge";
    // Renaming the second profile must change only its name field, which starts at 4 + 124 = 128
    // in the file.
    ASSERT_EQ(list.UpdateProfile(4, edited), 1);
    ASSERT_EQ(list.Save(), 1);
    std::string expected = original;
    kv::PutText(reinterpret_cast<uint8_t*>(expected.data()), 4 + 124, 64, "Huge");
    EXPECT_EQ(kvtest::ReadFileBytes(path), expected);
}

TEST(ProfileList, AddUpdateDelete)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Kestrovane.prf");
    ASSERT_TRUE(kvtest::WriteFileBytes(path, ProfilesFile(9, {{0, "Profile"}})));
    CProfileList list(path);
    ASSERT_EQ(list.Load(), 1);

    ProfileRecord p;
    p.id = 3;
    // The id passed in is ignored: the new profile gets the last id plus one (9 + 1 = 10), which
    // is also returned and becomes the new last id.
    EXPECT_EQ(list.AddProfile(p), 10);
    EXPECT_EQ(list.LastProfileId(), 10);
    EXPECT_EQ(list.ProfileCount(), 2);
    p.id = 0;
    // Adding with id 0 returns 0 and adds nothing: the count and the last id keep their values.
    EXPECT_EQ(list.AddProfile(p), 0);
    EXPECT_EQ(list.LastProfileId(), 10);
    EXPECT_EQ(list.ProfileCount(), 2);

    ASSERT_EQ(list.Save(), 1);
    EXPECT_FALSE(list.IsDirty());
    ProfileRecord same = *list.FindProfile(10);
    same.reserved2 = {1, 1};  // not compared
    // An update equal in every compared field returns 1 but leaves the list clean. The reserved
    // pair is not taken from the update, so it stays 0.
    EXPECT_EQ(list.UpdateProfile(10, same), 1);
    EXPECT_FALSE(list.IsDirty());
    EXPECT_EQ(list.FindProfile(10)->reserved2[0], 0);
    // Updating an id not in the list returns 0.
    EXPECT_EQ(list.UpdateProfile(11, same), 0);

    // A delete returns 1 once and -1 when the id is already gone, and it marks the list dirty
    // again.
    EXPECT_EQ(list.DeleteProfile(10), 1);
    EXPECT_EQ(list.DeleteProfile(10), -1);
    EXPECT_TRUE(list.IsDirty());
}

TEST(ProfileList, FailedSaveLeavesTheOldFile)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Kestrovane.prf");
    const std::string original = ProfilesFile(1, {{0, "Profile"}, {1, "One"}});
    ASSERT_TRUE(kvtest::WriteFileBytes(path, original));
    CProfileList list(path);
    ASSERT_EQ(list.Load(), 1);
    list.DeleteProfile(1);
    // Making the file read-only makes Save fail with 0 and leaves the old bytes in place. Once
    // write access is restored, the pending delete is saved and one record remains: 4 + 124 = 128
    // bytes.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(list.Save(), 0);
    EXPECT_EQ(kvtest::ReadFileBytes(path), original);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(list.Save(), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(path).size(), 4u + 124u);
}

TEST(ProfileList, FileThatCannotBeReadIsNeverOverwritten)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Kestrovane.prf");
    // Larger than any profiles file: refused before anything is read.
    ASSERT_TRUE(kvtest::WriteFileBytes(path, ProfilesFile(1, {{1, "One"}})));
    // The file is grown to one byte past kMaxFileSize, so Load refuses it and returns 0. After
    // that, Save also returns 0 and the file keeps its size, even though a profile was added.
    ASSERT_EQ(::truncate(path.c_str(), CProfileList::kMaxFileSize + 1), 0);
    CProfileList list(path);
    EXPECT_EQ(list.Load(), 0);
    ProfileRecord p;
    list.AddProfile(p);  // as the project pane does when nothing was read
    EXPECT_EQ(list.Save(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, CProfileList::kMaxFileSize + 1);
}

TEST(ScheduleRecord, LayoutAndRoundTrip)
{
    // The schedule file is 24 bytes: the start time as text in bytes 0 to 7, then interval,
    // weekday, day and onlyOnce as 32-bit integers at offsets 8, 12, 16 and 20. SCHEDULE_WEEKLY is
    // stored as 2.
    EXPECT_EQ(ScheduleRecord::kSize, 24u);
    kvtest::TempDir dir;
    ScheduleRecord s;
    s.startTime = "21:30";
    s.interval = SCHEDULE_WEEKLY;
    s.weekday = 6;
    s.day = 31;
    s.onlyOnce = 1;
    ASSERT_EQ(s.Save(dir.path().string()), 1);
    const std::string bytes = kvtest::ReadFileBytes(dir.file("kestsche.dat"));
    ASSERT_EQ(bytes.size(), 24u);
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(kv::GetText(d, 0, 8), "21:30");
    // The bytes after the time text are written as zeros.
    EXPECT_EQ(d[5], 0);
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(kv::GetI32(d, 8), 2);
    EXPECT_EQ(kv::GetI32(d, 12), 6);
    EXPECT_EQ(kv::GetI32(d, 16), 31);
    EXPECT_EQ(kv::GetI32(d, 20), 1);

    ScheduleRecord back;
    // Save is given the folder without a trailing slash and Load is given it with one; both find
    // the same kestsche.dat.
    ASSERT_EQ(back.Load(dir.path().string() + "/"), 1);
    EXPECT_EQ(back.startTime, "21:30");
    EXPECT_EQ(back.interval, 2);
    EXPECT_EQ(back.weekday, 6);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.onlyOnce, 1);
}

TEST(ScheduleRecord, MissingOrShortFile)
{
    kvtest::TempDir dir;
    ScheduleRecord s;
    // With no file, Load returns 0 and the record keeps its defaults: day 1 and every other field
    // 0 or empty.
    EXPECT_EQ(s.Load(dir.path().string()), 0);
    EXPECT_TRUE(s.startTime.empty());
    EXPECT_EQ(s.interval, 0);
    EXPECT_EQ(s.weekday, 0);
    EXPECT_EQ(s.day, 1);
    EXPECT_EQ(s.onlyOnce, 0);

    // Time and the first two bytes of the interval: only those change.
    std::string shortFile("08:15\0\0\0\x03\x00", 10);
    // The 10-byte file holds the 8-byte time and the first two bytes of the interval, nothing
    // more.
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("kestsche.dat"), shortFile));
    s.interval = 0x01000000;
    s.weekday = 4;
    EXPECT_EQ(s.Load(dir.path().string()), 1);
    EXPECT_EQ(s.startTime, "08:15");
    // Only the two low bytes of the interval are overwritten, giving 0x0003, while the high bytes
    // 0x0100 are kept, so 0x01000000 becomes 0x01000003. The weekday and day keep the values they
    // had before the load.
    EXPECT_EQ(s.interval, 0x01000003);
    EXPECT_EQ(s.weekday, 4);
    EXPECT_EQ(s.day, 1);
}

} // namespace
