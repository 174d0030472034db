#pragma once
// The destination folder dialog of the picture views' copy and move (dialog
// 433): a folder edit (1015, 255 characters), "..." (1140), OK (1), Cancel (2).
// The caller sets m_strFolder before DoModal and reads it back after IDOK.
#include <QDialog>

#include <string>

#include "platform/messages/MessageTarget.h"

class QLineEdit;
class QPushButton;

namespace kv {

class CDlgFolderSel : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 433 };
    explicit CDlgFolderSel(QWidget* parent = nullptr);
    ~CDlgFolderSel() override;

    std::string m_strFolder;

    int DoModal();  // IDOK or IDCANCEL
    // The steps of DoModal, for callers and tests that drive the dialog.
    bool OnInitDialog();
    void OnBrowse();
    void OnOK();  // closes with IDOK only when the folder exists or was made

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }

private:
    void FocusFolder();
    QLineEdit* edit_ = nullptr;
    QPushButton* browse_ = nullptr;
};

} // namespace kv
