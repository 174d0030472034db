// Task options and task records: sizes, byte offsets, round trips, the older
// forms and their conversion, equality and folder names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/TaskOptions.h"
#include "core/TaskOptionsV0.h"
#include "core/TaskRecord.h"
#include "core/TaskRecordV0.h"
#include "core/TaskRecordV2.h"
#include "platform/fields/LeFields.h"
#include "platform/secret/SecretBox.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the text held in the fixed-size field of size bytes at byte offset off. The tests
// compare it with the value that was put in, so trailing zero padding does not count.
std::string TextAt(const Bytes& b, size_t off, size_t size)
{
    return kv::GetText(b.data(), off, size);
}

// Checks the half-open range [from, to). For example, AllZero(b, 11, 38) checks the 27 bytes after
// "alice" in the 32-byte account field at 6. Those bytes would still read 0xEE if Write left them
// untouched.
bool AllZero(const Bytes& b, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// Every field gets a value that differs from its default, so a field written at the wrong offset
// shows up. 0x01020304 has four distinct bytes, so the byte order is visible.
TaskOptions SampleOptions()
{
    TaskOptions o;
    o.profileId = 0x01020304;
    o.reserved = 9;
    o.passwordRequired = 1;
    o.account = "alice";
    o.password = "s3cret";
    o.pageInclude = "gallery;album";
    o.pageExclude = "logout";
    o.pictureInclude = "\\.jpg$";
    // 510 bytes fill the 511-byte field at 1606 up to its last byte, which keeps the terminator at
    // 2116.
    o.pictureExclude = std::string(510, 'x');
    o.searchSequence = 1;
    o.pageScope = SCOPE_SITE;
    o.pictureScope = SCOPE_DIRECTORY_DEEPER;
    o.depth = 7;
    o.loginMode = LOGIN_MANUAL_REMEMBER;
    o.scriptSupport = 0;
    o.script = "function f() end";
    return o;
}

// The record sizes add up from the offsets below. For the current record: head 1368 + options 6224
// = 7592, +1 check state = 7593, +512 = 8105, +1024 = 9129, +1024 = 10153, +3 padding = 10156. The
// V2 record has the same tail after 1368 + 2128 = 3496.
TEST(TaskRecords, SizesOfEveryForm)
{
    EXPECT_EQ(TaskOptions::kSize, 6224u);
    EXPECT_EQ(TaskOptionsV0::kSize, 2128u);
    EXPECT_EQ(TaskRecord::kSize, 10156u);
    EXPECT_EQ(TaskRecordV2::kSize, 6060u);
    EXPECT_EQ(TaskRecordV0::kSize, 3500u);
}

TEST(TaskRecords, OptionFieldsSitAtTheirOffsets)
{
    const TaskOptions o = SampleOptions();
    // The buffer is filled with 0xEE so that any byte Write skipped would not pass for zero
    // padding.
    Bytes b(TaskOptions::kSize, 0xEE);
    ASSERT_TRUE(o.Write(b.data()));

    EXPECT_EQ(kv::GetU32(b.data(), 0), 0x01020304u);
    EXPECT_EQ(b[0], 0x04) << "little-endian";
    EXPECT_EQ(b[4], 9);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(TextAt(b, 6, 32), "alice");
    EXPECT_TRUE(AllZero(b, 6 + 5, 38));
    // A protected password starts with a zero byte where a plain one would start with its first
    // character. SecretBox recognises the 32 bytes at 38 as a protected field.
    EXPECT_EQ(b[38], 0) << "protected password";
    EXPECT_TRUE(kv::SecretBox::IsProtectedField(b.data() + 38));
    EXPECT_EQ(TextAt(b, 70, 512), "gallery;album");
    EXPECT_EQ(TextAt(b, 582, 512), "logout");
    EXPECT_EQ(TextAt(b, 1094, 512), "\\.jpg$");
    EXPECT_EQ(TextAt(b, 1606, 511), std::string(510, 'x'));
    EXPECT_EQ(b[2116], 0) << "the 511-byte field keeps its terminator";
    EXPECT_EQ(b[2117], 1);
    EXPECT_EQ(b[2118], SCOPE_SITE);
    EXPECT_EQ(b[2119], SCOPE_DIRECTORY_DEEPER);
    EXPECT_EQ(kv::GetI32(b.data(), 2120), 7);
    EXPECT_EQ(b[2124], LOGIN_MANUAL_REMEMBER);
    EXPECT_EQ(b[2125], 0);
    EXPECT_EQ(TextAt(b, 2126, 4096), "function f() end");
    // The two bytes after the 4096-byte script field (2126 + 4096 = 6222) are written as zero.
    EXPECT_EQ(b[6222], 0);
    EXPECT_EQ(b[6223], 0);
}

TEST(TaskRecords, DefaultOptionsBytes)
{
    Bytes b(TaskOptions::kSize, 0xEE);
    ASSERT_TRUE(TaskOptions().Write(b.data()));
    // Apart from scopes 3, depth -1 and script support 1, the default options write only zeros.
    // This includes the password field: an empty password is not protected.
    Bytes expected(TaskOptions::kSize, 0);
    expected[2118] = 3;
    expected[2119] = 3;
    kv::PutI32(expected.data(), 2120, -1);
    expected[2125] = 1;
    EXPECT_EQ(b, expected);
}

TEST(TaskRecords, OptionsRoundTripByteForByte)
{
    const TaskOptions o = SampleOptions();
    Bytes first(TaskOptions::kSize);
    ASSERT_TRUE(o.Write(first.data()));
    TaskOptions back;
    bool plain = true;
    // Read reports through the flag whether the password was stored in the clear. It is false here
    // because Write stored it protected.
    back.Read(first.data(), &plain);
    EXPECT_FALSE(plain);
    EXPECT_TRUE(back.Equals(o));
    EXPECT_EQ(back.password, "s3cret");
    Bytes second(TaskOptions::kSize);
    ASSERT_TRUE(back.Write(second.data()));
    EXPECT_EQ(first, second);
}

TEST(TaskRecords, TextsAreCutToTheirFields)
{
    TaskOptions o;
    // Assigning a text cuts it to its field at once, before any Write. The 511-byte
    // picture-exclude field keeps 510 bytes, and the 512-byte page-include field keeps 511.
    o.pictureExclude = std::string(600, 'e');
    o.pageInclude = std::string(600, 'i');
    EXPECT_EQ(o.pictureExclude.size(), 510u);
    EXPECT_EQ(o.pageInclude.size(), 511u);
    // A UTF-8 sequence is never cut in half ("ö" is two bytes).
    TaskRecord r;
    // The name field is 64 bytes, so it holds at most 63 text bytes. Cutting 64 bytes at 63 would
    // split "ö", so both of its bytes are dropped and 62 remain.
    r.name = std::string(62, 'a') + "\xC3\xB6";
    EXPECT_EQ(r.name.size(), 62u);
}

TEST(TaskRecords, PlainPasswordOfAnOlderFileIsReadAndWrittenBackProtected)
{
    // Options as the Windows program laid them out, with a plain password.
    Bytes old(TaskOptions::kSize, 0);
    kv::PutText(old.data(), 6, 32, "bob");
    kv::PutText(old.data(), 38, 32, "plainpass");
    old[2118] = 1;
    old[2119] = 2;
    kv::PutI32(old.data(), 2120, 3);
    TaskOptions o;
    bool plain = false;
    // A plain password in the field at 38 is read as-is, and the flag reports it.
    o.Read(old.data(), &plain);
    EXPECT_TRUE(plain);
    EXPECT_EQ(o.password, "plainpass");
    EXPECT_EQ(o.account, "bob");
    EXPECT_EQ(o.pageScope, 1);
    EXPECT_EQ(o.pictureScope, 2);
    EXPECT_EQ(o.depth, 3);

    Bytes saved(TaskOptions::kSize);
    ASSERT_TRUE(o.Write(saved.data()));
    const std::string all(saved.begin(), saved.end());
    // Writing again protects the password, so its clear text appears nowhere in the 6224 bytes.
    EXPECT_EQ(all.find("plainpass"), std::string::npos);
    TaskOptions again;
    again.Read(saved.data(), &plain);
    EXPECT_FALSE(plain);
    EXPECT_EQ(again.password, "plainpass");
}

TEST(TaskRecords, OverLongLegacyPasswordIsKeptNotLost)
{
    TaskOptions o;
    // 30 characters exceed kMaxPasswordLength (23), yet Write and Read keep all of them.
    o.password = std::string(30, 'L');  // only an older file can hold this
    Bytes b(TaskOptions::kSize);
    ASSERT_TRUE(o.Write(b.data()));
    TaskOptions back;
    back.Read(b.data());
    EXPECT_EQ(back.password, std::string(30, 'L'));
}

TEST(TaskRecords, PasswordIsNeverWrittenInTheClearWithoutAKey)
{
    kvtest::TempDir dir;
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("file"), "x"));
    // The key path lies under a regular file, so no key can be kept.
    kv::SecretBox noKey(dir.file("file") + "/user.key");  // its folder cannot exist
    const TaskOptions o = SampleOptions();
    Bytes b(TaskOptions::kSize, 0xEE);
    // Without a key Write returns false. It leaves the password field zero rather than 0xEE or
    // clear text, and it still writes the other fields.
    EXPECT_FALSE(o.Write(b.data(), noKey));
    EXPECT_TRUE(AllZero(b, 38, 70));
    EXPECT_EQ(TextAt(b, 6, 32), "alice") << "the rest of the record is written";
    EXPECT_EQ(TaskOptions::kMaxPasswordLength, 23u);
}

