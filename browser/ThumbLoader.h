#pragma once
// The thumbnail loader of a picture view: one worker thread per shown page
// that finds each picture's thumbnail (the thumbnail file first, else made
// from the picture file) and hands it over as an owned copy.
//
// The loader never touches the view. Results wait in the loader's queue,
// tagged with the generation of the page they were loaded for; the view
// takes them on its own thread (TakeResults) when the notify callback tells
// it that the queue is no longer empty. A new page starts a new generation,
// and results of an older one are never handed out, so a late thumbnail can
// never land on a row of another page.
//
// A made thumbnail is stored with the database's thumbnail-only update, so a
// check, rating or note changed after the page was loaded is never undone by
// the loader's older copy of the record.
//
// Stop() sets the stop flag and joins the thread. The thread waits for
// nothing but the database lock and its own decoding, so the join needs no
// message pump: the user-interface thread may call it at any time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/PictureRecord.h"
#include "core/ThumbBmp.h"

class CPictureDatabase;

struct ThumbResult {
    uint64_t generation = 0;
    int32_t taskId = 0;
    int32_t pictureId = 0;
    std::unique_ptr<CThumbBmp> thumb;  // never null
};

class CThumbLoader {
public:
    // `notify` runs on the loader thread when a result arrives in an empty
    // queue; it must only post (never wait for the caller's thread).
    explicit CThumbLoader(std::function<void()> notify = {});
    ~CThumbLoader();
    CThumbLoader(const CThumbLoader&) = delete;
    CThumbLoader& operator=(const CThumbLoader&) = delete;

    struct Settings {
        int boxWidth = 90;
        int boxHeight = 80;
        bool saveThumb = true;  // store a made thumbnail in the thumbnail file
    };

    // Stops a running loader, starts a new generation and loads `page` in
    // order. False when the thread cannot be created (the generation is new
    // all the same, so nothing of the old page is handed out).
    bool Start(CPictureDatabase& db, std::vector<PictureRecord> page, const Settings& settings);
    // Adds one record to the current generation's work, starting a thread
    // when none runs. False when no generation was started or the thread
    // cannot be created.
    bool Add(const PictureRecord& record);
    // Sets the stop flag and joins the thread; queued results of the current
    // generation stay until the next Start.
    void Stop();
    bool Running() const;

    uint64_t Generation() const { return m_generation; }
    // The queued results of the current generation, oldest first; results of
    // an older one are dropped.
    std::vector<ThumbResult> TakeResults();
    // The records not loaded yet (tests and the benchmark look at it).
    size_t Pending() const;

private:
    void Run(uint64_t generation);
    bool Launch();

    std::function<void()> m_notify;
    CPictureDatabase* m_db = nullptr;
    Settings m_settings;
    uint64_t m_generation = 0;  // written by the owner's thread only
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;

    mutable std::mutex m_lock;  // guards m_work and m_results
    std::deque<PictureRecord> m_work;
    std::vector<ThumbResult> m_results;
};
