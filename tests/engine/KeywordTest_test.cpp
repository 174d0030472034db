/*
 * Checks TestKeywordList against a table of URLs and semicolon-separated pattern lists, each
 * expecting Match, NoMatch or BadPattern. The cases pin down the rules: a pattern may match
 * anywhere in the URL and case is ignored, nothing is trimmed, an empty pattern matches
 * everything, a trailing separator adds no pattern, matching works on bytes, and patterns are
 * tried in order.
 */
#include <gtest/gtest.h>

#include "engine/KeywordTest.h"

namespace {

TEST(KeywordTest, ListsAgainstUrlsAsTheLinkFiltersSplitAndMatchThem)
{
    using R = KeywordTestResult;
    struct Case {
        const char* name;
        const char* url;
        const char* list;
        R expected;
    } cases[] = {
        {"case is ignored", "http://h/a/PIC.GIF", "jpg;gif", R::Match},
        {"found anywhere", "http://h/gallery/1.html", "gall", R::Match},
        {"none matches", "http://h/a.png", "jpg;gif", R::NoMatch},
        {"trailing ; adds nothing", "http://h/a.png", "abc;", R::NoMatch},
        {"leading empty pattern matches all", "http://h/a.png", ";abc", R::Match},
        {"inner empty pattern matches all", "http://h/a.png", "a;;b", R::Match},
        {"nothing is trimmed", "http://h/a.png", " png", R::NoMatch},
        {"a match before a bad pattern", "http://h/a.png", "png;(", R::Match},
        {"a bad pattern before a match", "http://h/a.png", "(;png", R::BadPattern},
        {"Perl syntax", "http://h/img/1234.jpg", "\\d{4}\\.jpe?g$", R::Match},
        {"bytes, not UTF-8", "http://h/caf\xe9.jpg", "\xe9", R::Match},
        {"(*UTF) is refused", "http://h/a.png", "(*UTF)a", R::BadPattern},
        {"catastrophic backtracking ends", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "(a+)+$z", R::NoMatch},
    };
    // All rows share one test, so the case name streamed after each check tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(TestKeywordList(c.url, c.list), c.expected) << c.name;
}

} // namespace
