#pragma once
// The progress dialog of the picture database's upgrade and maintenance
// passes (dialog 434).
#include "shell/qt/ItemProgressDlg.h"

namespace kv {

class CMaintanceDlg : public CItemProgressDlg {
    Q_OBJECT
public:
    enum { IDD = 434 };
    explicit CMaintanceDlg(QWidget* parent = nullptr);
};

} // namespace kv
