/*
 * Builds the two masked password fields and, on OK, accepts only when both texts match, digesting
 * a non-empty password.
 */
#include "shell/qt/SetPasswd.h"

#include <QLineEdit>

#include "core/Project.h"
#include "res/Strings.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/PasswordForm.h"

namespace kv {

CSetPasswd::CSetPasswd(QWidget* parent) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Set Password"));
    BuildPasswordForm(this, {{1016, "Password:"}, {1017, "Confirm:"}}, edits_);
}

void CSetPasswd::OnOK()
{
    m_strPassword = StoredText(edits_[0]->text(), false);
    m_strConfirm = StoredText(edits_[1]->text(), false);
    if (m_strPassword != m_strConfirm) {
        // On a mismatch the dialog stays open with the first field flagged and the digest
        // untouched.
        FailOn(edits_[0], LoadString(60061));
        return;
    }
    if (!m_strPassword.empty())
        m_digest = CProject::MakePasswordDigest(m_strPassword);
    EndDialog(IDOK);
}

} // namespace kv
