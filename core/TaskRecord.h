#pragma once
// One task of a project (10156 bytes stored): id, name, start URL, folder
// name, its options, the tree check state and what a manual login left behind.
// Task id 0 is the project's default record: first in the list, never sorted,
// never run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/TaskOptions.h"
#include "platform/fields/FixedText.h"

struct TaskRecordV0;
struct TaskRecordV2;

struct TaskRecord {
    static constexpr size_t kSize = 10156;

    int32_t id = 0;
    kv::FixedText<64> name;
    kv::FixedText<1024> startUrl;
    std::array<int32_t, 5> reserved{};  // copied and compared, used nowhere else
    kv::FixedText<256> folderName;
    TaskOptions options;
    uint8_t checkState = 0;  // the Tasks tree's box; 1 = the task is not run
    kv::FixedText<512> loginUrl;              // the page the manual login opens
    kv::FixedText<1024> rememberedLoginUrl;   // kept by login mode 2
    kv::FixedText<1024> rememberedLoginData;  // kept by login mode 2

    TaskRecord& CopyFrom(const TaskRecord& other);
    TaskRecord& UpgradeV2(const TaskRecordV2& old);
    TaskRecord& UpgradeV0(const TaskRecordV0& old);
    bool Equals(const TaskRecord& other) const;

    // Sets the folder name from the task's name: each of " / : < > \ | becomes
    // "_", as does any control character; a name "." or ".." becomes "_".
    void MakeFolderName();
    static void MakeFolderName(std::string_view name, kv::FixedText<256>& folder);

    // Writes kSize bytes at `rec`; false when the site password could not be
    // protected (see TaskOptions::Write).
    bool Write(uint8_t* rec) const;
    bool Write(uint8_t* rec, kv::SecretBox& box) const;
    void Read(const uint8_t* rec, bool* plainPassword = nullptr);
    void Read(const uint8_t* rec, kv::SecretBox& box, bool* plainPassword = nullptr);
};
