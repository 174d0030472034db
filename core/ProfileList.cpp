/*
 * Loads the profiles file into a vector and lets callers add, change and delete profiles in
 * memory. Save writes the whole file back only when a change has set the dirty flag. Load should
 * come first: it sets the last id and count, and it records whether an existing file could not be
 * read, which makes Save refuse to replace that file. Failures show up in the return value and
 * m_lastError.
 */
#include "core/ProfileList.h"

#include <algorithm>
#include <exception>

#include "core/ProjectErrors.h"
#include "platform/fields/LeFields.h"
#include "platform/file/CoreFile.h"
#include "platform/paths/Paths.h"

CProfileList::CProfileList() : m_path(kv::UserDataFolder() + kFileName) {}

CProfileList::CProfileList(std::string path) : m_path(std::move(path)) {}

int CProfileList::Load()
{
    m_profiles.clear();
    m_profileCount = 0;
    m_dirty = false;
    m_unreadableFile = false;

    std::string bytes;
    kv::FileError error = kv::FileError::None;
    if (!kv::ReadWholeFile(m_path, static_cast<size_t>(kMaxFileSize), bytes, &error)) {
        // A missing file is an empty list; one that exists but cannot be read
        // is kept as it is.
        m_unreadableFile = (error != kv::FileError::NotFound);
        return 0;
    }
    // A file shorter than 4 bytes holds no last-id field, so it is treated as empty and the last
    // id keeps its previous value.
    if (bytes.size() < 4)
        return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    try {
        m_lastProfileId = kv::GetI32(data, 0);
        // Example: a 258-byte file leaves 254 bytes after the id, which is two 124-byte records;
        // the last 6 bytes are ignored.
        const size_t count = (bytes.size() - 4) / ProfileRecord::kSize;  // a partial last record is dropped
        m_profiles.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            ProfileRecord& p = m_profiles.emplace_back();
            p.Read(data + 4 + i * ProfileRecord::kSize);
            ++m_profileCount;
        }
    } catch (const std::exception&) {
        m_lastError = PRJERR_LIST;
        m_profiles.clear();
        m_profileCount = 0;
        return 0;
    }
    return m_profiles.empty() ? 0 : 1;
}

int CProfileList::Save()
{
    if (!m_dirty)
        return 1;
    // The file may have vanished since Load. Only a file that is still present is protected from
    // being overwritten.
    if (m_unreadableFile && kv::FileExists(m_path)) {
        m_lastError = PRJERR_WRITE;
        return 0;
    }
    std::string bytes(4 + m_profiles.size() * ProfileRecord::kSize, '\0');
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    kv::PutI32(data, 0, m_lastProfileId);
    for (size_t i = 0; i < m_profiles.size(); ++i)
        m_profiles[i].Write(data + 4 + i * ProfileRecord::kSize);
    // On failure m_dirty stays set, so a later Save writes again.
    if (!kv::WriteFileAtomic(m_path, bytes)) {
        m_lastError = PRJERR_WRITE;
        return 0;
    }
    m_dirty = false;
    m_unreadableFile = false;
    return 1;
}

int32_t CProfileList::AddProfile(const ProfileRecord& record)
{
    try {
        ProfileRecord& p = m_profiles.emplace_back(record);
        if (p.id != 0) {
            p.id = ++m_lastProfileId;
            ++m_profileCount;
        }
        m_dirty = true;
        return p.id;
    } catch (const std::exception&) {
        m_lastError = PRJERR_LIST;
        return -1;
    }
}

int CProfileList::UpdateProfile(int32_t id, const ProfileRecord& record)
{
    ProfileRecord* stored = FindProfile(id);
    if (!stored)
        return 0;
    if (!record.Equals(*stored)) {
        *stored = record;
        m_dirty = true;
    }
    return 1;
}

ProfileRecord* CProfileList::FindProfile(int32_t id)
{
    for (ProfileRecord& p : m_profiles)
        if (p.id == id)
            return &p;
    return nullptr;
}

const ProfileRecord* CProfileList::FindProfile(int32_t id) const
{
    // Reuses the non-const linear search, which returns the first profile with the id.
    return const_cast<CProfileList*>(this)->FindProfile(id);
}

int32_t CProfileList::DeleteProfile(int32_t id)
{
    const auto it =
        std::find_if(m_profiles.begin(), m_profiles.end(), [id](const ProfileRecord& p) { return p.id == id; });
    if (it == m_profiles.end())
        return -1;
    m_profiles.erase(it);
    --m_profileCount;
    m_dirty = true;
    return m_profileCount;
}
