#pragma once
// The progress dialog of reloading a paused queue (dialog 358).
#include "shell/qt/ItemProgressDlg.h"

namespace kv {

class CPauseLoad : public CItemProgressDlg {
    Q_OBJECT
public:
    enum { IDD = 358 };
    explicit CPauseLoad(QWidget* parent = nullptr);
};

} // namespace kv
