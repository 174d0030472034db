#include "engine/PictureAnnouncer.h"

#include "core/PictureDatabase.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"

PictureStoreResult PictureAnnouncer::Announce(NewPicture& picture, const CThumbBmp* thumb)
{
    std::lock_guard store(m_storeLock);
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return PictureStoreResult::NotStored;
    }
    std::optional<PictureRecord> stored;
    if (m_database != nullptr) {
        stored = m_database->AddPicture(picture, thumb);
        if (!stored)
            return PictureStoreResult::NotStored;
        m_stored.fetch_add(1);
    }
    const PictureStoreResult result = stored ? PictureStoreResult::Stored : PictureStoreResult::HandedOver;
    if (m_target == nullptr)
        return result;

    auto copy = std::make_unique<AnnouncedPicture>();
    copy->picture = picture;
    if (thumb != nullptr)
        copy->thumb = *thumb;
    copy->stored = std::move(stored);
    std::lock_guard lock(m_lock);
    m_pending.push_back(std::move(copy));
    if (!m_posted)
        m_posted = kv::PostMessage(m_target, kv::WM_PICTURE_DOWNLOADED, 0, 0);
    return result;
}

std::vector<std::unique_ptr<AnnouncedPicture>> PictureAnnouncer::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::vector<std::unique_ptr<AnnouncedPicture>> all;
    all.swap(m_pending);
    m_posted = false;
    return all;
}

std::vector<StoredPicture> PictureAnnouncer::TakeStored()
{
    std::vector<StoredPicture> stored;
    for (auto& p : TakeAll()) {
        if (p->stored)
            stored.push_back({std::move(*p->stored), std::move(p->thumb)});
    }
    return stored;
}

size_t PictureAnnouncer::Pending() const
{
    std::lock_guard lock(m_lock);
    return m_pending.size();
}

void PictureAnnouncer::Close()
{
    // Waits for a store under way: after this no worker writes to the database.
    std::lock_guard store(m_storeLock);
    std::lock_guard lock(m_lock);
    m_closed = true;
}
