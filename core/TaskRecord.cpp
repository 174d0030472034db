/*
 * Copies, upgrades, compares and serializes the current task record. The head goes through the
 * shared layout templates and the options block through TaskOptions. The tail is the check-state
 * byte followed by the three login texts, and its offsets count from the end of the options block.
 * UpgradeV0 clears the login texts, which form V0 lacks, while UpgradeV2 carries them over.
 */
#include "core/TaskRecord.h"

#include <cstring>
#include <string>

#include "core/TaskRecordLayout.h"
#include "core/TaskRecordV0.h"
#include "core/TaskRecordV2.h"
#include "platform/secret/SecretBox.h"

using namespace taskrecord_layout;

// The record is 1368 head bytes, the options block, the tail up to kLoginEnd (2561) and three
// padding bytes, so TaskOptions::kSize must come to 10156 - 1368 - 2561 - 3 = 6224.
static_assert(kOptions + TaskOptions::kSize + kLoginEnd + 3 == TaskRecord::kSize);

TaskRecord& TaskRecord::CopyFrom(const TaskRecord& other)
{
    CopyHead(*this, other);
    options.CopyFrom(other.options);
    checkState = other.checkState;
    loginUrl = other.loginUrl;
    rememberedLoginUrl = other.rememberedLoginUrl;
    rememberedLoginData = other.rememberedLoginData;
    return *this;
}

TaskRecord& TaskRecord::UpgradeV2(const TaskRecordV2& old)
{
    CopyHead(*this, old);
    // The older options block is 2128 bytes against 6224, so it is converted through Upgrade
    // rather than copied.
    options.Upgrade(old.options);
    checkState = old.checkState;
    loginUrl = old.loginUrl;
    rememberedLoginUrl = old.rememberedLoginUrl;
    rememberedLoginData = old.rememberedLoginData;
    return *this;
}

TaskRecord& TaskRecord::UpgradeV0(const TaskRecordV0& old)
{
    CopyHead(*this, old);
    options.Upgrade(old.options);
    checkState = old.checkState;
    // Form V0 stores no login texts, so clearing them keeps a reused record from still holding
    // those of an earlier task.
    loginUrl.Clear();
    rememberedLoginUrl.Clear();
    rememberedLoginData.Clear();
    return *this;
}

bool TaskRecord::Equals(const TaskRecord& other) const
{
    // Every field is compared, reserved included; the options are compared through
    // TaskOptions::Equals.
    return checkState == other.checkState && reserved == other.reserved && id == other.id &&
           folderName == other.folderName && name == other.name && startUrl == other.startUrl &&
           loginUrl == other.loginUrl && rememberedLoginUrl == other.rememberedLoginUrl &&
           rememberedLoginData == other.rememberedLoginData && options.Equals(other.options);
}

void TaskRecord::MakeFolderName()
{
    MakeFolderName(name.view(), folderName);
}

void TaskRecord::MakeFolderName(std::string_view name, kv::FixedText<256>& folder)
{
    // "." and ".." would name the picture folder itself or its parent.
    if (name == "." || name == "..") {
        folder.Set("_");
        return;
    }
    // Replacement is byte by byte, so any byte of 0x80 or above is kept and only ASCII bytes
    // change; for example "a:b" becomes "a_b", and a tab becomes "_".
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (std::strchr("\"/:<>\\|", c) != nullptr || u < 0x20 || u == 0x7F)
            c = '_';
    }
    folder.Set(out);
}

bool TaskRecord::Write(uint8_t* rec) const
{
    return Write(rec, kv::theSecretBox());
}

bool TaskRecord::Write(uint8_t* rec, kv::SecretBox& box) const
{
    // Zeroing first leaves the three trailing padding bytes zero.
    std::memset(rec, 0, kSize);
    WriteHead(*this, rec);
    // The options' result is held until the tail is written, so a failed password protection still
    // yields a complete record.
    const bool ok = options.Write(rec + kOptions, box);
    // The tail starts at 1368 + TaskOptions::kSize, and kCheckState and the login offsets are
    // relative to it.
    uint8_t* tail = rec + kOptions + TaskOptions::kSize;
    kv::PutU8(tail, kCheckState, checkState);
    WriteLogin(*this, tail);
    return ok;
}

void TaskRecord::Read(const uint8_t* rec, bool* plainPassword)
{
    Read(rec, kv::theSecretBox(), plainPassword);
}

void TaskRecord::Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    ReadHead(*this, rec);
    options.Read(rec + kOptions, box, plainPassword);
    const uint8_t* tail = rec + kOptions + TaskOptions::kSize;
    checkState = kv::GetU8(tail, kCheckState);
    ReadLogin(*this, tail);
}
