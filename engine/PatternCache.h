#pragma once
// One task's pattern list (page or picture, include or exclude), split and
// compiled once and kept until the task changes or the cache is reset.
//
// A list is regular expressions separated by ";", searched anywhere in the
// text without regard to case. It is split from the left into at most 99
// pieces, empty pieces included (an empty pattern matches everything); what
// remains after the 99th ";" is the 100th pattern, when it is not empty.
//
// The cache takes no lock: the link base uses it under its queue lock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/Regex.h"

class PatternCache {
public:
    static constexpr size_t kMaxPatterns = 100;

    // 1 when one pattern of listText matches text, else 0. An empty list
    // gives 1 and an empty text 0. The patterns are tried in order; one that
    // does not compile ends the search with 0 (later ones are not tried).
    // The list is split and compiled again only when taskId differs from the
    // one the cache was built for.
    int Match(int32_t taskId, std::string_view text, std::string_view listText);

    // Forgets the task the cache was built for (the next Match rebuilds it).
    void Reset() { m_taskId = -1; }
    // Forgets the task and the patterns.
    void ResetAndEmpty();

    int32_t TaskId() const { return m_taskId; }
    size_t Count() const { return m_patterns.size(); }
    const std::vector<std::string>& Patterns() const { return m_patterns; }

    // The list split into its patterns.
    static std::vector<std::string> Split(std::string_view listText);

private:
    void Build(int32_t taskId, std::string_view listText);

    int32_t m_taskId = -1;
    std::vector<std::string> m_patterns;
    std::vector<kv::Regex> m_compiled;  // one per pattern; invalid where it failed to compile
};