TEST(TaskRecords, RecordFieldsSitAtTheirOffsets)
{
    TaskRecord r;
    r.id = 42;
    r.name = "Cats";
    r.startUrl = "http://example.com/cats/";
    // Five ints at 1092..1111: reserved[0] is at 1092 and reserved[4] at 1108.
    r.reserved = {1, 2, 3, 4, -5};
    // Fills the 256-byte folder field at 1112 from the name, which gives "Cats" here.
    r.MakeFolderName();
    r.options = SampleOptions();
    r.checkState = 1;
    r.loginUrl = "http://example.com/login";
    r.rememberedLoginUrl = "http://example.com/after";
    r.rememberedLoginData = "user=alice";
    Bytes b(TaskRecord::kSize, 0xEE);
    ASSERT_TRUE(r.Write(b.data()));

    EXPECT_EQ(kv::GetI32(b.data(), 0), 42);
    EXPECT_EQ(TextAt(b, 4, 64), "Cats");
    EXPECT_EQ(TextAt(b, 68, 1024), "http://example.com/cats/");
    EXPECT_EQ(kv::GetI32(b.data(), 1092), 1);
    EXPECT_EQ(kv::GetI32(b.data(), 1108), -5);
    EXPECT_EQ(TextAt(b, 1112, 256), "Cats");
    EXPECT_EQ(kv::GetI32(b.data(), 1368), 0x01020304);
    // The options sit whole at 1368, so their depth lands at 1368 + 2120.
    EXPECT_EQ(kv::GetI32(b.data(), 1368 + 2120), 7);
    EXPECT_EQ(b[7592], 1);
    EXPECT_EQ(TextAt(b, 7593, 512), "http://example.com/login");
    EXPECT_EQ(TextAt(b, 8105, 1024), "http://example.com/after");
    EXPECT_EQ(TextAt(b, 9129, 1024), "user=alice");
    // The three padding bytes after the last text field at 9129 + 1024 are zero.
    EXPECT_TRUE(AllZero(b, 10153, 10156));

    TaskRecord back;
    back.Read(b.data());
    // Read, Equals and Write together give back the very same bytes.
    EXPECT_TRUE(back.Equals(r));
    Bytes again(TaskRecord::kSize);
    ASSERT_TRUE(back.Write(again.data()));
    EXPECT_EQ(again, b);
}

