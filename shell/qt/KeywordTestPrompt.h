#pragma once
// The "test the keywords" step the pattern-test and link information dialogs
// share: checks the entries, runs the test with the link filters' own
// matcher and tells the result in a message box (through CoreUi).
#include <string_view>

class QWidget;

namespace kv {

inline constexpr char kAskUrlText[] = "Please input the URL string that you want to test.";
inline constexpr char kAskKeywordText[] = "Please input the keyword that you want to test.";
inline constexpr char kMatchText[] = "The keyword match the URL!";
inline constexpr char kNoMatchText[] = "The keyword NOT match the URL!";
inline constexpr char kBadPatternText[] = "Unsupport keyword pattern!";

// url and list are the bytes to test. An empty entry is asked for and its
// edit gets the focus; a pattern that does not compile gives the focus to
// the pattern edit only when focusPatternOnError.
void RunKeywordTest(std::string_view url, std::string_view list, QWidget* urlEdit, QWidget* patternEdit,
                    bool focusPatternOnError);

} // namespace kv
