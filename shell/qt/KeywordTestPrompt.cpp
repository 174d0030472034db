/*
 * Checks that the URL and keyword entries are filled, runs TestKeywordList on them and reports the
 * result through CoreUi messages, moving the focus to the entry that needs attention.
 */
#include "shell/qt/KeywordTestPrompt.h"

#include <QWidget>

#include "core/CoreUi.h"
#include "engine/KeywordTest.h"

namespace kv {

void RunKeywordTest(std::string_view url, std::string_view list, QWidget* urlEdit, QWidget* patternEdit,
                    bool focusPatternOnError)
{
    // The URL is checked first, so with both entries empty only the URL is asked for and focused.
    if (url.empty()) {
        theCoreUi().ShowMessage(kAskUrlText);
        if (urlEdit)
            urlEdit->setFocus();
        return;
    }
    if (list.empty()) {
        theCoreUi().ShowMessage(kAskKeywordText);
        if (patternEdit)
            patternEdit->setFocus();
        return;
    }
    switch (TestKeywordList(url, list)) {
    case KeywordTestResult::Match:
        theCoreUi().ShowMessage(kMatchText);
        break;
    case KeywordTestResult::NoMatch:
        theCoreUi().ShowMessage(kNoMatchText);
        break;
    case KeywordTestResult::BadPattern:
        theCoreUi().ShowMessage(kBadPatternText);
        if (focusPatternOnError && patternEdit)
            patternEdit->setFocus();
        break;
    }
}

} // namespace kv
