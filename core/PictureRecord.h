#pragma once
// One stored picture as the picture lists hold it: one record of KestInfo.dat.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fields/FixedText.h"

enum PictureState : uint8_t {
    PICSTATE_NORMAL = 0,
    PICSTATE_CHECKED = 1,
    PICSTATE_DELETED = 2,  // kept in the file and the lists until a maintenance pass drops it
};

struct PictureRecord {
    static constexpr size_t kUniqueLength = 20;        // characters of the unique string kept
    static constexpr int32_t kNoOffset = 10;           // an offset of 10 or less means none
    static constexpr char kRatingDownloaded = ' ';     // a picture a download added
    static constexpr char kRatingNone = '0';           // "0" no rating, "1" to "5" the user's

    int32_t recordOffset = 0;  // offset of the record's first line in KestInfo.dat
    int32_t thumbOffset = 0;   // offset of the thumbnail's length field in Thumbnail.dat
    int32_t pictureId = 0;
    int32_t taskId = 0;
    std::string localName;     // the name the picture was saved under
    std::string localFolder;   // its folder, ending in "/"; path = folder + name
    kv::FixedText<56> sourceName;  // the file's name on the site
    kv::FixedText<41> notes;
    std::array<char, kUniqueLength> uniqueString{};  // not terminated; zero-padded when shorter
    std::string referrer;      // the page the picture was found on
    int32_t fileTime = 0;      // seconds since 1970-01-01 UTC
    int32_t downloadTime = 0;
    int32_t fileSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t resolution = 0;    // dots per inch
    uint8_t colorDepth = 0;    // bits per pixel
    uint8_t frames = 0;
    uint8_t state = PICSTATE_NORMAL;
    char rating = kRatingNone;
    uint8_t mediaType = 0;

    bool IsDeleted() const { return state == PICSTATE_DELETED; }
    bool HasThumbnail() const { return thumbOffset > kNoOffset; }

    // The unique string up to its first zero byte (at most 20 characters).
    std::string_view UniqueString() const;
    // Keeps the first 20 bytes of `text`, zero-padding a shorter one.
    void SetUniqueString(std::string_view text);
    std::string Path() const { return localFolder + localName; }
};

// Every field a picture list stores is the same in both, but the record's
// place in the file; a rating byte 0 counts as "0", as the whole-list writer
// gives it.
bool SameStoredFields(const PictureRecord& a, const PictureRecord& b);
