/*
 * Serializes the form-V2 task record: the current tail of check state and login texts placed after
 * the older options block. Its tail therefore starts at kOptions + TaskOptionsV0::kSize, which is
 * 3496.
 */
#include "core/TaskRecordV2.h"

#include <cstring>

#include "core/TaskRecordLayout.h"
#include "platform/secret/SecretBox.h"

using namespace taskrecord_layout;

// The sizes add up as 1368 + 2128 + 2561 + 3 padding bytes = 6060.
static_assert(kOptions + TaskOptionsV0::kSize + kLoginEnd + 3 == TaskRecordV2::kSize);

bool TaskRecordV2::Write(uint8_t* rec) const
{
    return Write(rec, kv::theSecretBox());
}

bool TaskRecordV2::Write(uint8_t* rec, kv::SecretBox& box) const
{
    std::memset(rec, 0, kSize);
    WriteHead(*this, rec);
    // The result is kept while the tail is still written, so a failed protection leaves a complete
    // record.
    const bool ok = options.Write(rec + kOptions, box);
    uint8_t* tail = rec + kOptions + TaskOptionsV0::kSize;
    kv::PutU8(tail, kCheckState, checkState);
    WriteLogin(*this, tail);
    return ok;
}

void TaskRecordV2::Read(const uint8_t* rec, bool* plainPassword)
{
    Read(rec, kv::theSecretBox(), plainPassword);
}

void TaskRecordV2::Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    ReadHead(*this, rec);
    options.Read(rec + kOptions, box, plainPassword);
    const uint8_t* tail = rec + kOptions + TaskOptionsV0::kSize;
    checkState = kv::GetU8(tail, kCheckState);
    ReadLogin(*this, tail);
}
