/*
 * Lays out the General wizard page in a four-column grid and exchanges its fields with the public
 * members. m_login holds the login checkboxes and edits so its methods can set which of them are
 * enabled. Each click first runs UpdateData(true) so those methods see the current check states.
 * The profile combo is filled after the base OnInitDialog, and its selected id is read back on a
 * successful save and again in OnDestroy.
 */
#include "shell/qt/Wzd_1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/TaskRecord.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {

void CWzd_1::BuildControls(QWidget* page)
{
    // A default TaskRecord is made only to read the kMaxLength of its fields for the edit limits.
    const TaskRecord r;
    m_name = NewEdit(page, 1151, r.name.kMaxLength);
    m_url = NewEdit(page, 1038, r.startUrl.kMaxLength);
    m_profile = new QComboBox(page);
    SetControlId(m_profile, 1152);
    m_login.required = NewCheck(page, 1046, "Site requires a password");
    m_account = NewEdit(page, 1078, r.options.account.kMaxLength);
    m_password = NewPasswordEdit(page, 1016, TaskOptions::kMaxPasswordLength);
    m_login.manual = NewCheck(page, 1066, "Manual Login URL:");
    m_login.remember = NewCheck(page, 1067, "Remember Password?");
    // Hidden, yet still exchanged with m_bRemember like the visible boxes.
    m_login.remember->hide();
    // One less than the field, so the text keeps its terminator.
    m_loginUrl = NewEdit(page, 1182, r.loginUrl.kMaxLength);
    m_login.loginUrl = m_loginUrl;
    m_login.account = m_account;
    m_login.password = m_password;

    auto* grid = new QGridLayout(page);
    int row = 0;
    grid->addWidget(NewLabel(page, "Task name:", m_name), row++, 0, 1, 4);
    grid->addWidget(m_name, row++, 0, 1, 4);
    grid->addWidget(NewLabel(page, "Starting address(URL):", m_url), row++, 0, 1, 4);
    grid->addWidget(m_url, row++, 0, 1, 4);
    grid->addWidget(NewLabel(page, "Picture filter profile:", m_profile), row++, 0, 1, 4);
    grid->addWidget(m_profile, row++, 0, 1, 4);
    grid->addWidget(m_login.required, row++, 0, 1, 4);
    // Account and password share one row: labels sit in columns 0 and 2, and the edits sit in
    // columns 1 and 3, the two columns that stretch.
    grid->addWidget(NewLabel(page, "Account:", m_account), row, 0);
    grid->addWidget(m_account, row, 1);
    grid->addWidget(NewLabel(page, "Password:", m_password), row, 2);
    grid->addWidget(m_password, row++, 3);
    grid->addWidget(m_login.manual, row++, 0, 1, 4);
    grid->addWidget(m_loginUrl, row++, 0, 1, 4);
    grid->addWidget(m_login.remember, row++, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The empty row after the last control takes the spare height, keeping the controls at the
    // top.
    grid->setRowStretch(row, 1);

    QObject::connect(m_login.required, &QCheckBox::clicked, page, [this] {
        UpdateData(true);
        m_login.OnRequiredClicked();
    });
    QObject::connect(m_login.manual, &QCheckBox::clicked, page, [this] { OnManualClicked(); });
}

void CWzd_1::DoDataExchange(CDataExchange& dx)
{
    dx.Text(m_name, m_strName);
    dx.Text(m_url, m_strUrl);
    dx.Check(m_login.required, m_bRequired);
    dx.Text(m_account, m_strAccount);
    dx.Text(m_password, m_strPassword);
    dx.Check(m_login.manual, m_bManual);
    dx.Check(m_login.remember, m_bRemember);
    dx.Text(m_loginUrl, m_strLoginUrl);
    // The profile id is taken only on a save whose earlier exchanges did not fail; when loading,
    // the combo is left to FillProfileCombo in OnInitDialog.
    if (dx.m_bSaveAndValidate && !dx.Failed())
        m_nProfileId = SelectedProfileId(m_profile);
}

bool CWzd_1::OnInitDialog()
{
    const bool ok = CSettingsPage::OnInitDialog();
    FillProfileCombo(m_profile, m_pProfiles, m_nProfileId);
    m_login.ApplyEnabledStates();
    return ok;
}

void CWzd_1::OnDestroy() { m_nProfileId = SelectedProfileId(m_profile); }

void CWzd_1::OnManualClicked()
{
    UpdateData(true);
    m_login.ApplyEnabledStates();
}

} // namespace kv
