#pragma once
// Task options as project files of versions 0 to 3 store them (2128 bytes):
// the layout of TaskOptions up to byte 2125, two padding bytes, no page script.
#include <cstddef>
#include <cstdint>

#include "core/TaskOptions.h"
#include "platform/fields/FixedText.h"

struct TaskOptionsV0 {
    static constexpr size_t kSize = 2128;

    int32_t profileId = 0;
    uint8_t reserved = 0;
    uint8_t passwordRequired = 0;
    kv::FixedText<32> account;
    kv::FixedText<32> password;
    kv::FixedText<512> pageInclude;
    kv::FixedText<512> pageExclude;
    kv::FixedText<512> pictureInclude;
    kv::FixedText<511> pictureExclude;
    uint8_t searchSequence = 0;
    uint8_t pageScope = SCOPE_ANYWHERE;
    uint8_t pictureScope = SCOPE_ANYWHERE;
    int32_t depth = -1;
    uint8_t loginMode = LOGIN_NONE;
    uint8_t scriptSupport = 1;

    bool Write(uint8_t* rec) const;
    bool Write(uint8_t* rec, kv::SecretBox& box) const;
    void Read(const uint8_t* rec, bool* plainPassword = nullptr);
    void Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword = nullptr);
};
