#pragma once
// A freshly downloaded picture, handed whole from a download worker to the
// Pictures view, which stores it with CPictureDatabase::AddPicture. Its
// fixed-size texts decide what can be stored (the referrer keeps at most 511
// bytes, for example).
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/fields/FixedText.h"

struct NewPicture {
    NewPicture() = default;  // numbers 0, texts empty, rating "0", state 0

    int32_t taskId = 0;
    int32_t pictureId = 0;        // set by CPictureDatabase::AddPicture
    kv::FixedText<64> notes;
    kv::FixedText<256> localName;
    kv::FixedText<1024> localFolder;
    kv::FixedText<256> sourceName;
    int32_t fileTime = 0;
    int32_t downloadTime = 0;     // set by CPictureDatabase::AddPicture
    kv::FixedText<512> referrer;
    std::array<char, 20> uniqueString{};  // not terminated
    uint8_t frames = 0;
    int32_t thumbOffset = 0;      // set by CPictureDatabase::AddPicture
    int32_t width = 0;
    int32_t height = 0;
    int32_t resolution = 0;
    uint8_t colorDepth = 0;
    int32_t fileSize = 0;
    uint8_t mediaType = 0;
    char rating = '0';
    uint8_t state = 0;

    // Keeps the first 20 bytes of `text`, zero-padding a shorter one.
    void SetUniqueString(std::string_view text);
};
