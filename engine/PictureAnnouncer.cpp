#include "engine/PictureAnnouncer.h"

#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"

bool PictureAnnouncer::Announce(const NewPicture& picture, const CThumbBmp* thumb)
{
    auto copy = std::make_unique<AnnouncedPicture>();
    copy->picture = picture;
    if (thumb != nullptr)
        copy->thumb = *thumb;
    AnnouncedPicture* raw = copy.get();
    {
        // Queued before the post, so the receiver always finds it.
        std::lock_guard lock(m_lock);
        m_pending.push_back(std::move(copy));
    }
    if (kv::PostMessage(m_target, kv::WM_PICTURE_DOWNLOADED, kv::PtrToWParam(&raw->thumb),
                        kv::PtrToLParam(&raw->picture)))
        return true;
    Take(kv::PtrToLParam(&raw->picture));
    return false;
}

std::unique_ptr<AnnouncedPicture> PictureAnnouncer::Take(kv::LPARAM lParam)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (kv::PtrToLParam(&(*it)->picture) == lParam) {
            std::unique_ptr<AnnouncedPicture> taken = std::move(*it);
            m_pending.erase(it);
            return taken;
        }
    }
    return nullptr;
}

std::vector<std::unique_ptr<AnnouncedPicture>> PictureAnnouncer::TakeAll()
{
    std::lock_guard lock(m_lock);
    std::vector<std::unique_ptr<AnnouncedPicture>> all;
    all.reserve(m_pending.size());
    for (auto& p : m_pending)
        all.push_back(std::move(p));
    m_pending.clear();
    return all;
}

size_t PictureAnnouncer::Pending() const
{
    std::lock_guard lock(m_lock);
    return m_pending.size();
}
