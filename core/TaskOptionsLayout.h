#pragma once
// The stored layout shared by TaskOptions and TaskOptionsV0: bytes 0-2125 are
// the same in both forms. Internal to the task records.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/fields/FixedText.h"
#include "platform/fields/LeFields.h"
#include "platform/secret/SecretBox.h"

namespace taskoptions_layout {

constexpr size_t kProfileId = 0;
constexpr size_t kReserved = 4;
constexpr size_t kPasswordRequired = 5;
constexpr size_t kAccount = 6;
constexpr size_t kPassword = 38;
constexpr size_t kPageInclude = 70;
constexpr size_t kPageExclude = 582;
constexpr size_t kPictureInclude = 1094;
constexpr size_t kPictureExclude = 1606;
constexpr size_t kSearchSequence = 2117;
constexpr size_t kPageScope = 2118;
constexpr size_t kPictureScope = 2119;
constexpr size_t kDepth = 2120;
constexpr size_t kLoginMode = 2124;
constexpr size_t kScriptSupport = 2125;
constexpr size_t kScript = 2126;
constexpr size_t kCommonEnd = 2126;

// The password field: protected when it can be. A plain password longer than
// the protected form allows can only come from an older file; it is written
// back as that file held it rather than lost.
inline bool WritePassword(const kv::FixedText<32>& password, uint8_t* rec, kv::SecretBox& box)
{
    uint8_t* field = rec + kPassword;
    if (password.size() > kv::SecretBox::kMaxFieldPasswordLength) {
        password.WriteTo(rec, kPassword);
        return true;
    }
    return box.ProtectField(password.view(), field);
}

inline void ReadPassword(kv::FixedText<32>& password, const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    std::string plain;
    const kv::SecretBox::Form form = box.UnprotectField(rec + kPassword, plain);
    password.Set(plain);
    if (plainPassword)
        *plainPassword = (form == kv::SecretBox::Form::Plain);
}

// Writes bytes 0-2125 (the caller has cleared the record).
template <class Options>
bool WriteCommon(const Options& o, uint8_t* rec, kv::SecretBox& box)
{
    kv::PutI32(rec, kProfileId, o.profileId);
    kv::PutU8(rec, kReserved, o.reserved);
    kv::PutU8(rec, kPasswordRequired, o.passwordRequired);
    o.account.WriteTo(rec, kAccount);
    const bool ok = WritePassword(o.password, rec, box);
    o.pageInclude.WriteTo(rec, kPageInclude);
    o.pageExclude.WriteTo(rec, kPageExclude);
    o.pictureInclude.WriteTo(rec, kPictureInclude);
    o.pictureExclude.WriteTo(rec, kPictureExclude);
    kv::PutU8(rec, kSearchSequence, o.searchSequence);
    kv::PutU8(rec, kPageScope, o.pageScope);
    kv::PutU8(rec, kPictureScope, o.pictureScope);
    kv::PutI32(rec, kDepth, o.depth);
    kv::PutU8(rec, kLoginMode, o.loginMode);
    kv::PutU8(rec, kScriptSupport, o.scriptSupport);
    return ok;
}

template <class Options>
void ReadCommon(Options& o, const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    o.profileId = kv::GetI32(rec, kProfileId);
    o.reserved = kv::GetU8(rec, kReserved);
    o.passwordRequired = kv::GetU8(rec, kPasswordRequired);
    o.account.ReadFrom(rec, kAccount);
    ReadPassword(o.password, rec, box, plainPassword);
    o.pageInclude.ReadFrom(rec, kPageInclude);
    o.pageExclude.ReadFrom(rec, kPageExclude);
    o.pictureInclude.ReadFrom(rec, kPictureInclude);
    o.pictureExclude.ReadFrom(rec, kPictureExclude);
    o.searchSequence = kv::GetU8(rec, kSearchSequence);
    o.pageScope = kv::GetU8(rec, kPageScope);
    o.pictureScope = kv::GetU8(rec, kPictureScope);
    o.depth = kv::GetI32(rec, kDepth);
    o.loginMode = kv::GetU8(rec, kLoginMode);
    o.scriptSupport = kv::GetU8(rec, kScriptSupport);
}

// Every field the two forms share, texts cleared over their whole size first.
template <class To, class From>
void CopyCommon(To& to, const From& from)
{
    to.profileId = from.profileId;
    to.reserved = from.reserved;
    to.passwordRequired = from.passwordRequired;
    to.account = from.account;
    to.password = from.password;
    to.pageInclude = from.pageInclude;
    to.pageExclude = from.pageExclude;
    to.pictureInclude = from.pictureInclude;
    to.pictureExclude = from.pictureExclude;
    to.searchSequence = from.searchSequence;
    to.pageScope = from.pageScope;
    to.pictureScope = from.pictureScope;
    to.depth = from.depth;
    to.loginMode = from.loginMode;
    to.scriptSupport = from.scriptSupport;
}

} // namespace taskoptions_layout
