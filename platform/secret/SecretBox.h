#pragma once
// Protection of the passwords the program stores (a task's site password in
// the project file, the proxy password among the options).
//
// The key is a random 32-byte key of the user, kept in a file of mode 0600 in
// the user's data folder and made at first use; no key is built into the
// program. A project file or settings file read on another account therefore
// yields no password, as it would with the Windows data protection.
//
// Two stored forms:
// - a fixed 32-byte field: byte 0 is zero (so any reader of the plain form sees
//   an empty text), bytes 1-8 a synthetic IV (an HMAC-SHA256 of the padded
//   password, which is also the check of key and content), bytes 9-31 the
//   password zero-padded to 23 bytes, encrypted with AES-256-CTR under that IV.
//   A plain text of an older file never begins with a zero byte, unless it is
//   empty; so "byte 0 zero and some later byte non-zero" marks the protected form.
//   The form is deterministic: the same password gives the same bytes.
// - a text of any length: "kvsec1:" and the hex of a random 96-bit nonce, the
//   AES-256-GCM ciphertext and its 128-bit tag. Text without the prefix is the
//   plain value of older settings.
// An empty password is stored as empty (all zeros, or the empty text).
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kv {

class SecretBox {
public:
    // Size of the stored password field, and the longest password whose
    // protected form fits it. Password edits must not accept more than this.
    static constexpr size_t kFieldSize = 32;
    static constexpr size_t kMaxFieldPasswordLength = 23;
    static constexpr std::string_view kTextPrefix = "kvsec1:";

    // How a stored value was found.
    enum class Form {
        Empty,       // nothing stored
        Plain,       // plain text of an older file: read as it is
        Protected,   // protected and readable with this user's key
        Unreadable,  // protected, but not with this key (or damaged): read as empty
    };

    // A box whose key lives in the file at `keyPath`.
    explicit SecretBox(std::string keyPath);
    SecretBox(const SecretBox&) = delete;
    SecretBox& operator=(const SecretBox&) = delete;

    const std::string& KeyPath() const { return keyPath_; }

    // Writes the protected form of `plain` into the kFieldSize bytes at `field`.
    // False (and an all-zero field) when the password is longer than
    // kMaxFieldPasswordLength, contains a zero byte, or the key is not available.
    bool ProtectField(std::string_view plain, uint8_t* field);
    // Reads the kFieldSize bytes at `field` into `plain`.
    Form UnprotectField(const uint8_t* field, std::string& plain);
    static bool IsProtectedField(const uint8_t* field);

    // The protected text of `plain` in `stored` ("" for an empty password).
    // False when the key is not available.
    bool ProtectText(std::string_view plain, std::string& stored);
    Form UnprotectText(std::string_view stored, std::string& plain);
    static bool IsProtectedText(std::string_view stored);

    // Loads the key, making the key file when there is none. False when the
    // key can be neither read nor made.
    bool EnsureKey();

private:
    bool LoadOrCreateKey();
    bool ReadKeyFile(bool& damaged);
    bool CreateKeyFile();

    std::string keyPath_;
    std::mutex mutex_;
    bool haveKey_ = false;
    std::array<uint8_t, 32> encKey_{};   // AES-CTR key of the field form
    std::array<uint8_t, 32> macKey_{};   // HMAC key of the field form's IV
    std::array<uint8_t, 32> textKey_{};  // AES-GCM key of the text form
};

// The key file of the user: "Kestrovane.key" in the user's data folder.
std::string DefaultSecretKeyPath();
// The process box, on the user's key file.
SecretBox& theSecretBox();

} // namespace kv
