/*
 * Each pattern is compiled caseless and searched in the URL in list order. The first failed
 * compile or the first match ends the test, so later patterns are never checked.
 */
#include "engine/KeywordTest.h"

#include "engine/PatternCache.h"
#include "platform/regex/Regex.h"

KeywordTestResult TestKeywordList(std::string_view url, std::string_view list)
{
    for (const std::string& pattern : PatternCache::Split(list)) {
        kv::Regex regex;
        if (!regex.Compile(pattern, kv::Regex::Caseless))
            return KeywordTestResult::BadPattern;
        if (regex.Search(url))
            return KeywordTestResult::Match;
    }
    return KeywordTestResult::NoMatch;
}
