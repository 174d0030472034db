#pragma once
// Options page "Project" (template 387): the new project's default type
// and what shows at start-up (PROJECT section).
#include <cstdint>

#include "shell/qt/SettingsPage.h"

class QButtonGroup;
class QCheckBox;

namespace kv {

class CPropProject : public CSettingsPage {
public:
    enum { IDD = 387 };
    CPropProject() : CSettingsPage(IDD) {}

    int m_nType = 0;             // 0 standard, 1 lite
    uint32_t m_bTips = 1;
    uint32_t m_bStartupDialog = 1;
    uint32_t m_bShowSplash = 1;

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    QButtonGroup* m_type = nullptr;
    QCheckBox* m_tips = nullptr;
    QCheckBox* m_startupDialog = nullptr;
    QCheckBox* m_showSplash = nullptr;
};

} // namespace kv
