#pragma once
// Options page "Browser&Viewer" (template 321): thumbnails per page,
// automatic selection, stored thumbnails, viewer fit and tray icon
// (BROWSER section).
#include "shell/qt/OptionsPage.h"

namespace kv {

class CPropBrowser : public COptionsPage {
public:
    enum { IDD = 321 };
    CPropBrowser() : COptionsPage(IDD) {}

protected:
    void BuildPage(QWidget* page) override;
};

} // namespace kv
