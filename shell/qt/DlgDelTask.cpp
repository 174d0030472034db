/*
 * Asks whether to remove a task, using a plain QDialog that is also a message target. DoModal
 * registers the widget when it has no handle, loads the checkbox from DEFAULT/KEEPPICS through
 * OnInitDialog and runs the modal loop. "&Yes" goes through OnOK, which stores the checkbox and
 * accepts. Cancel rejects without writing anything. The destructor unregisters the widget.
 */
#include "shell/qt/DlgDelTask.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"

namespace kv {

CDlgDelTask::CDlgDelTask(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Remove Task..."));
    auto* text = new QLabel(QStringLiteral("Are you sure to remove this task?"), this);
    keep_ = new QCheckBox(QStringLiteral("Keep downloaded pictures"), this);
    keep_->setObjectName(QStringLiteral("1065"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(QStringLiteral("&Yes"), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("1"));
    yes->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // The accepted signal goes to OnOK so that the setting is written; accept() is overridden to
    // do the same.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDelTask::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(keep_);
    layout->addWidget(buttons);
}

CDlgDelTask::~CDlgDelTask() { UnregisterWidget(this); }

int CDlgDelTask::DoModal()
{
    // Registers only when there is no handle yet, so calling DoModal again does not register the
    // widget twice.
    if (!WidgetHandle(this))
        RegisterWidget(this, this, 0);
    OnInitDialog();
    return RunModalDialog(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDlgDelTask::OnInitDialog()
{
    // A missing setting gives 1 (keep the pictures); any nonzero value checks the box.
    m_bKeepPics = theSettings().GetInt("DEFAULT", "KEEPPICS", 1);
    keep_->setChecked(m_bKeepPics != 0);
    return true;
}

void CDlgDelTask::OnOK()
{
    m_bKeepPics = keep_->isChecked() ? 1 : 0;
    // The choice is saved before the dialog closes, and only on Yes.
    theSettings().WriteInt("DEFAULT", "KEEPPICS", m_bKeepPics);
    done(QDialog::Accepted);
}

// Handles no messages and returns 0 for every one.
LRESULT CDlgDelTask::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