// An older record built from the layout table: head, V0 options at 1368.
Bytes OldRecordBytes(size_t size)
{
    // Zero-filled, so every field not set below reads as empty or zero.
    Bytes b(size, 0);
    kv::PutI32(b.data(), 0, 5);
    kv::PutText(b.data(), 4, 64, "Dogs");
    kv::PutText(b.data(), 68, 1024, "http://dogs.example/");
    // reserved[1], four bytes after reserved[0] at 1092.
    kv::PutI32(b.data(), 1096, 77);
    kv::PutText(b.data(), 1112, 256, "Dogs");
    kv::PutI32(b.data(), 1368 + 0, 3);                 // profile id
    kv::PutText(b.data(), 1368 + 38, 32, "oldpw");     // plain password
    kv::PutText(b.data(), 1368 + 1606, 511, "\\.gif$");
    b[1368 + 2118] = 0;
    b[1368 + 2119] = 4;
    kv::PutI32(b.data(), 1368 + 2120, 2);
    b[1368 + 2124] = 1;
    b[1368 + 2125] = 1;
    b[3496] = 1;                                        // tree check state
    return b;
}

TEST(TaskRecords, VersionTwoRecordUpgrades)
{
    Bytes b = OldRecordBytes(TaskRecordV2::kSize);
    // V2 puts the login texts right after the check state at 3496, at 3497, 4009 and 5033.
    kv::PutText(b.data(), 3497, 512, "http://dogs.example/login");
    kv::PutText(b.data(), 4009, 1024, "http://dogs.example/in");
    kv::PutText(b.data(), 5033, 1024, "k=v");
    TaskRecordV2 old;
    bool plain = false;
    old.Read(b.data(), &plain);
    EXPECT_TRUE(plain);

    TaskRecord r;
    // Preset so the test shows that UpgradeV2 empties the script, which the older options do not
    // carry.
    r.options.script = "left over";
    r.UpgradeV2(old);
    EXPECT_EQ(r.id, 5);
    EXPECT_EQ(r.name, "Dogs");
    EXPECT_EQ(r.startUrl, "http://dogs.example/");
    EXPECT_EQ(r.reserved[1], 77);
    EXPECT_EQ(r.options.profileId, 3);
    EXPECT_EQ(r.options.password, "oldpw");
    EXPECT_EQ(r.options.pictureExclude, "\\.gif$");
    EXPECT_EQ(r.options.pageScope, 0);
    EXPECT_EQ(r.options.pictureScope, 4);
    EXPECT_EQ(r.options.depth, 2);
    EXPECT_EQ(r.options.loginMode, 1);
    EXPECT_TRUE(r.options.script.empty());
    EXPECT_EQ(r.checkState, 1);
    EXPECT_EQ(r.loginUrl, "http://dogs.example/login");
    EXPECT_EQ(r.rememberedLoginUrl, "http://dogs.example/in");
    EXPECT_EQ(r.rememberedLoginData, "k=v");

    Bytes again(TaskRecordV2::kSize);
    // Writing the V2 form back keeps the password readable, although Write protects it.
    ASSERT_TRUE(old.Write(again.data()));
    TaskRecordV2 reread;
    reread.Read(again.data());
    EXPECT_EQ(reread.options.password, "oldpw");
    EXPECT_EQ(reread.rememberedLoginData, "k=v");
}

