#pragma once
// A worker's progress line: a text and a bar position that the worker writes
// and the user interface reads on its timer. Any thread; never blocks long.
// With a feed, every change is also handed to the worker's bar as a copy.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/progress/ProgressBarFeed.h"

class ProgressSink {
public:
    void Set(std::string text, int32_t position);
    void SetText(std::string text);
    std::string Text() const;
    int32_t Position() const;
    void SetFeed(std::shared_ptr<kv::IProgressBarFeed> feed);

private:
    std::shared_ptr<kv::IProgressBarFeed> Feed() const;

    mutable std::mutex m_lock;
    std::shared_ptr<kv::IProgressBarFeed> m_feed;
    std::string m_text;
    int32_t m_position = 0;
};
