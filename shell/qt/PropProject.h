#pragma once
// Options page "Project" (template 387): the new project's default type
// and what shows at start-up (PROJECT section).
#include "shell/qt/OptionsPage.h"

namespace kv {

class CPropProject : public COptionsPage {
public:
    enum { IDD = 387 };
    CPropProject() : COptionsPage(IDD) {}

protected:
    void BuildPage(QWidget* page) override;
};

} // namespace kv
