#pragma once
// One picture-filter profile (124 bytes stored): the file types a task takes
// and the limits of file size, colour depth, dimensions and resolution.
// Sizes are in bytes (the profile editor shows kilobytes, value >> 10);
// 0 means no limit where the filter says so.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/fields/FixedText.h"

struct ProfileRecord {
    static constexpr size_t kSize = 124;

    kv::FixedText<64> name;
    int32_t id = 0;
    int32_t minSize = 0;
    int32_t maxSize = 0;
    uint8_t minDepth = 0;
    uint8_t maxDepth = 0;
    int32_t minWidth = 0;
    int32_t maxWidth = 0;
    int32_t minHeight = 0;
    int32_t maxHeight = 0;
    uint8_t getJpg = 1;
    uint8_t spare = 0;            // not copied by CopyFrom
    int16_t minResolution = 0;    // dots per inch
    int16_t maxResolution = 0;
    uint8_t getGif = 1;
    uint8_t onlyAnimatedGif = 0;
    uint8_t getBmp = 1;
    uint8_t getTif = 1;
    uint8_t getPcx = 1;
    uint8_t getPng = 1;
    uint8_t getMpg = 0;
    uint8_t getRm = 0;
    uint8_t getAvi = 0;
    uint8_t getWmf = 1;
    uint8_t getAsf = 0;
    uint8_t reserved1 = 0;                 // not copied by CopyFrom
    std::array<int32_t, 2> reserved2{};   // copied, not compared
    int16_t reserved3 = 0;                 // copied, not compared

    // Copies everything but the spare byte and the first reserved byte.
    ProfileRecord& CopyFrom(const ProfileRecord& other);
    // Id, limits, the twelve type flags and the name; not the reserved fields.
    bool Equals(const ProfileRecord& other) const;

    void Write(uint8_t* rec) const;  // kSize bytes
    void Read(const uint8_t* rec);
};
