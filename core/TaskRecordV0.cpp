/*
 * Serializes the form-V0 task record: the shared head, the older options block at kOptions, and
 * one check-state byte right after that block. Write zeroes the whole record first and returns the
 * options block's result.
 */
#include "core/TaskRecordV0.h"

#include <cstring>

#include "core/TaskRecordLayout.h"
#include "platform/secret/SecretBox.h"

using namespace taskrecord_layout;

// The sizes add up as 1368 + 2128 + 1 check-state byte + 3 padding bytes = 3500.
static_assert(kOptions + TaskOptionsV0::kSize + 1 + 3 == TaskRecordV0::kSize);

bool TaskRecordV0::Write(uint8_t* rec) const
{
    return Write(rec, kv::theSecretBox());
}

bool TaskRecordV0::Write(uint8_t* rec, kv::SecretBox& box) const
{
    std::memset(rec, 0, kSize);
    WriteHead(*this, rec);
    const bool ok = options.Write(rec + kOptions, box);
    kv::PutU8(rec + kOptions + TaskOptionsV0::kSize, kCheckState, checkState);
    return ok;
}

void TaskRecordV0::Read(const uint8_t* rec, bool* plainPassword)
{
    Read(rec, kv::theSecretBox(), plainPassword);
}

void TaskRecordV0::Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    ReadHead(*this, rec);
    options.Read(rec + kOptions, box, plainPassword);
    checkState = kv::GetU8(rec + kOptions + TaskOptionsV0::kSize, kCheckState);
}
