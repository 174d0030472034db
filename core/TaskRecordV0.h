#pragma once
// A task as project files of versions 0 and 1 store it (3500 bytes): the head,
// the older options block and the tree check state; no manual-login texts.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/TaskOptionsV0.h"
#include "platform/fields/FixedText.h"

struct TaskRecordV0 {
    static constexpr size_t kSize = 3500;

    int32_t id = 0;
    kv::FixedText<64> name;
    kv::FixedText<1024> startUrl;
    std::array<int32_t, 5> reserved{};
    kv::FixedText<256> folderName;
    TaskOptionsV0 options;
    uint8_t checkState = 0;

    bool Write(uint8_t* rec) const;
    bool Write(uint8_t* rec, kv::SecretBox& box) const;
    void Read(const uint8_t* rec, bool* plainPassword = nullptr);
    void Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword = nullptr);
};
