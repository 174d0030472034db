#pragma once
// Options page "Download" (template 268): session, download limits and
// queue (DOWNLOAD section). Numbers are plain edits checked on OK; a value
// out of range keeps the dialog open. FREESPACE is accepted up to 9999
// here and clamped to 999 when the options are saved.
#include "shell/qt/OptionsPage.h"

namespace kv {

class CPropDownload : public COptionsPage {
public:
    enum { IDD = 268 };
    CPropDownload() : COptionsPage(IDD) {}

protected:
    void BuildPage(QWidget* page) override;
};

} // namespace kv
