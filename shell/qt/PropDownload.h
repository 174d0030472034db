#pragma once
// Options page "Download" (template 268): session, download limits and
// queue (DOWNLOAD section). Numbers are plain edits checked on OK; a value
// out of range keeps the dialog open. FREESPACE is accepted up to 9999
// here and clamped to 999 when the options are saved.
#include <cstdint>

#include "shell/qt/SettingsPage.h"

class QCheckBox;
class QLineEdit;

namespace kv {

class CPropDownload : public CSettingsPage {
public:
    enum { IDD = 268 };
    CPropDownload() : CSettingsPage(IDD) {}

    uint32_t m_nThread = 10;       // 1-50
    uint32_t m_nTimeout = 180;     // 1-999
    uint32_t m_nDelay = 0;         // 0-999
    uint32_t m_nRetry = 5;         // 0-99
    uint32_t m_bNoCookie = 0;
    uint32_t m_nFreeSpace = 20;    // 0-9999
    uint32_t m_nMaxPicture = 0;    // 0-999999
    uint32_t m_nAutoSaveQueue = 0; // 0-999

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    QLineEdit* m_thread = nullptr;
    QLineEdit* m_timeout = nullptr;
    QLineEdit* m_delay = nullptr;
    QLineEdit* m_retry = nullptr;
    QCheckBox* m_noCookie = nullptr;
    QLineEdit* m_freeSpace = nullptr;
    QLineEdit* m_maxPicture = nullptr;
    QLineEdit* m_autoSave = nullptr;
};

} // namespace kv
