/*
 * Checks CBase64 encoding against the standard test vectors and the standard alphabet. It also
 * checks that the output is exactly 4 x ceil(n/3) characters with no terminator, how short groups
 * are padded, and the encoding of a CMD5 digest.
 */
#include "core/Base64.h"
#include "core/MD5.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    CBase64 b64;
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(b64.Encode(std::string_view(in)), expected) << '"' << in << '"';
}

TEST(Base64, AllByteValuesUseTheStandardAlphabet)
{
    const unsigned char bytes[] = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8b,
                                   0x30, 0xd3, 0x8f, 0xfb, 0xef, 0xbe, 0xff, 0xff, 0xff};
    CBase64 b64;
    // Eighteen bytes are six full groups of three, so the output has 24 characters and no '='
    // padding.
    EXPECT_EQ(b64.Encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)),
              "ABCDEFGHIJKLMNOP++++////");
}

// The caller's buffer gets exactly 4 x ceil(n/3) characters and nothing else:
// no terminator is written, so bytes past the encoding keep their value.
TEST(Base64, EncodeWritesNoTerminator)
{
    CBase64 b64;
    for (size_t n = 0; n <= 7; ++n) {
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        // This Encode overload takes no output size, so buf must hold EncodedSize(n) bytes; it
        // returns 1 on success.
        EXPECT_EQ(b64.Encode("ABCDEFG", n, buf), 1);
        const size_t written = CBase64::EncodedSize(n);
        // For example n = 4 gives (4 + 2) / 3 * 4 = 8 characters: two groups, the second one
        // padded.
        EXPECT_EQ(written, (n + 2) / 3 * 4);
        for (size_t i = 0; i < written; ++i)
            EXPECT_NE(buf[i], '#') << n;
        for (size_t i = written; i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], '#') << n;
    }
}

TEST(Base64, EncodeTripleShortGroupsArePadded)
{
    const unsigned char in[3] = {0xfb, 0xff, 0xbf};
    char out[4];
    // EncodeTriple always writes four characters. With 1 byte it ends in two '=' and with 2 bytes
    // in one '=', and the unused input bytes are ignored.
    CBase64::EncodeTriple(in, 1, out);
    EXPECT_EQ(std::string(out, 4), "+w==");
    CBase64::EncodeTriple(in, 2, out);
    EXPECT_EQ(std::string(out, 4), "+/8=");
    CBase64::EncodeTriple(in, 3, out);
    EXPECT_EQ(std::string(out, 4), "+/+/");
}

TEST(Base64, DigestOfAbcIs24CharactersEndingInPadding)
{
    CMD5 md5;
    CBase64 b64;
    // A 16-byte digest is five full groups plus one byte left over, so the 24-character result
    // ends in two '='.
    const unsigned char* d = md5.Digest("abc", 3);
    const std::string s = b64.Encode(std::string_view(reinterpret_cast<const char*>(d), 16));
    EXPECT_EQ(s, "kAFQmDzST7DWlj99KOF/cg==");
}

} // namespace
