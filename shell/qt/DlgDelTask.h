#pragma once
// The remove-task question (dialog 437): "Keep downloaded pictures" (1065),
// remembered in DEFAULT/KEEPPICS; "&Yes" (IDOK) stores it, "&Cancel" does not.
#include <QDialog>

#include "platform/messages/MessageTarget.h"

class QCheckBox;

namespace kv {

class CDlgDelTask : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 437 };
    explicit CDlgDelTask(QWidget* parent = nullptr);
    ~CDlgDelTask() override;

    int m_bKeepPics = 1;  // 1 keeps the picture files, 0 deletes them

    int DoModal();  // IDOK or IDCANCEL
    bool OnInitDialog();
    void OnOK();

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }

private:
    QCheckBox* keep_ = nullptr;
};

} // namespace kv
