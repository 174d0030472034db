/*
 * Loads and saves the 24-byte schedule record. The record holds little-endian fields at fixed
 * offsets: the start-time text at 0, then four 32-bit integers at 8, 12, 16 and 20. Write clears
 * the buffer and packs the fields, and Read unpacks them. Load and Save wrap these two with the
 * file.
 */
#include "core/ScheduleRecord.h"

#include <cstring>

#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"

namespace {
constexpr size_t kStartTime = 0;
constexpr size_t kInterval = 8;
constexpr size_t kWeekday = 12;
constexpr size_t kDay = 16;
constexpr size_t kOnlyOnce = 20;
} // namespace

int ScheduleRecord::Load(const std::string& dataFolder)
{
    kv::CoreFile file;
    if (!file.Open(kv::JoinPath(dataFolder, kFileName), kv::CoreFile::Mode::Read))
        return 0;
    // The file's bytes go over the record's own, so a short file changes only
    // the bytes it holds.
    uint8_t rec[kSize];
    // The buffer is first filled with the current values so that a short read leaves them as they
    // are. A 12-byte file, for example, changes only the start time and the interval.
    Write(rec);
    size_t got = 0;
    while (got < kSize) {
        const int64_t n = file.Read(rec + got, kSize - got);
        // Reading stops at end of file or on an error. Whatever was read is still applied, and the
        // call still returns 1.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    Read(rec);
    return 1;
}

int ScheduleRecord::Save(const std::string& dataFolder) const
{
    uint8_t rec[kSize];
    Write(rec);
    // The whole record is written in one call that replaces the file.
    return kv::WriteFileAtomic(kv::JoinPath(dataFolder, kFileName),
                               std::string_view(reinterpret_cast<const char*>(rec), kSize))
               ? 1
               : 0;
}

void ScheduleRecord::Write(uint8_t* rec) const
{
    std::memset(rec, 0, kSize);
    startTime.WriteTo(rec, kStartTime);
    kv::PutI32(rec, kInterval, interval);
    kv::PutI32(rec, kWeekday, weekday);
    kv::PutI32(rec, kDay, day);
    kv::PutI32(rec, kOnlyOnce, onlyOnce);
}

void ScheduleRecord::Read(const uint8_t* rec)
{
    startTime.ReadFrom(rec, kStartTime);
    interval = kv::GetI32(rec, kInterval);
    weekday = kv::GetI32(rec, kWeekday);
    day = kv::GetI32(rec, kDay);
    onlyOnce = kv::GetI32(rec, kOnlyOnce);
}
