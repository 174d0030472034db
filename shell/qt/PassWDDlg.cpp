/*
 * Checks the typed password against the digest the caller filled in, and lets the prompt close
 * with OK only when they match.
 */
#include "shell/qt/PassWDDlg.h"

#include <QLineEdit>

#include "core/Project.h"
#include "res/Strings.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/PasswordForm.h"

namespace kv {

CPassWDDlg::CPassWDDlg(QWidget* parent) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Kestrovane Project Password"));
    BuildPasswordForm(this, {{1016, "Password:"}}, &password_);
}

// The text is kept in m_strPassword even when it is wrong. On a mismatch, returning before
// EndDialog leaves the prompt open for another try.
void CPassWDDlg::OnOK()
{
    m_strPassword = StoredText(password_->text(), false);
    if (!CProject::PasswordMatches(m_digest.data(), m_strPassword)) {
        FailOn(password_, LoadString(60049));
        return;
    }
    EndDialog(IDOK);
}

} // namespace kv
