/*
 * Loads thumbnails for a page of picture records on one background thread. Start stops any running
 * thread, raises the generation, queues the page and launches Run. Add queues one more record and
 * relaunches the thread only when the previous one has finished. Run takes records from the shared
 * queue under m_lock, uses the stored thumbnail or makes one from the picture file, and appends
 * results tagged with its generation. TakeResults hands out only the results of the current
 * generation.
 */
#include "browser/ThumbLoader.h"

#include <system_error>

#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "core/Thumbnail.h"

CThumbLoader::CThumbLoader(std::function<void()> notify) : m_notify(std::move(notify)) {}

CThumbLoader::~CThumbLoader() { Stop(); }

bool CThumbLoader::Start(CPictureDatabase& db, std::vector<PictureRecord> page, const Settings& settings)
{
    // The old thread is joined before the generation changes, so it cannot be writing while the
    // queue is replaced.
    Stop();
    {
        std::lock_guard lock(m_lock);
        ++m_generation;
        m_results.clear();
        m_work.assign(std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    m_db = &db;
    m_settings = settings;
    // An empty page starts no thread, but m_db is already set, so a later Add can start one.
    if (m_work.empty())
        return true;
    return Launch();
}

bool CThumbLoader::Add(const PictureRecord& record)
{
    if (m_db == nullptr)
        return false;
    bool idle = false;
    {
        std::lock_guard lock(m_lock);
        m_work.push_back(record);
        // Run clears m_running under this same lock, so either Run still sees this record or Add
        // sees the loader idle and launches a thread.
        idle = !m_running.load();
    }
    return idle ? Launch() : true;
}

bool CThumbLoader::Launch()
{
    // Assigning a new std::thread to a joinable one would terminate the program, so the ended
    // thread is joined first.
    if (m_thread.joinable())
        m_thread.join();  // a thread that found no more work has ended or is ending
    m_stop = false;
    // The flag is set before the thread exists, so an Add in between does not launch a second
    // thread.
    m_running = true;
    try {
        m_thread = std::thread(&CThumbLoader::Run, this, m_generation);
    } catch (const std::system_error&) {
        m_running = false;
        std::lock_guard lock(m_lock);
        // When no thread can be created, the queued work is dropped.
        m_work.clear();
        return false;
    }
    return true;
}

void CThumbLoader::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    std::lock_guard lock(m_lock);
    m_work.clear();
}

bool CThumbLoader::Running() const { return m_running.load(); }

std::vector<ThumbResult> CThumbLoader::TakeResults()
{
    std::vector<ThumbResult> taken;
    std::lock_guard lock(m_lock);
    for (ThumbResult& r : m_results)
        if (r.generation == m_generation)
            taken.push_back(std::move(r));
    // Results of an older generation are dropped along with the taken ones.
    m_results.clear();
    return taken;
}

size_t CThumbLoader::Pending() const
{
    std::lock_guard lock(m_lock);
    return m_work.size();
}

void CThumbLoader::Run(uint64_t generation)
{
    CThumbnail maker;
    maker.m_nBoxWidth = m_settings.boxWidth;
    maker.m_nBoxHeight = m_settings.boxHeight;
    for (;;) {
        PictureRecord record;
        {
            std::lock_guard lock(m_lock);
            // Stop is checked before each record, so Stop waits at most for the picture being
            // decoded.
            if (m_stop.load() || m_work.empty()) {
                m_running = false;  // under the lock, so Add() sees it with its record queued
                return;
            }
            record = std::move(m_work.front());
            m_work.pop_front();
        }
        std::unique_ptr<CThumbBmp> thumb = m_db->LoadThumbnail(record);
        if (!thumb || !thumb->m_image.IsValid()) {
            thumb.reset();
            try {
                const std::string path = record.Path();
                const std::string source(record.sourceName.view());
                const CThumbBmp* made = maker.MakeFromFile(path.c_str(), source.c_str(), record.mediaType);
                if (made != nullptr && made->m_image.IsValid()) {
                    // The result is kept as an owned copy of what MakeFromFile returned.
                    thumb = std::make_unique<CThumbBmp>(*made);
                    // Only the thumbnail is stored: the record's other fields
                    // stay as they are stored now.
                    if (m_settings.saveThumb && !theProjectReadOnly)
                        m_db->UpdateThumbnail(record.taskId, record.pictureId, *thumb);
                }
            } catch (...) {
                thumb.reset();  // a picture that cannot be made keeps its placeholder
            }
        }
        // After a stop, the finished thumbnail is thrown away rather than queued.
        if (m_stop.load()) {
            std::lock_guard lock(m_lock);
            m_running = false;
            return;
        }
        if (!thumb)
            continue;
        bool wasEmpty = false;
        {
            std::lock_guard lock(m_lock);
            wasEmpty = m_results.empty();
            m_results.push_back({generation, record.taskId, record.pictureId, std::move(thumb)});
        }
        // The callback runs outside the lock and only when the queue was empty; later results are
        // collected by the same TakeResults.
        if (wasEmpty && m_notify)
            m_notify();
    }
}
