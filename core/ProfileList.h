#pragma once
// The picture-filter profiles shared by all projects, kept in the profiles
// file "Kestrovane.prf" in the user's data folder: the last profile id
// (int32) followed by 124-byte profile records to the end of the file; no
// magic, no count. User-interface thread only; no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ProfileRecord.h"

class CProfileList {
public:
    static constexpr const char* kFileName = "Kestrovane.prf";
    // A profiles file beyond this size is not read (and so never overwritten).
    static constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

    CProfileList();
    // A list on another file than the user's profiles file (tests, tools).
    explicit CProfileList(std::string path);

    // Empties the list and reads the file. 1 when at least one profile was
    // read; 0 for a missing, empty or unreadable file (the list is then empty)
    // or a list failure (PRJERR_LIST). A partial record at the end is dropped.
    int Load();
    // Writes the file when anything changed; 1 on success (or nothing to do),
    // 0 when it cannot be written. The file is replaced whole or not at all.
    // A file that exists but could not be read is never overwritten.
    int Save();

    // Unless its id is 0, the record gets the next profile id (last id and
    // count rise by 1). Appends a copy; the id, or -1 (PRJERR_LIST).
    int32_t AddProfile(const ProfileRecord& record);
    // 0 when no profile has `id`; 1 when found, storing the record only when
    // it differs from the stored one.
    int UpdateProfile(int32_t id, const ProfileRecord& record);
    ProfileRecord* FindProfile(int32_t id);
    const ProfileRecord* FindProfile(int32_t id) const;
    // The new count, or -1 when no profile has `id`.
    int32_t DeleteProfile(int32_t id);

    const std::string& Path() const { return m_path; }
    const std::vector<ProfileRecord>& Profiles() const { return m_profiles; }
    int32_t LastProfileId() const { return m_lastProfileId; }
    int32_t ProfileCount() const { return m_profileCount; }
    int LastError() const { return m_lastError; }
    bool IsDirty() const { return m_dirty; }

private:
    std::string m_path;
    int32_t m_lastProfileId = 0;
    int32_t m_profileCount = 0;
    std::vector<ProfileRecord> m_profiles;
    int m_lastError = 0;
    bool m_dirty = false;
    bool m_unreadableFile = false;  // the last Load found a file it could not read
};
