#pragma once
// Options page "Slide Show" (template 385): sequence, repeat, effect,
// cursor and delay (SLIDESHOW section).
#include <cstdint>

#include "shell/qt/SettingsPage.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace kv {

class CPropSlideShow : public CSettingsPage {
public:
    enum { IDD = 385 };
    CPropSlideShow() : CSettingsPage(IDD) {}

    int m_nType = 0;             // 0 forward, 1 reverse, 2 random
    uint32_t m_bRepeat = 1;
    uint32_t m_bEffect = 1;
    uint32_t m_bHideCursor = 1;
    uint32_t m_nDelay = 3;       // 0-99 seconds

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    QButtonGroup* m_type = nullptr;
    QCheckBox* m_repeat = nullptr;
    QCheckBox* m_effect = nullptr;
    QCheckBox* m_hideCursor = nullptr;
    QLineEdit* m_delay = nullptr;
};

} // namespace kv
