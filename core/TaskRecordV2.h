#pragma once
// A task as project files of versions 2 and 3 store it (6060 bytes): the
// current layout with the older options block (TaskOptionsV0).
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/TaskOptionsV0.h"
#include "platform/fields/FixedText.h"

struct TaskRecordV2 {
    static constexpr size_t kSize = 6060;

    int32_t id = 0;
    kv::FixedText<64> name;
    kv::FixedText<1024> startUrl;
    std::array<int32_t, 5> reserved{};
    kv::FixedText<256> folderName;
    TaskOptionsV0 options;
    uint8_t checkState = 0;
    kv::FixedText<512> loginUrl;
    kv::FixedText<1024> rememberedLoginUrl;
    kv::FixedText<1024> rememberedLoginData;

    bool Write(uint8_t* rec) const;
    bool Write(uint8_t* rec, kv::SecretBox& box) const;
    void Read(const uint8_t* rec, bool* plainPassword = nullptr);
    void Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword = nullptr);
};
