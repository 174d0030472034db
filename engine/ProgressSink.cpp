/*
 * Keeps a worker's latest progress text and position under a mutex, and forwards each change to
 * the optional bar feed set by SetFeed.
 */
#include "engine/ProgressSink.h"

void ProgressSink::Set(std::string text, int32_t position)
{
    // Feed() copies the shared pointer under the lock, so the feed is called without m_lock held
    // and stays alive even if SetFeed replaces it meanwhile.
    if (auto feed = Feed()) {
        feed->SetText(text);
        feed->SetPos(position);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_text = std::move(text);
    m_position = position;
}

void ProgressSink::SetText(std::string text)
{
    if (auto feed = Feed())
        feed->SetText(text);
    std::lock_guard<std::mutex> guard(m_lock);
    m_text = std::move(text);
}

std::string ProgressSink::Text() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
}

int32_t ProgressSink::Position() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_position;
}

void ProgressSink::SetFeed(std::shared_ptr<kv::IProgressBarFeed> feed)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_feed = std::move(feed);
}

std::shared_ptr<kv::IProgressBarFeed> ProgressSink::Feed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_feed;
}
