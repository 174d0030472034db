#pragma once
// A worker's progress line: a text and a bar position that the worker writes
// and the user interface reads on its timer. Any thread; never blocks long.
#include <cstdint>
#include <mutex>
#include <string>

class ProgressSink {
public:
    void Set(std::string text, int32_t position);
    void SetText(std::string text);
    std::string Text() const;
    int32_t Position() const;

private:
    mutable std::mutex m_lock;
    std::string m_text;
    int32_t m_position = 0;
};
