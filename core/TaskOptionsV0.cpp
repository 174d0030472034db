/*
 * Serializes the older options block through the shared common-field helpers. Each Write zeroes
 * kSize bytes before filling them. The overloads without a box use kv::theSecretBox().
 */
#include "core/TaskOptionsV0.h"

#include <cstring>

#include "core/TaskOptionsLayout.h"

using namespace taskoptions_layout;

// The common fields end two bytes short of kSize, so those two padding bytes keep the zeros from
// the memset in Write.
static_assert(kCommonEnd + 2 == TaskOptionsV0::kSize);

bool TaskOptionsV0::Write(uint8_t* rec) const
{
    return Write(rec, kv::theSecretBox());
}

bool TaskOptionsV0::Write(uint8_t* rec, kv::SecretBox& box) const
{
    std::memset(rec, 0, kSize);
    return WriteCommon(*this, rec, box);
}

void TaskOptionsV0::Read(const uint8_t* rec, bool* plainPassword)
{
    Read(rec, kv::theSecretBox(), plainPassword);
}

void TaskOptionsV0::Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    ReadCommon(*this, rec, box, plainPassword);
}
