#pragma once
// "Set Password" (dialog 364): the new project password, typed twice.
//
// Use (the main frame's set-password command):
//     CSetPasswd dlg(parent);
//     if (dlg.DoModal() == IDOK
//         && !theProject.WritePassword(dlg.m_strPassword, dlg.m_digest.data()))
//         message string 60042;
// An empty password (both fields empty) means "no password": m_digest is then
// left as it was (all zero) and WritePassword stores the flag "0".
//
// Control ids: password 1016, confirmation 1017 (masked, 32 characters each);
// OK 1, Cancel 2.
#include <array>
#include <cstdint>
#include <string>

#include "shell/qt/ModalDialog.h"

class QLineEdit;

namespace kv {

class CSetPasswd : public CModalDialog {
    Q_OBJECT
public:
    enum { IDD = 364 };
    explicit CSetPasswd(QWidget* parent = nullptr);

    std::string m_strPassword;
    std::string m_strConfirm;
    std::array<uint8_t, 16> m_digest{};  // set on OK for a non-empty password

    void OnOK() override;

private:
    QLineEdit* edits_[2] = {};
};

} // namespace kv
