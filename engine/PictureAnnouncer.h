#pragma once
// Stores the saved pictures of a run and hands them on to the Pictures view.
//
// The worker that saved a picture calls Announce on its own thread: the
// picture is stored in the picture database there (record written, thumbnail
// encoded and appended, both files written), one picture at a time, so the
// ids follow the order of the announcements. The stored copy waits in the
// announcer until the view takes it.
//
// Announcements are coalesced: the target window gets one posted
// WM_PICTURE_DOWNLOADED (wParam and lParam 0) when the first copy waits, and
// no other until it has taken every waiting copy with TakeAll(). However fast
// the workers store, at most one post per view is pending, so the posts never
// outrun the user-interface thread nor starve its timers.
//
// With a database the waiting copies are the stored records with their
// thumbnails, made on the worker's thread, so that the receiver only takes a
// list (TakeStored). Without a database the announced pictures are only
// handed over as they are (TakeAll; tests of the engine). Without a target
// window nothing is kept: the pictures are stored and counted (the headless
// crawl).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/NewPicture.h"
#include "core/PictureRecord.h"
#include "core/StoredPicture.h"
#include "core/ThumbBmp.h"
#include "platform/messages/MessageTypes.h"

class CPictureDatabase;

struct AnnouncedPicture {
    NewPicture picture;  // as the worker filled it
    CThumbBmp thumb;     // empty: no thumbnail
};

// What became of an announced picture.
enum class PictureStoreResult {
    Stored,      // in the picture database
    HandedOver,  // no database: handed to the receiver as it is
    NotStored,   // the database refused it (read-only, full disk, damaged), or the run is over
};

class PictureAnnouncer {
public:
    explicit PictureAnnouncer(kv::HWND target, CPictureDatabase* database = nullptr)
        : m_target(target), m_database(database)
    {
    }
    PictureAnnouncer(const PictureAnnouncer&) = delete;
    PictureAnnouncer& operator=(const PictureAnnouncer&) = delete;

    kv::HWND Target() const { return m_target; }

    // Any thread. Stores the picture (`picture` gets its id, time and
    // thumbnail offset) and queues a copy for the target; thumb may be null.
    PictureStoreResult Announce(NewPicture& picture, const CThumbBmp* thumb);

    // The receiver's side, oldest first; the next announcement posts again.
    // Every picture handed over (no database):
    std::vector<std::unique_ptr<AnnouncedPicture>> TakeAll();
    // Every stored copy, as the Pictures view takes them:
    std::vector<StoredPicture> TakeStored();
    size_t Pending() const;
    // Pictures stored so far.
    int64_t StoredCount() const { return m_stored.load(); }
    // The run has ended on the user's side: a worker left behind stores
    // nothing more.
    void Close();

private:
    const kv::HWND m_target;
    CPictureDatabase* const m_database;
    // Held for a whole store, so that ids and the copies' order agree.
    std::mutex m_storeLock;
    mutable std::mutex m_lock;  // after m_storeLock
    std::vector<std::unique_ptr<AnnouncedPicture>> m_pending;  // handed over
    std::vector<StoredPicture> m_storedPending;
    bool m_posted = false;
    bool m_closed = false;
    std::atomic<int64_t> m_stored{0};
};
