/*
 * Implements copying, upgrading, comparing and the stored form of task options. The shared layout
 * helpers handle bytes 0-2125, which are common to this form and the older one, and this file adds
 * only the page script at offset 2126. The overloads without a box use the process's secret box.
 */
#include "core/TaskOptions.h"

#include <cstring>

#include "core/TaskOptionsLayout.h"
#include "core/TaskOptionsV0.h"

using namespace taskoptions_layout;

// 2126 + 4096 script bytes + 2 padding bytes = 6224, the full record size.
static_assert(kScript + 4096 + 2 == TaskOptions::kSize);

TaskOptions& TaskOptions::CopyFrom(const TaskOptions& other)
{
    CopyCommon(*this, other);
    script = other.script;
    return *this;
}

TaskOptions& TaskOptions::Upgrade(const TaskOptionsV0& old)
{
    CopyCommon(*this, old);
    // Older options have no script, so any earlier script is cleared rather than kept.
    script.Clear();
    return *this;
}

bool TaskOptions::Equals(const TaskOptions& other) const
{
    return reserved == other.reserved && passwordRequired == other.passwordRequired &&
           searchSequence == other.searchSequence && pageScope == other.pageScope &&
           pictureScope == other.pictureScope && depth == other.depth && loginMode == other.loginMode &&
           scriptSupport == other.scriptSupport && profileId == other.profileId &&
           pageExclude == other.pageExclude && pageInclude == other.pageInclude &&
           pictureExclude == other.pictureExclude && pictureInclude == other.pictureInclude &&
           account == other.account && password == other.password && script == other.script;
}

bool TaskOptions::Write(uint8_t* rec) const
{
    return Write(rec, kv::theSecretBox());
}

bool TaskOptions::Write(uint8_t* rec, kv::SecretBox& box) const
{
    // The record is zeroed first, so the padding and the unused bytes of each text are zero.
    std::memset(rec, 0, kSize);
    // The script is written even when the password cannot be protected; the result reports only on
    // the password.
    const bool ok = WriteCommon(*this, rec, box);
    script.WriteTo(rec, kScript);
    return ok;
}

void TaskOptions::Read(const uint8_t* rec, bool* plainPassword)
{
    Read(rec, kv::theSecretBox(), plainPassword);
}

void TaskOptions::Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword)
{
    ReadCommon(*this, rec, box, plainPassword);
    script.ReadFrom(rec, kScript);
}
