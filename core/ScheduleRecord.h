#pragma once
// The download schedule of a project (24 bytes), the whole content of
// "kestsche.dat" in the project data folder. Only the schedule dialog uses it;
// nothing starts a run from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ProjectFileNames.h"
#include "platform/fields/FixedText.h"

enum ScheduleInterval : int32_t {
    SCHEDULE_MANUALLY = 0,
    SCHEDULE_DAILY = 1,
    SCHEDULE_WEEKLY = 2,
    SCHEDULE_MONTHLY = 3,
    SCHEDULE_EVERY = 4,
};

struct ScheduleRecord {
    static constexpr size_t kSize = 24;
    static constexpr const char* kFileName = kv::kScheduleName;

    kv::FixedText<8> startTime;  // "HH:mm"
    int32_t interval = SCHEDULE_MANUALLY;
    int32_t weekday = 0;         // 0 Sunday to 6 Saturday
    int32_t day = 1;             // day of the month
    int32_t onlyOnce = 0;

    // Reads the schedule of the project data folder `dataFolder`. 0 when the
    // file cannot be opened: the record keeps its values. A short file fills
    // only what it holds; bytes past the record are ignored.
    int Load(const std::string& dataFolder);
    // Replaces the schedule file; 0 when it cannot be written.
    int Save(const std::string& dataFolder) const;

    void Write(uint8_t* rec) const;  // kSize bytes
    void Read(const uint8_t* rec);
};
