/*
 * Keeps the user's master key and converts passwords to and from the two stored forms. EnsureKey
 * loads the key once under the mutex, by reading the key file or making it with mkstemp, write,
 * fsync and link. It then derives three subkeys from the master with HMAC-SHA256 over fixed
 * labels, and every Protect or Unprotect call runs EnsureKey before it touches a subkey. The field
 * form takes an IV from an HMAC of the padded password and encrypts with AES-256-CTR, so
 * decryption recomputes that IV to check both key and content. The text form uses AES-256-GCM with
 * a random nonce and the prefix as associated data.
 */
#include "platform/secret/SecretBox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/file/CoreFile.h"
#include "platform/paths/Paths.h"
#include "platform/text/Text.h"

namespace kv {

namespace {

constexpr size_t kMasterKeySize = 32;
constexpr size_t kIvSize = 8;                   // synthetic IV of the field form
// The 32 bytes split as one zero marker byte, eight IV bytes and 23 bytes of ciphertext; the
// static_assert ties this layout to the public maximum so the two cannot drift apart.
constexpr size_t kFieldBody = SecretBox::kFieldSize - 1 - kIvSize;  // 23 bytes
static_assert(kFieldBody == SecretBox::kMaxFieldPasswordLength);
constexpr size_t kNonceSize = 12;               // AES-GCM nonce of the text form
constexpr size_t kTagSize = 16;
// Put before the padded password in FieldIv; changing it would make every stored field fail the IV
// check and read as Unreadable.
constexpr std::string_view kFieldLabel = "Kestrovane password field v1";

// False when OpenSSL fails or yields anything other than 32 bytes.
bool Hmac(const std::array<uint8_t, 32>& key, const void* data, size_t n, uint8_t out[32])
{
    unsigned int len = 0;
    return HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), static_cast<const unsigned char*>(data),
                n, out, &len) != nullptr &&
           len == 32;
}

// HMAC-SHA256 keyed with the master over the label, so each label gives a different 32-byte subkey
// from the one key file.
bool DeriveKey(const uint8_t* master, std::string_view label, std::array<uint8_t, 32>& out)
{
    unsigned int len = 0;
    return HMAC(EVP_sha256(), master, static_cast<int>(kMasterKeySize),
                reinterpret_cast<const unsigned char*>(label.data()), label.size(), out.data(), &len) != nullptr &&
           len == 32;
}

// The synthetic IV: HMAC over a label and the padded password.
bool FieldIv(const std::array<uint8_t, 32>& macKey, const uint8_t padded[kFieldBody], uint8_t iv[kIvSize])
{
    uint8_t msg[kFieldLabel.size() + kFieldBody];
    std::memcpy(msg, kFieldLabel.data(), kFieldLabel.size());
    std::memcpy(msg + kFieldLabel.size(), padded, kFieldBody);
    uint8_t mac[32];
    if (!Hmac(macKey, msg, sizeof msg, mac))
        return false;
    // Only the first 8 of the 32 MAC bytes become the IV; the rest are wiped.
    std::memcpy(iv, mac, kIvSize);
    OPENSSL_cleanse(mac, sizeof mac);
    return true;
}

// AES-256-CTR over n bytes (encryption and decryption are the same).
bool CtrXor(const std::array<uint8_t, 32>& key, const uint8_t iv8[kIvSize], const uint8_t* in, uint8_t* out,
            size_t n)
{
    // The 8-byte IV fills the high half of the 16-byte counter block and the low half starts at
    // zero; 23 bytes use only counters 0 and 1.
    uint8_t iv[16] = {};
    std::memcpy(iv, iv8, kIvSize);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int len = 0;
    int fin = 0;
    // CTR is a stream mode, so Final adds nothing and len plus fin must equal n.
    const bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key.data(), iv) == 1 &&
                    EVP_EncryptUpdate(ctx, out, &len, in, static_cast<int>(n)) == 1 &&
                    EVP_EncryptFinal_ex(ctx, out + len, &fin) == 1 && static_cast<size_t>(len + fin) == n;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Lowercase, high nibble first: 0xA7 gives "a7".
