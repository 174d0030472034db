#pragma once
// The bare progress dialog of the picture views' range operations (dialog
// 361): no caption, no labels, a progress bar and Cancel.
#include "shell/qt/ItemProgressDlg.h"

namespace kv {

class CRuningDlg : public CItemProgressDlg {
    Q_OBJECT
public:
    enum { IDD = 361 };
    explicit CRuningDlg(QWidget* parent = nullptr);
};

} // namespace kv
