#pragma once
// New-task wizard page "Followed Links" (template 381): depth, script
// support, sequence pictures and the page and picture scopes (radio
// indexes; TaskFormRules.h maps them to stored values).
#include <string>

#include "shell/qt/SettingsPage.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace kv {

class CWzd_2 : public CSettingsPage {
public:
    enum { IDD = 381 };
    CWzd_2() : CSettingsPage(IDD) {}

    int m_nDepth = 0;          // 0 this page only, 1 this page and m_strLevels, 2 all levels
    std::string m_strLevels;
    int m_bScript = 0, m_bSequence = 0;
    int m_nPageScope = -1, m_nPictureScope = -1;

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnInitDialog() override;

private:
    void OnDepthClicked();

    QButtonGroup* m_depth = nullptr;
    QLineEdit* m_levels = nullptr;
    QCheckBox* m_script = nullptr;
    QCheckBox* m_sequence = nullptr;
    QButtonGroup* m_pageScope = nullptr;
    QButtonGroup* m_pictureScope = nullptr;
};

} // namespace kv
