#pragma once
// New-task wizard page "HTML Parser Script" (template 440): the task's page
// script in a multi-line edit (1050) that takes Enter.
#include <string>

#include "shell/qt/SettingsPage.h"

class QPlainTextEdit;

namespace kv {

class CWzd_5 : public CSettingsPage {
public:
    enum { IDD = 440 };
    CWzd_5() : CSettingsPage(IDD) {}

    std::string m_strScript;

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    QPlainTextEdit* m_script = nullptr;
};

} // namespace kv