TEST(TaskRecords, VersionZeroRecordUpgradesWithEmptyLoginTexts)
{
    const Bytes b = OldRecordBytes(TaskRecordV0::kSize);
    TaskRecordV0 old;
    old.Read(b.data());
    TaskRecord r;
    // Stale values show that UpgradeV0 empties the login texts, which the V0 record lacks, rather
    // than keeping what was there.
    r.loginUrl = "stale";
    r.rememberedLoginData = "stale";
    r.UpgradeV0(old);
    EXPECT_EQ(r.id, 5);
    EXPECT_EQ(r.checkState, 1);
    EXPECT_EQ(r.options.depth, 2);
    EXPECT_EQ(r.options.password, "oldpw");
    EXPECT_TRUE(r.options.script.empty());
    EXPECT_TRUE(r.loginUrl.empty());
    EXPECT_TRUE(r.rememberedLoginUrl.empty());
    EXPECT_TRUE(r.rememberedLoginData.empty());

    Bytes again(TaskRecordV0::kSize);
    ASSERT_TRUE(old.Write(again.data()));
    // Only the check state follows the options in V0; the last three bytes are padding.
    EXPECT_TRUE(AllZero(again, 3497, 3500));
    EXPECT_EQ(again[3496], 1);
}

TEST(TaskRecords, EqualsSeesEveryComparedField)
{
    TaskRecord base;
    base.id = 3;
    base.name = "n";
    base.options = SampleOptions();
    // Each lambda changes one field of base, so Equals must notice every compared field, including
    // each option.
    const std::vector<std::pair<const char*, void (*)(TaskRecord&)>> changes = {
        {"check state", [](TaskRecord& r) { r.checkState = 1; }},
        {"reserved", [](TaskRecord& r) { r.reserved[4] = 1; }},
        {"id", [](TaskRecord& r) { r.id = 4; }},
        {"folder", [](TaskRecord& r) { r.folderName = "f"; }},
        {"name", [](TaskRecord& r) { r.name = "N"; }},
        {"start URL", [](TaskRecord& r) { r.startUrl = "u"; }},
        {"login URL", [](TaskRecord& r) { r.loginUrl = "u"; }},
        {"remembered URL", [](TaskRecord& r) { r.rememberedLoginUrl = "u"; }},
        {"remembered data", [](TaskRecord& r) { r.rememberedLoginData = "d"; }},
        {"profile", [](TaskRecord& r) { r.options.profileId = 0; }},
        {"option reserved", [](TaskRecord& r) { r.options.reserved = 0; }},
        {"password required", [](TaskRecord& r) { r.options.passwordRequired = 0; }},
        {"sequence", [](TaskRecord& r) { r.options.searchSequence = 0; }},
        {"page scope", [](TaskRecord& r) { r.options.pageScope = 0; }},
        {"picture scope", [](TaskRecord& r) { r.options.pictureScope = 0; }},
        {"depth", [](TaskRecord& r) { r.options.depth = -1; }},
        {"login mode", [](TaskRecord& r) { r.options.loginMode = 0; }},
        {"script support", [](TaskRecord& r) { r.options.scriptSupport = 1; }},
        {"account", [](TaskRecord& r) { r.options.account = "Alice"; }},
        {"password", [](TaskRecord& r) { r.options.password = "S3cret"; }},
        {"page include", [](TaskRecord& r) { r.options.pageInclude = ""; }},
        {"page exclude", [](TaskRecord& r) { r.options.pageExclude = ""; }},
        {"picture include", [](TaskRecord& r) { r.options.pictureInclude = ""; }},
        {"picture exclude", [](TaskRecord& r) { r.options.pictureExclude = "y"; }},
        {"script", [](TaskRecord& r) { r.options.script = ""; }},
    };
    TaskRecord same;
    same.CopyFrom(base);
    EXPECT_TRUE(same.Equals(base));
    // Every record starts as a copy of base, so only the one change can tell it apart.
    for (const auto& [what, change] : changes) {
        TaskRecord other;
        other.CopyFrom(base);
        change(other);
        EXPECT_FALSE(other.Equals(base)) << what;
    }
}

