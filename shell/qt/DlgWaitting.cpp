/*
 * Runs the wait dialog while a run's control thread winds down. DoModal registers the dialog for
 * window messages, starts the polling timer through OnInitDialog and blocks in the modal loop.
 * WndProc hands WM_TIMER to OnTimer, which re-arms the timer on every tick until the thread test
 * reports the end and accepts the dialog. Cancel, Escape and the close box reject it through
 * reject.
 */
#include "shell/qt/DlgWaitting.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/qt/XProgress.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"

namespace kv {

// Object names carry the control ids as text. The Cancel button is both default and auto-default,
// so Enter cancels the wait.
CDlgWaitting::CDlgWaitting(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Waitting..."));
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    group_ = new QGroupBox(this);
    group_->setObjectName(QStringLiteral("1127"));
    auto* inner = new QVBoxLayout(group_);
    progress_ = new CXProgress(group_, 1130);
    inner->addWidget(progress_);

    auto* note1 = new QLabel(
        QStringLiteral("You can press Cancel button to cancel the waitting after 5 Minutes. "), this);
    auto* note2 = new QLabel(QStringLiteral(
        "Note: If you cancel the waiting, maybe Kestrovane can't release resources(Memory, Connections, etc.) "
        "correctly, so we recommand you to restart Kestrovane after cancel the waiting."), this);
    note1->setWordWrap(true);
    note2->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setDefault(true);
    cancel->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgWaitting::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group_);
    layout->addWidget(note1);
    layout->addWidget(note2);
    layout->addWidget(buttons);
}

CDlgWaitting::~CDlgWaitting() { UnregisterWidget(this); }

int CDlgWaitting::DoModal()
{
    // The dialog is registered once, on the first run, and the destructor unregisters it.
    if (!hwnd_)
        hwnd_ = RegisterWidget(this, this, 0);
    OnInitDialog();
    const int result = RunModalDialog(*this);
    // The timer may still be armed when Cancel ends the loop, so it is stopped here.
    KillTimer(hwnd_, kTimerId);
    // Qt's accepted and rejected codes become IDOK and IDCANCEL; any other code, such as the -1 of
    // a quit, passes through.
    return result == QDialog::Accepted ? IDOK : result == QDialog::Rejected ? IDCANCEL : result;
}

bool CDlgWaitting::OnInitDialog()
{
    // Without a thread test no timer starts, so only Cancel can end the dialog.
    if (!m_threadRunning)
        return false;
    group_->setTitle(m_nMode == 1 ? QStringLiteral("Waitting for Abort...") : QStringLiteral("Waitting for Pause..."));
    progress_->SetRange32(0, m_nTotal);
    progress_->SetPos(0);
    SetTimer(hwnd_, kTimerId, kTimerMs);
    m_nLastPos = 0;
    return true;
}

void CDlgWaitting::OnTimer(UINT_PTR id)
{
    if (id != kTimerId)
        return;
    // Each tick stops the timer and starts it again at the end, so ticks never pile up while a
    // step runs.
    KillTimer(hwnd_, kTimerId);
    if (!m_threadRunning()) {
        done(QDialog::Accepted);
        return;
    }
    const long active = m_activeItems ? m_activeItems() : 0;
    // The bar counts workers that are done: with 8 workers and 3 links still active it stands at
    // 5. Without a count it shows full.
    const int pos = static_cast<int>(m_nTotal - active);
    if (pos != m_nLastPos) {
        m_nLastPos = pos;
        progress_->SetPos(pos);  // repaints at once when the bar moves
    }
    SetTimer(hwnd_, kTimerId, kTimerMs);
}

void CDlgWaitting::reject() { done(QDialog::Rejected); }

LRESULT CDlgWaitting::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_TIMER)
        OnTimer(wParam);
    return 0;
}

} // namespace kv
