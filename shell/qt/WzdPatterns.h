#pragma once
// A new-task wizard page of two pattern lists (include above exclude), the
// base of "Page URL Filter" and "Picture URL Filter". The edits are
// multi-line; Enter presses the dialog's default button and Ctrl+Enter
// starts a new line, as in a multi-line dialog edit.
#include <cstddef>
#include <string>

#include "shell/qt/SettingsPage.h"

class QPlainTextEdit;

namespace kv {

class CWzdPatterns : public CSettingsPage {
public:
    std::string m_strInclude, m_strExclude;

protected:
    CWzdPatterns(int templateId, const char* includeTitle, const char* excludeTitle, size_t includeMax,
                 size_t excludeMax);
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    const char* includeTitle_;
    const char* excludeTitle_;
    size_t includeMax_, excludeMax_;
    QPlainTextEdit* m_include = nullptr;
    QPlainTextEdit* m_exclude = nullptr;
};

} // namespace kv
