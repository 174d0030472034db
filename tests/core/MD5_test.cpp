/*
 * Checks CMD5's one-shot Digest against known digests of fixed texts, of lengths around the
 * 64-byte block's padding and of a million-byte input, and checks where the digest lands. Md5Hex
 * hashes each text with a fresh CMD5 into a caller's array and renders the returned pointer
 * through Hex as lowercase hex. Without an output argument Digest fills the object's own buffer,
 * and Result reads it back; a later call that is given an output leaves that buffer untouched.
 */
#include "core/MD5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads exactly kDigestSize bytes from d, two hex digits each; buf holds two digits and the
// terminator, so snprintf never cuts one off.
std::string Hex(const unsigned char* d)
{
    std::string s;
    char buf[3];
    for (size_t i = 0; i < CMD5::kDigestSize; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        s += buf;
    }
    return s;
}

std::string Md5Hex(const std::string& text)
{
    CMD5 md5;
    // Hex reads kDigestSize bytes from the pointer Digest returns here, so this array must hold at
    // least that many.
    unsigned char out[16];
    return Hex(md5.Digest(text.data(), text.size(), out));
}

TEST(MD5, Rfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

// Lengths around the padding boundaries (55/56/63/64/65 bytes) and a long input
// that goes through the multi-block path, against digests of known values.
TEST(MD5, PaddingBoundariesAndLongInput)
{
    // With 1 byte of padding marker and 8 of length, 55 bytes is the most that fits one 64-byte
    // block; 56 spills into a second block, and 64 and 65 cross a whole block.
    EXPECT_EQ(Md5Hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Md5Hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Md5Hex(std::string(63, 'a')), "b06521f39153d618550606be297466d5");
    EXPECT_EQ(Md5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
    EXPECT_EQ(Md5Hex(std::string(65, 'a')), "c743a45e0d2e6a95cb859adae0248435");
    EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, WithoutOutputFillsOwnBufferAndReturnsIt)
{
    CMD5 md5;
    // Given no output, Digest writes into the object's own buffer and returns it.
    unsigned char* p = md5.Digest("abc", 3);
    EXPECT_EQ(p, md5.Result());
    EXPECT_EQ(Hex(p), "900150983cd24fb0d6963f7d28e17f72");
    // A later call with an output leaves the own buffer as it was.
    unsigned char out[16];
    md5.Digest("", 0, out);
    EXPECT_EQ(Hex(out), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(md5.Result()), "900150983cd24fb0d6963f7d28e17f72");
    // Each call stands alone: no state is carried over.
    EXPECT_EQ(Hex(md5.Digest("abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
