#pragma once
// Options page "Slide Show" (template 385): order, repeat, effects, cursor
// and the delay of the timed slide show (SLIDESHOW section).
#include "shell/qt/OptionsPage.h"

namespace kv {

class CPropSlideShow : public COptionsPage {
public:
    enum { IDD = 385 };
    CPropSlideShow() : COptionsPage(IDD) {}

protected:
    void BuildPage(QWidget* page) override;
};

} // namespace kv
