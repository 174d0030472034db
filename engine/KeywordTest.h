#pragma once
// The pattern-list test of the keyword dialogs: a list is tried against one
// URL with the same split, engine and flags as the link filters (PatternCache):
// every piece before a ";" is a pattern, empty ones included; the piece after
// the last ";" only when it is not empty; nothing is trimmed. Patterns are
// tried in order, searched anywhere in the URL without regard to case.
#include <string_view>

enum class KeywordTestResult {
    Match,       // a pattern matched (the first match ends the test)
    NoMatch,     // every pattern compiled and none matched
    BadPattern,  // a pattern did not compile before any matched
};

// An empty list has no patterns and gives NoMatch; the dialogs ask for a
// list before they test.
KeywordTestResult TestKeywordList(std::string_view url, std::string_view list);