std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// An odd length or any character for which HexDigitValue returns a negative value fails; `out` may
// then be partly filled and is used only on true.
bool FromHex(std::string_view s, std::vector<uint8_t>& out)
{
    if (s.size() % 2 != 0)
        return false;
    out.resize(s.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = HexDigitValue(s[2 * i]);
        const int lo = HexDigitValue(s[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

} // namespace

SecretBox::SecretBox(std::string keyPath) : keyPath_(std::move(keyPath)) {}

bool SecretBox::EnsureKey()
{
    // The mutex serialises loading so two threads do not both make key files. A failed load is not
    // cached, so the next call tries again.
    std::lock_guard lock(mutex_);
    if (!haveKey_)
        haveKey_ = LoadOrCreateKey();
    return haveKey_;
}

bool SecretBox::LoadOrCreateKey()
{
    // Up to three rounds of read, set a damaged file aside, create, then loop to read back
    // whatever file now holds the name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool damaged = false;
        if (ReadKeyFile(damaged))
            return true;
        if (damaged) {
            // A key file of the wrong size or kind opens nothing: put it aside
            // (never delete it) and make a new key.
            if (::rename(keyPath_.c_str(), (keyPath_ + ".bad").c_str()) != 0)
                return false;
        }
        if (CreateKeyFile())
            continue;  // read back what is now on disk (ours or a concurrent one's)
        return false;
    }
    return false;
}

bool SecretBox::ReadKeyFile(bool& damaged)
{
    damaged = false;
    // O_NOFOLLOW makes open fail with ELOOP on a symbolic link; rename then moves the link itself
    // aside.
    const int fd = ::open(keyPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Other errors, such as a missing file, leave damaged false and lead to creating a key.
        damaged = (errno == ELOOP);  // a symbolic link is never followed to a key
        return false;
    }
    struct stat st {};
    uint8_t master[kMasterKeySize];
    // Only a regular file of exactly 32 bytes counts as a key.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kMasterKeySize);
    if (!ok) {
        damaged = true;
    } else {
        // Group or other permission bits are cleared; a failing fchmod is ignored.
        if ((st.st_mode & 077) != 0)
            ::fchmod(fd, 0600);  // keep the key the user's own
        size_t got = 0;
        // EINTR is retried; an early end of file or a read error sets ok to false but leaves
        // damaged false.
        while (ok && got < kMasterKeySize) {
            const ssize_t n = ::read(fd, master + got, kMasterKeySize - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                got += static_cast<size_t>(n);
        }
        // These three labels must stay unchanged, or every stored password becomes Unreadable.
        ok = ok && DeriveKey(master, "Kestrovane field encryption", encKey_) &&
             DeriveKey(master, "Kestrovane field authentication", macKey_) &&
             DeriveKey(master, "Kestrovane text encryption", textKey_);
    }
    // The master is wiped on every path, including failures.
    OPENSSL_cleanse(master, sizeof master);
    ::close(fd);
    return ok;
}

bool SecretBox::CreateKeyFile()
{
    const std::string folder = FolderOf(keyPath_);
    if (!folder.empty() && !CreateDirs(folder))
        return false;
    uint8_t master[kMasterKeySize];
    if (RAND_bytes(master, sizeof master) != 1)
        return false;
    // mkstemp replaces the six X's and creates the temporary file exclusively next to the key.
    std::string temp = keyPath_ + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        OPENSSL_cleanse(master, sizeof master);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t put = 0;
    while (ok && put < sizeof master) {
        const ssize_t n = ::write(fd, master + put, sizeof master - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            put += static_cast<size_t>(n);
    }
    OPENSSL_cleanse(master, sizeof master);
    // The data is synced before link gives it the key's name.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    // link() never replaces an existing key: when another process made one
    // meanwhile, that one is kept and read.
    if (ok && ::link(temp.c_str(), keyPath_.c_str()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(temp.c_str());
    // The temporary name is always removed; true after EEXIST means another process's key now
    // holds the name, which the caller reads back.
    return ok;
}

// Example: {0, 0x5c, 0, ...} counts as protected even if ProtectField never wrote it;
// UnprotectField then returns Unreadable unless the IV check passes.
bool SecretBox::IsProtectedField(const uint8_t* field)
{
    if (field[0] != 0)
        return false;
    for (size_t i = 1; i < kFieldSize; ++i)
        if (field[i] != 0)
            return true;
    return false;
}

bool SecretBox::ProtectField(std::string_view plain, uint8_t* field)
{
    // An empty password returns true with all zeros, which UnprotectField reads as Empty.
    std::memset(field, 0, kFieldSize);
    if (plain.empty())
        return true;
    // A zero byte is refused because reading stops at the first zero: "ab\0c" would come back as
    // "ab".
    if (plain.size() > kMaxFieldPasswordLength || plain.find('\0') != std::string_view::npos || !EnsureKey())
        return false;
    uint8_t padded[kFieldBody] = {};
    std::memcpy(padded, plain.data(), plain.size());
    uint8_t iv[kIvSize];
    // The IV depends only on the padded password, so the same password always gives the same field
    // bytes.
    bool ok = FieldIv(macKey_, padded, iv) && CtrXor(encKey_, iv, padded, field + 1 + kIvSize, kFieldBody);
    if (ok)
        std::memcpy(field + 1, iv, kIvSize);
    else
        std::memset(field, 0, kFieldSize);
    OPENSSL_cleanse(padded, sizeof padded);
    return ok;
}

SecretBox::Form SecretBox::UnprotectField(const uint8_t* field, std::string& plain)
{
    plain.clear();
    if (!IsProtectedField(field)) {
        const void* zero = std::memchr(field, 0, kFieldSize);
        // Plain form: the text up to the first zero; with no zero, only 31 bytes are taken and the
        // last byte is left out.
        const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : kFieldSize - 1;
        plain.assign(reinterpret_cast<const char*>(field), n);
        return n == 0 ? Form::Empty : Form::Plain;
    }
    if (!EnsureKey())
        return Form::Unreadable;
    uint8_t padded[kFieldBody];
    uint8_t iv[kIvSize];
    Form form = Form::Unreadable;
    // Decrypt with the stored IV, recompute the IV from the result and compare in constant time; a
    // wrong key or altered bytes give a mismatch, Unreadable and an empty `plain`.
    if (CtrXor(encKey_, field + 1, field + 1 + kIvSize, padded, kFieldBody) && FieldIv(macKey_, padded, iv) &&
        CRYPTO_memcmp(iv, field + 1, kIvSize) == 0) {
        const void* zero = std::memchr(padded, 0, kFieldBody);
        // A 23-byte password has no padding zero, so the whole body is taken.
        const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - padded) : kFieldBody;
        plain.assign(reinterpret_cast<const char*>(padded), n);
        form = Form::Protected;
    }
    OPENSSL_cleanse(padded, sizeof padded);
    return form;
}

bool SecretBox::IsProtectedText(std::string_view stored)
{
    // A prefix match only; the rest is checked by UnprotectText.
    return stored.substr(0, kTextPrefix.size()) == kTextPrefix;
}

bool SecretBox::ProtectText(std::string_view plain, std::string& stored)
{
    stored.clear();
    if (plain.empty())
        return true;
    if (!EnsureKey())
        return false;
    // The layout is nonce, ciphertext, tag, where GCM ciphertext is as long as the plaintext: a
    // 5-byte password gives 33 bytes, or 66 hex digits after the prefix.
    std::vector<uint8_t> out(kNonceSize + plain.size() + kTagSize);
    if (RAND_bytes(out.data(), kNonceSize) != 1)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int len = 0;
    int fin = 0;
    // The nonce length is set before key and nonce; the prefix goes in as associated data (null
    // output), so the tag also covers it.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, textKey_.data(), out.data()) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kTextPrefix.data()),
                                static_cast<int>(kTextPrefix.size())) == 1 &&
              EVP_EncryptUpdate(ctx, out.data() + kNonceSize, &len,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, out.data() + kNonceSize + len, &fin) == 1 &&
              static_cast<size_t>(len + fin) == plain.size() &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + plain.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        stored = std::string(kTextPrefix) + ToHex(out);
    OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

SecretBox::Form SecretBox::UnprotectText(std::string_view stored, std::string& plain)
{
    plain.clear();
    if (!IsProtectedText(stored)) {
        plain.assign(stored);
        return stored.empty() ? Form::Empty : Form::Plain;
    }
    std::vector<uint8_t> raw;
    // At least 28 bytes (56 hex digits) are needed; EnsureKey comes last, so malformed text never
    // causes a key file to be made.
    if (!FromHex(stored.substr(kTextPrefix.size()), raw) || raw.size() < kNonceSize + kTagSize || !EnsureKey())
        return Form::Unreadable;
    const size_t n = raw.size() - kNonceSize - kTagSize;
    // One extra byte keeps the buffer non-empty even when the ciphertext is empty.
    std::vector<uint8_t> out(n + 1);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return Form::Unreadable;
    int len = 0;
    int fin = 0;
    // The tag is set before Final, which fails on a mismatch, so `plain` stays empty and the
    // result is Unreadable.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, textKey_.data(), raw.data()) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kTextPrefix.data()),
                          static_cast<int>(kTextPrefix.size())) == 1 &&
        EVP_DecryptUpdate(ctx, out.data(), &len, raw.data() + kNonceSize, static_cast<int>(n)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, raw.data() + kNonceSize + n) == 1 &&
        EVP_DecryptFinal_ex(ctx, out.data() + len, &fin) == 1 && static_cast<size_t>(len + fin) == n;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        plain.assign(reinterpret_cast<const char*>(out.data()), n);
    OPENSSL_cleanse(out.data(), out.size());
    return ok ? Form::Protected : Form::Unreadable;
}

std::string DefaultSecretKeyPath()
{
    return UserDataFolder() + "Kestrovane.key";
}

SecretBox& theSecretBox()
{
    // Built on the first call; the key file is not touched until the first EnsureKey.
    static SecretBox box(DefaultSecretKeyPath());
    return box;
}

} // namespace kv
