/*
 * Tests SecretBox, which encrypts passwords with a per-user key file either into a fixed-size
 * field or into a prefixed text. It reads them back with a Form that tells protected, legacy
 * plain, empty and unreadable data apart. Field protection is deterministic and keeps the first
 * byte zero, while text protection uses a fresh nonce each time. The key tests cover creating the
 * file with mode 0600, sharing it between boxes on the same path, repairing its permissions and
 * replacing a damaged key.
 */
#include "platform/secret/SecretBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using kv::SecretBox;
using Field = std::array<uint8_t, SecretBox::kFieldSize>;

// Reports whether the bytes of s appear anywhere in the field, to check that the password is not
// stored as it is.
bool Contains(const Field& f, std::string_view s)
{
    return std::search(f.begin(), f.end(), s.begin(), s.end()) != f.end();
}

TEST(SecretBoxField, RoundTripsEveryLengthThatFits)
{
    kvtest::TempDir dir;
    SecretBox box(dir.file("user.key"));
    // Lengths run from one byte to the longest allowed, including non-ASCII bytes.
    for (const std::string& plain : std::initializer_list<std::string>{"a", "hunter2", "p@ss w\xC3\xB6rd", std::string(SecretBox::kMaxFieldPasswordLength, 'x')}) {
        Field f{};
        ASSERT_TRUE(box.ProtectField(plain, f.data())) << plain;
        EXPECT_TRUE(SecretBox::IsProtectedField(f.data()));
        EXPECT_EQ(f[0], 0) << "a reader of the plain form sees an empty text";
        if (plain.size() >= 4) {  // a shorter text may turn up in random bytes
            EXPECT_FALSE(Contains(f, plain)) << plain;
        }
        std::string back;
        EXPECT_EQ(box.UnprotectField(f.data(), back), SecretBox::Form::Protected);
        EXPECT_EQ(back, plain);
        // Deterministic: saving the same password twice gives the same bytes.
        Field again{};
        ASSERT_TRUE(box.ProtectField(plain, again.data()));
        // Identical output means the field carries no random nonce, unlike ProtectText.
        EXPECT_EQ(f, again);
    }
}

TEST(SecretBoxField, EmptyTooLongAndLegacyPlain)
{
    kvtest::TempDir dir;
    SecretBox box(dir.file("user.key"));
    Field f;
    f.fill(0xEE);
    ASSERT_TRUE(box.ProtectField("", f.data()));
    // An empty password clears the whole field instead of being encrypted.
    EXPECT_EQ(f, Field{});
    std::string plain = "x";
    EXPECT_EQ(box.UnprotectField(f.data(), plain), SecretBox::Form::Empty);
    EXPECT_EQ(plain, "");

    f.fill(0xEE);
    EXPECT_FALSE(box.ProtectField(std::string(SecretBox::kMaxFieldPasswordLength + 1, 'y'), f.data()));
    // A password one byte over the limit is refused and the field is still cleared, so no old
    // contents are left in it.
    EXPECT_EQ(f, Field{});

    // An older file's plain text, up to its terminator.
    Field legacy{};
    std::memcpy(legacy.data(), "old-secret", 10);
    EXPECT_FALSE(SecretBox::IsProtectedField(legacy.data()));
    // A field without the protected marking is taken as legacy plain text.
    EXPECT_EQ(box.UnprotectField(legacy.data(), plain), SecretBox::Form::Plain);
    EXPECT_EQ(plain, "old-secret");
    // A plain field without a terminator gives at most 31 bytes.
    legacy.fill('z');
    EXPECT_EQ(box.UnprotectField(legacy.data(), plain), SecretBox::Form::Plain);
    EXPECT_EQ(plain, std::string(31, 'z'));
}

