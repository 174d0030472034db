/*
 * Tests the text helpers: UTF-8 checking, converting bytes for display, cutting to a field size
 * without breaking a character, case-insensitive comparison and trimming blanks. It also tests a
 * rand replacement that repeats the Windows C library sequence.
 */
#include <gtest/gtest.h>

#include "platform/random/CrtRandom.h"
#include "platform/text/Text.h"

namespace kv {
namespace {

TEST(Text, Utf8Validity)
{
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"caf\xE9", false},            // Windows-1252 e-acute
        {"\xC0\xAF", false},           // overlong "/"
        {"\xED\xA0\x80", false},       // surrogate
        {"\xF0\x9F\x98\x80", true},    // emoji
        {"\xF4\x90\x80\x80", false},   // past U+10FFFF
        {"\xE2\x82", false},           // truncated
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Text, DisplayShowsUtf8AsItIsAndOtherBytesAsWindows1252)
{
    EXPECT_EQ(DisplayUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // Bytes that are not valid UTF-8 are read as Windows-1252 and converted to UTF-8.
    EXPECT_EQ(DisplayUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(DisplayUtf8("\x80"), "\xE2\x82\xAC");      // euro sign
    EXPECT_EQ(DisplayUtf8("\x9F\x81"), "\xC5\xB8\xC2\x81");  // Y diaeresis, undefined 0x81
}

TEST(Text, CutNeverSplitsAUtf8Sequence)
{
    // The 3-byte character would end at byte 5, past the limit of 4, so it is dropped whole.
    EXPECT_EQ(CutToFieldSize("ab\xE2\x82\xAC", 4), "ab");
    EXPECT_EQ(CutToFieldSize("ab\xE2\x82\xAC", 5), "ab\xE2\x82\xAC");
    EXPECT_EQ(CutToFieldSize("abcdef", 3), "abc");
}

TEST(Text, CaseAndBlanks)
{
    EXPECT_TRUE(EqualsNoCase("Recent File List", "recent file list"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_TRUE(StartsWithNoCase("HTTP://x", "http://"));
    // Only spaces count as blanks: the tab before the last space stays.
    EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
    EXPECT_EQ(TrimBlanks("   "), "");
}

TEST(CrtRandom, MatchesTheWindowsSequence)
{
    // The Windows C library's first values for seed 1 are well known.
    CrtSrand(1);
    EXPECT_EQ(CrtRand(), 41);
    EXPECT_EQ(CrtRand(), 18467);
    EXPECT_EQ(CrtRand(), 6334);
    // Reseeding with the same value starts the sequence again.
    CrtSrand(1);
    EXPECT_EQ(CrtRand(), 41);
}

} // namespace
} // namespace kv
