/*
 * Splits a ";"-separated list into patterns, compiles each without regard to case, and keeps them
 * keyed by the task id they were built for. Match rebuilds only when the task id changes, then
 * searches the text with each compiled pattern in order.
 */
#include "engine/PatternCache.h"

std::vector<std::string> PatternCache::Split(std::string_view listText)
{
    std::vector<std::string> patterns;
    // Stops at kMaxPatterns - 1 pieces so that the rest becomes the last one; "a;;b" gives "a", ""
    // and "b", while "a;" gives only "a".
    while (patterns.size() < kMaxPatterns - 1) {
        const size_t semicolon = listText.find(';');
        if (semicolon == std::string_view::npos)
            break;
        patterns.emplace_back(listText.substr(0, semicolon));
        listText.remove_prefix(semicolon + 1);
    }
    if (!listText.empty())
        patterns.emplace_back(listText);
    return patterns;
}

void PatternCache::ResetAndEmpty()
{
    m_taskId = -1;
    m_patterns.clear();
    m_compiled.clear();
}

void PatternCache::Build(int32_t taskId, std::string_view listText)
{
    m_patterns = Split(listText);
    m_compiled.clear();
    m_compiled.resize(m_patterns.size());
    for (size_t i = 0; i < m_patterns.size(); ++i)
        m_compiled[i].Compile(m_patterns[i], kv::Regex::Caseless);
    // Set only after every pattern is compiled.
    m_taskId = taskId;
}

int PatternCache::Match(int32_t taskId, std::string_view text, std::string_view listText)
{
    if (listText.empty())
        return 1;
    if (text.empty())
        return 0;
    // Only the id is compared: a different list under the same task id keeps the patterns already
    // built.
    if (taskId != m_taskId)
        Build(taskId, listText);
    for (const kv::Regex& regex : m_compiled) {
        if (!regex.IsValid())
            return 0;
        if (regex.Search(text))
            return 1;
    }
    return 0;
}
