/*
 * Checks the fixed 124-byte profile record: the bytes a default record writes, the offset and
 * width of every field, and a write, read and write again round trip. Also checks which fields
 * CopyFrom carries over and which ones Equals compares.
 */
#include "core/ProfileRecord.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fields/LeFields.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ProfileRecord, DefaultsAndSize)
{
    EXPECT_EQ(ProfileRecord::kSize, 124u);
    // The buffer starts as 0xEE, so any byte Write skipped would show. A default record zeroes all
    // 124 bytes except the seven format flags, which it sets to 1.
    Bytes b(ProfileRecord::kSize, 0xEE);
    ProfileRecord().Write(b.data());
    Bytes expected(ProfileRecord::kSize, 0);
    for (size_t flag : {96, 102, 104, 105, 106, 107, 111})  // JPG GIF BMP TIF PCX PNG WMF
        expected[flag] = 1;
    EXPECT_EQ(b, expected);
}

TEST(ProfileRecord, FieldsSitAtTheirOffsetsAndRoundTrip)
{
    ProfileRecord p;
    p.name = "Big JPEGs";
    p.id = 12;
    p.minSize = 20 << 10;
    p.maxSize = 0x7FFFFFFF;
    p.minDepth = 8;
    p.maxDepth = 24;
    p.minWidth = 640;
    p.maxWidth = 4000;
    p.minHeight = 480;
    p.maxHeight = 3000;
    p.spare = 0x55;
    p.minResolution = 72;
    p.maxResolution = -2;
    p.getGif = 0;
    p.onlyAnimatedGif = 1;
    p.getMpg = 1;
    p.getAsf = 1;
    p.reserved1 = 0x66;
    p.reserved2 = {0x11223344, -1};
    p.reserved3 = 0x7788;
    Bytes b(ProfileRecord::kSize);
    p.Write(b.data());

    EXPECT_EQ(kv::GetText(b.data(), 0, 64), "Big JPEGs");
    EXPECT_EQ(kv::GetI32(b.data(), 64), 12);
    EXPECT_EQ(kv::GetI32(b.data(), 68), 20480);
    EXPECT_EQ(kv::GetI32(b.data(), 72), 0x7FFFFFFF);
    // Both depths are single bytes, at 76 and 77, and bytes 78 and 79 are written as zero.
    EXPECT_EQ(b[76], 8);
    EXPECT_EQ(b[77], 24);
    EXPECT_EQ(b[78], 0);
    EXPECT_EQ(b[79], 0);
    EXPECT_EQ(kv::GetI32(b.data(), 80), 640);
    EXPECT_EQ(kv::GetI32(b.data(), 84), 4000);
    EXPECT_EQ(kv::GetI32(b.data(), 88), 480);
    EXPECT_EQ(kv::GetI32(b.data(), 92), 3000);
    EXPECT_EQ(b[96], 1);
    EXPECT_EQ(b[97], 0x55);
    EXPECT_EQ(kv::GetI16(b.data(), 98), 72);
    EXPECT_EQ(kv::GetI16(b.data(), 100), -2);
    EXPECT_EQ(b[102], 0);
    EXPECT_EQ(b[103], 1);
    EXPECT_EQ(b[108], 1);
    EXPECT_EQ(b[112], 1);
    EXPECT_EQ(b[113], 0x66);
    EXPECT_EQ(kv::GetI32(b.data(), 114), 0x11223344) << "the reserved pair is not aligned";
    EXPECT_EQ(kv::GetI32(b.data(), 118), -1);
    EXPECT_EQ(kv::GetI16(b.data(), 122), 0x7788);

    ProfileRecord back;
    // Reading the bytes back and writing them again must give the same 124 bytes, reserved fields
    // included.
    back.Read(b.data());
    Bytes again(ProfileRecord::kSize);
    back.Write(again.data());
    EXPECT_EQ(again, b);
    EXPECT_TRUE(back.Equals(p));
}

TEST(ProfileRecord, CopyAndCompareLeaveTheReservedFieldsAlone)
{
    ProfileRecord from;
    from.name = "n";
    from.spare = 1;
    from.reserved1 = 2;
    from.reserved2 = {3, 4};
    from.reserved3 = 5;
    ProfileRecord to;
    to.spare = 9;
    to.reserved1 = 9;
    to.CopyFrom(from);
    // CopyFrom keeps the target's spare and reserved1 bytes but takes reserved2 and reserved3 from
    // the source.
    EXPECT_EQ(to.spare, 9) << "byte 97 is not copied";
    EXPECT_EQ(to.reserved1, 9) << "byte 113 is not copied";
    EXPECT_EQ(to.reserved2[1], 4);
    EXPECT_EQ(to.reserved3, 5);
    EXPECT_TRUE(to.Equals(from));

    // Each entry changes one compared field; format flags are set to the opposite of their
    // default. Every one of these changes must make Equals false.
    const std::vector<std::pair<const char*, void (*)(ProfileRecord&)>> changes = {
        {"name", [](ProfileRecord& p) { p.name = "N"; }},
        {"id", [](ProfileRecord& p) { p.id = 1; }},
        {"min size", [](ProfileRecord& p) { p.minSize = 1; }},
        {"max size", [](ProfileRecord& p) { p.maxSize = 1; }},
        {"min depth", [](ProfileRecord& p) { p.minDepth = 1; }},
        {"max depth", [](ProfileRecord& p) { p.maxDepth = 1; }},
        {"min width", [](ProfileRecord& p) { p.minWidth = 1; }},
        {"max width", [](ProfileRecord& p) { p.maxWidth = 1; }},
        {"min height", [](ProfileRecord& p) { p.minHeight = 1; }},
        {"max height", [](ProfileRecord& p) { p.maxHeight = 1; }},
        {"min resolution", [](ProfileRecord& p) { p.minResolution = 1; }},
        {"max resolution", [](ProfileRecord& p) { p.maxResolution = 1; }},
        {"jpg", [](ProfileRecord& p) { p.getJpg = 0; }},
        {"gif", [](ProfileRecord& p) { p.getGif = 0; }},
        {"animated", [](ProfileRecord& p) { p.onlyAnimatedGif = 1; }},
        {"bmp", [](ProfileRecord& p) { p.getBmp = 0; }},
        {"tif", [](ProfileRecord& p) { p.getTif = 0; }},
        {"pcx", [](ProfileRecord& p) { p.getPcx = 0; }},
        {"png", [](ProfileRecord& p) { p.getPng = 0; }},
        {"mpg", [](ProfileRecord& p) { p.getMpg = 1; }},
        {"rm", [](ProfileRecord& p) { p.getRm = 1; }},
        {"avi", [](ProfileRecord& p) { p.getAvi = 1; }},
        {"wmf", [](ProfileRecord& p) { p.getWmf = 0; }},
        {"asf", [](ProfileRecord& p) { p.getAsf = 1; }},
    };
    for (const auto& [what, change] : changes) {
        ProfileRecord other = from;
        change(other);
        EXPECT_FALSE(other.Equals(from)) << what;
    }
    // Changing only spare and the reserved fields leaves the records equal.
    ProfileRecord reservedOnly = from;
    reservedOnly.spare = 7;
    reservedOnly.reserved1 = 7;
    reservedOnly.reserved2 = {7, 7};
    reservedOnly.reserved3 = 7;
    EXPECT_TRUE(reservedOnly.Equals(from));
}

} // namespace