TEST(SecretBoxField, OtherKeyOrDamageGivesNoPassword)
{
    kvtest::TempDir dir;
    SecretBox mine(dir.file("mine.key"));
    SecretBox theirs(dir.file("theirs.key"));
    Field f{};
    ASSERT_TRUE(mine.ProtectField("topsecret", f.data()));
    std::string plain = "x";
    // A box with a different key file cannot read the field, and the output string is cleared, not
    // left as "x".
    EXPECT_EQ(theirs.UnprotectField(f.data(), plain), SecretBox::Form::Unreadable);
    EXPECT_EQ(plain, "");
    // Flipping one bit in the first, a middle and the last byte must each be caught, so damage
    // anywhere is detected.
    for (size_t i : {1u, 8u, 9u, 31u}) {
        Field bad = f;
        bad[i] ^= 0x01;
        EXPECT_EQ(mine.UnprotectField(bad.data(), plain), SecretBox::Form::Unreadable) << i;
        EXPECT_EQ(plain, "");
    }
}

TEST(SecretBoxText, RoundTripNonceTamperAndLegacy)
{
    kvtest::TempDir dir;
    SecretBox box(dir.file("user.key"));
    const std::string plain(300, 'q');
    std::string a;
    std::string b;
    ASSERT_TRUE(box.ProtectText(plain, a));
    ASSERT_TRUE(box.ProtectText(plain, b));
    EXPECT_TRUE(SecretBox::IsProtectedText(a));
    // Two protections of the same text differ because each draws a new nonce.
    EXPECT_NE(a, b) << "a fresh nonce each time";
    EXPECT_EQ(a.find("qqqq"), std::string::npos);
    std::string back;
    EXPECT_EQ(box.UnprotectText(a, back), SecretBox::Form::Protected);
    EXPECT_EQ(back, plain);

    std::string tampered = a;
    // The last character is swapped for a different one, which must break authentication.
    tampered[tampered.size() - 1] = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(box.UnprotectText(tampered, back), SecretBox::Form::Unreadable);
    EXPECT_EQ(back, "");
    // The prefix with garbage after it is unreadable, not plain.
    EXPECT_EQ(box.UnprotectText(std::string(SecretBox::kTextPrefix) + "zz", back), SecretBox::Form::Unreadable);

    EXPECT_EQ(box.UnprotectText("plain-old", back), SecretBox::Form::Plain);
    EXPECT_EQ(back, "plain-old");
    EXPECT_TRUE(box.ProtectText("", a));
    // Empty text stays empty instead of being encrypted.
    EXPECT_EQ(a, "");
    EXPECT_EQ(box.UnprotectText("", back), SecretBox::Form::Empty);
}

TEST(SecretBoxKey, KeyFileIsPrivateSharedAndRepaired)
{
    kvtest::TempDir dir;
    // The key is placed in a subfolder that does not exist yet.
    const std::string path = dir.file("sub/user.key");
    Field f{};
    {
        SecretBox box(path);
        ASSERT_TRUE(box.ProtectField("shared", f.data()));
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The key file is readable only by its owner and holds 32 bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // Another process (another box) on the same file reads the value; a key
    // file opened to others is made private again.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        SecretBox box(path);
        std::string plain;
        EXPECT_EQ(box.UnprotectField(f.data(), plain), SecretBox::Form::Protected);
        EXPECT_EQ(plain, "shared");
    }
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A damaged key file is put aside, never lost, and a new key made.
    ASSERT_TRUE(kvtest::WriteFileBytes(path, "short"));
    // Five bytes cannot be a 32-byte key: the old content must turn up in path.bad, the new key
    // file is 32 bytes again, and the field made with the old key reads as Unreadable.
    SecretBox box(path);
    std::string plain;
    EXPECT_EQ(box.UnprotectField(f.data(), plain), SecretBox::Form::Unreadable);
    EXPECT_EQ(kvtest::ReadFileBytes(path + ".bad"), "short");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
}

TEST(SecretBoxKey, ProcessBoxKeepsItsKeyInTheUserDataFolder)
{
    Field f{};
    // The process-wide box is used first so that its key file exists before stat.
    ASSERT_TRUE(kv::theSecretBox().ProtectField("pw", f.data()));
    struct stat st {};
    ASSERT_EQ(::stat(kv::DefaultSecretKeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(kv::DefaultSecretKeyPath().find("Kestrovane/Kestrovane.key"), std::string::npos);
}

} // namespace
