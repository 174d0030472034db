/*
 * Checks the little-endian field helpers: Put/Get pairs at byte offsets in a raw record; text
 * fields that are zero-filled, cut to leave room for a terminator and never split a UTF-8
 * sequence; and LeWriter/LeReader streams, whose reader returns zero once it runs past the end and
 * stays failed.
 */
#include <gtest/gtest.h>

#include "platform/fields/LeFields.h"

namespace kv {
namespace {

TEST(LeFields, FixedOffsetsAreLittleEndian)
{
    uint8_t rec[16] = {};
    // -2 is 0xFFFFFFFE, so byte 3 holds the low 0xFE and byte 6 the high 0xFF.
    PutI32(rec, 3, -2);
    PutU16(rec, 9, 0x1234);
    EXPECT_EQ(rec[3], 0xFE);
    EXPECT_EQ(rec[6], 0xFF);
    EXPECT_EQ(rec[9], 0x34);
    EXPECT_EQ(rec[10], 0x12);
    EXPECT_EQ(GetI32(rec, 3), -2);
    EXPECT_EQ(GetU16(rec, 9), 0x1234);
    PutF32(rec, 0, 1.5f);
    EXPECT_EQ(GetF32(rec, 0), 1.5f);
}

TEST(LeFields, TextFieldIsClearedCutAndTerminated)
{
    uint8_t rec[8];
    std::memset(rec, 'x', sizeof rec);
    PutText(rec, 0, 8, "abc");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 8), std::string("abc\0\0\0\0\0", 8));

    // Ten bytes go into an eight-byte field: seven survive and the last byte is the terminator.
    PutText(rec, 0, 8, "0123456789");
    EXPECT_EQ(GetText(rec, 0, 8), "0123456");
    EXPECT_EQ(rec[7], 0);

    // "é" is two bytes: a cut in its middle drops it whole.
    PutText(rec, 0, 8, "abcdef\xC3\xA9");
    EXPECT_EQ(GetText(rec, 0, 8), "abcdef");

    // Windows-1252 text (not UTF-8) is cut by bytes.
    PutText(rec, 0, 8, "abcdef\xE9\xE9");
    EXPECT_EQ(GetText(rec, 0, 8), "abcdef\xE9");
}

TEST(LeFields, UnterminatedFieldReadsWholeField)
{
    const uint8_t rec[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(GetText(rec, 0, 4), "abcd");
}

TEST(LeFields, ReaderFailsPastTheEndAndStaysFailed)
{
    LeWriter w;
    w.I32(7);
    w.Text(4, "hi");
    w.U8(9);
    LeReader r(w.bytes());
    EXPECT_EQ(r.I32(), 7);
    EXPECT_EQ(r.Text(4), "hi");
    // 4 + 4 + 1 bytes were written and 8 read, so this 4-byte read finds only one. It yields 0 and
    // fails the reader, and the next U8 also yields 0 even though the byte 9 is there.
    EXPECT_EQ(r.I32(), 0);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.U8(), 0);
}

} // namespace
} // namespace kv
