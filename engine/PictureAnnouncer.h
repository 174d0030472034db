#pragma once
// Hands saved pictures from the download workers to the Pictures view.
//
// A worker never waits for the user-interface thread: it posts
// WM_PICTURE_DOWNLOADED with a copy of the picture record and its thumbnail
// (wParam the CThumbBmp, lParam the NewPicture of one AnnouncedPicture). The
// announcer keeps every copy until the receiver takes it with Take(), so a
// message that is never handled (the window went while it was queued) loses
// no memory: the copies go with the announcer, or with TakeAll().
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "core/NewPicture.h"
#include "core/ThumbBmp.h"
#include "platform/messages/MessageTypes.h"

struct AnnouncedPicture {
    NewPicture picture;
    CThumbBmp thumb;
};

class PictureAnnouncer {
public:
    explicit PictureAnnouncer(kv::HWND target) : m_target(target) {}
    PictureAnnouncer(const PictureAnnouncer&) = delete;
    PictureAnnouncer& operator=(const PictureAnnouncer&) = delete;

    kv::HWND Target() const { return m_target; }

    // Any thread. Posts a copy of the picture and thumbnail (thumb may be
    // null: no thumbnail); false when the target window is gone.
    bool Announce(const NewPicture& picture, const CThumbBmp* thumb);

    // The receiver's side: the copy a WM_PICTURE_DOWNLOADED of this announcer
    // names, now the caller's; null when it is not one (taken already).
    std::unique_ptr<AnnouncedPicture> Take(kv::LPARAM lParam);
    // Every copy not taken yet, oldest first.
    std::vector<std::unique_ptr<AnnouncedPicture>> TakeAll();
    size_t Pending() const;

private:
    const kv::HWND m_target;
    mutable std::mutex m_lock;
    std::list<std::unique_ptr<AnnouncedPicture>> m_pending;
};
