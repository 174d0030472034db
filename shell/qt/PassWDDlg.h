#pragma once
// The password prompt of a protected project (dialog 363, "Kestrovane
// Project Password"): ends with IDOK only when the typed password matches
// the project's stored digest (CProject::PasswordMatches: the UTF-8 bytes,
// or their Windows-1252 form for projects of the Windows program); a wrong
// one says "Invalidate Password" and leaves the dialog open.
//
// Use (the project reader's prompt):
//     CPassWDDlg dlg(parent);
//     std::copy_n(theProject.GetPasswordDigest(), 16, dlg.m_digest.begin());
//     bool right = dlg.DoModal() == IDOK;   // IDCANCEL: the user gave up
//
// Control ids: password 1016 (masked, 32 characters); OK 1, Cancel 2.
#include <array>
#include <cstdint>
#include <string>

#include "shell/qt/ModalDialog.h"

class QLineEdit;

namespace kv {

class CPassWDDlg : public CModalDialog {
    Q_OBJECT
public:
    enum { IDD = 363 };
    explicit CPassWDDlg(QWidget* parent = nullptr);

    std::string m_strPassword;
    std::array<uint8_t, 16> m_digest{};  // expected; the caller fills it

    void OnOK() override;

private:
    QLineEdit* password_ = nullptr;
};

} // namespace kv