TEST(TaskRecords, FolderNameFromTaskName)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b:c", "a_b_c"},
        {"\"q\"<x>\\y|z", "_q__x__y_z"},
        {"what?", "what?"},
        {"*star*", "*star*"},
        {"Caf\xC3\xA9 photos", "Caf\xC3\xA9 photos"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {"line\r\nbreak\t", "line__break_"},
        {"", ""},
    };
    for (const auto& [name, folder] : cases) {
        TaskRecord r;
        r.name = name;
        // A long leftover folder name shows that MakeFolderName starts from an empty one.
        r.folderName = std::string(200, 'o');  // cleared first
        r.MakeFolderName();
        EXPECT_EQ(r.folderName.str(), folder) << name;
    }
}

TEST(TaskRecords, DefaultRecordAndDefaults)
{
    TaskRecord r;
    // A default record has page and picture scope "anywhere", depth -1 (no limit is not implied;
    // only the value is checked) and script support on. The V0 options share the same depth and
    // script defaults.
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.checkState, 0);
    EXPECT_EQ(r.options.pageScope, SCOPE_ANYWHERE);
    EXPECT_EQ(r.options.pictureScope, SCOPE_ANYWHERE);
    EXPECT_EQ(r.options.depth, -1);
    EXPECT_EQ(r.options.scriptSupport, 1);
    TaskOptionsV0 v0;
    EXPECT_EQ(v0.depth, -1);
    EXPECT_EQ(v0.scriptSupport, 1);
}

} // namespace
