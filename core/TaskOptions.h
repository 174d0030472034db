#pragma once
// The download options of one task (6224 bytes stored): profile, site login,
// pattern lists, scopes, depth, login mode, script support and the page script.
//
// Stored field by field at fixed offsets (little-endian, zero-terminated texts,
// zero padding). The site password is kept plain in memory and protected only
// when the record is written (platform/secret/SecretBox.h).
#include <cstddef>
#include <cstdint>

#include "platform/fields/FixedText.h"
#include "platform/secret/SecretBox.h"
struct TaskOptionsV0;

// How far links may lead from the start URL.
enum LinkScope : uint8_t {
    SCOPE_DIRECTORY = 0,         // the start URL's directory only
    SCOPE_SITE = 1,              // the same host
    SCOPE_DOMAIN = 2,            // the same domain
    SCOPE_ANYWHERE = 3,
    SCOPE_DIRECTORY_DEEPER = 4,  // the directory and its subdirectories
};

enum LoginMode : uint8_t {
    LOGIN_NONE = 0,
    LOGIN_MANUAL = 1,           // open the manual-login URL
    LOGIN_MANUAL_REMEMBER = 2,  // and remember what the login left behind
};

struct TaskOptions {
    static constexpr size_t kSize = 6224;
    // The longest site password an edit may accept: its protected form must
    // fit the 32-byte field. Only an older file can hold a longer one.
    static constexpr size_t kMaxPasswordLength = kv::SecretBox::kMaxFieldPasswordLength;

    int32_t profileId = 0;
    uint8_t reserved = 0;          // copied and compared, used nowhere else
    uint8_t passwordRequired = 0;  // the site asks for account and password
    kv::FixedText<32> account;
    kv::FixedText<32> password;    // plain in memory; see kMaxPasswordLength
    kv::FixedText<512> pageInclude;
    kv::FixedText<512> pageExclude;
    kv::FixedText<512> pictureInclude;
    kv::FixedText<511> pictureExclude;  // 511 bytes, not 512
    uint8_t searchSequence = 0;
    uint8_t pageScope = SCOPE_ANYWHERE;
    uint8_t pictureScope = SCOPE_ANYWHERE;
    int32_t depth = -1;            // 0 this page only, n levels, -1 all levels
    uint8_t loginMode = LOGIN_NONE;
    uint8_t scriptSupport = 1;     // let the hidden browser run page scripts
    kv::FixedText<4096> script;    // the task's page script

    TaskOptions& CopyFrom(const TaskOptions& other);
    // The current form of options of an older project file; no page script.
    TaskOptions& Upgrade(const TaskOptionsV0& old);
    bool Equals(const TaskOptions& other) const;

    // Writes kSize bytes at `rec`. False when the password could not be
    // protected (no key available); its field is then left empty.
    bool Write(uint8_t* rec) const;
    bool Write(uint8_t* rec, kv::SecretBox& box) const;
    // Reads kSize bytes at `rec`. `plainPassword` is set when the password was
    // stored as plain text by an older program, so the owner should save again.
    void Read(const uint8_t* rec, bool* plainPassword = nullptr);
    void Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword = nullptr);
};
