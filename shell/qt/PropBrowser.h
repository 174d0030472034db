#pragma once
// Options page "Browser&Viewer" (template 321): thumbnails per page,
// automatic selection, stored thumbnails, viewer fit and tray icon
// (BROWSER section).
#include <cstdint>

#include "shell/qt/SettingsPage.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace kv {

class CPropBrowser : public CSettingsPage {
public:
    enum { IDD = 321 };
    CPropBrowser() : CSettingsPage(IDD) {}

    uint32_t m_nPicPerPage = 24;  // 1-500
    uint32_t m_bAutoSelect = 1;
    uint32_t m_bSaveThumb = 1;
    int m_nFitPage = 1;           // 0 "Fit Picture", 1 "Full Size"
    uint32_t m_bTrayIcon = 1;

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_picPerPage = nullptr;
    QCheckBox* m_autoSelect = nullptr;
    QCheckBox* m_saveThumb = nullptr;
    QButtonGroup* m_fitPage = nullptr;
    QCheckBox* m_trayIcon = nullptr;
};

} // namespace kv
