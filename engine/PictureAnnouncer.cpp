/*
 * Announce stores each picture while holding m_storeLock, then queues either a copy of the stored
 * record or the whole picture under m_lock. It posts to the target only when no post is
 * outstanding. TakeAll and TakeStored empty their list and clear the posted flag. Close sets
 * m_closed under both locks.
 */
#include "engine/PictureAnnouncer.h"

#include "core/PictureDatabase.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"

PictureStoreResult PictureAnnouncer::Announce(NewPicture& picture, const CThumbBmp* thumb)
{
    // Held for the whole call, so database ids follow the order of the queued copies; m_lock is
    // only ever taken inside it.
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
        // Counted only when the database accepted the picture.
        m_stored.fetch_add(1);
    }
    const PictureStoreResult result = stored ? PictureStoreResult::Stored : PictureStoreResult::HandedOver;
    // With no target window, the picture is only stored and counted.
    if (m_target == nullptr)
        return result;

    // The copy is made here, on the worker's thread, before the lock.
    StoredPicture storedCopy;
    std::unique_ptr<AnnouncedPicture> handedOver;
    if (stored) {
        storedCopy.record = std::move(*stored);
        if (thumb != nullptr)
            storedCopy.thumb = *thumb;
    } else {
        handedOver = std::make_unique<AnnouncedPicture>();
        handedOver->picture = picture;
        if (thumb != nullptr)
            handedOver->thumb = *thumb;
    }
    std::lock_guard lock(m_lock);
    if (handedOver)
        m_pending.push_back(std::move(handedOver));
    else
        m_storedPending.push_back(std::move(storedCopy));
    // When PostMessage fails, m_posted stays false and the next announcement tries again.
    if (!m_posted)
        m_posted = kv::PostMessage(m_target, kv::WM_PICTURE_DOWNLOADED, 0, 0);
    return result;
}

std::vector<std::unique_ptr<AnnouncedPicture>> PictureAnnouncer::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::vector<std::unique_ptr<AnnouncedPicture>> all;
    all.swap(m_pending);
    // The next announcement then posts again.
    m_posted = false;
    return all;
}

std::vector<StoredPicture> PictureAnnouncer::TakeStored()
{
    std::lock_guard lock(m_lock);
    std::vector<StoredPicture> all;
    all.swap(m_storedPending);
    m_posted = false;
    return all;
}

size_t PictureAnnouncer::Pending() const
{
    std::lock_guard lock(m_lock);
    return m_pending.size() + m_storedPending.size();
}

void PictureAnnouncer::Close()
{
    // Waits for a store under way: after this no worker writes to the database.
    std::lock_guard store(m_storeLock);
    // Taken after m_storeLock, in the same order as Announce, so no store can be half done once
    // m_closed is set.
    std::lock_guard lock(m_lock);
    m_closed = true;
}
