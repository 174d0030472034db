/*
 * Implements the modal dialog base and the helpers the program's dialogs share. Init registers the
 * dialog as a message-layer window and runs OnInitDialog once, and DoModal calls Init before the
 * modal loop and turns Qt's Accepted and Rejected into IDOK and IDCANCEL. WndProc maps WM_CLOSE
 * and WM_COMMAND onto reject, OnOK or a button click, so a posted message acts as the matching
 * control would. The free functions focus a failing field, build the too-long-text message, set
 * "..." button images and add the OK, Cancel and Help box.
 */
#include "shell/qt/ModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "browser/qt/ControlIcons.h"
#include "core/CoreUi.h"
#include "platform/help/Help.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "res/Strings.h"
#include "shell/qt/DataExchange.h"
#include "platform/ui/qt/DialogButtons.h"

namespace kv {

CModalDialog::CModalDialog(int idd, QWidget* parent) : QDialog(parent)
{
    // The dialog is named "dlg" plus its id, e.g. dlg434, while its controls carry bare numbers
    // that Control() looks up.
    setObjectName(QStringLiteral("dlg%1").arg(idd));
}

CModalDialog::~CModalDialog() { UnregisterWidget(this); }

void CModalDialog::Init()
{
    // Registration and the once-only flag are checked apart, so a later call neither registers
    // again nor reruns OnInitDialog.
    if (!hwnd_)
        hwnd_ = RegisterWidget(this, this, 0);
    if (initialised_)
        return;
    initialised_ = true;
    OnInitDialog();
}

int CModalDialog::DoModal()
{
    Init();
    const int result = RunModalDialog(*this);
    // Other results pass through unchanged, such as the -1 left when a quit message ended the
    // loop.
    return result == QDialog::Accepted ? IDOK : result == QDialog::Rejected ? IDCANCEL : result;
}

QWidget* CModalDialog::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

bool CModalDialog::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

LRESULT CModalDialog::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_CLOSE) {
        reject();
        return 0;
    }
    if (message != WM_COMMAND)
        return 0;
    // The command id is the low word of wParam; ids other than OK and Cancel click a matching
    // button, and a disabled button ignores the command.
    const int id = static_cast<int>(LOWORD(wParam));
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        reject();
    } else if (auto* button = qobject_cast<QAbstractButton*>(Control(id))) {
        if (button->isEnabled())
            button->click();
    }
    return 0;
}

bool FocusOn(QWidget* control)
{
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->selectAll();
    }
    // Returning false lets a validation step end with return FocusOn(control) as its failure
    // result.
    return false;
}

bool FailOn(QWidget* control, const std::string& message)
{
    theCoreUi().ShowMessage(message);
    return FocusOn(control);
}

std::string FieldTooLongMessage(std::string_view text, size_t maxBytes)
{
    for (unsigned char c : text) {
        // A byte of 0x80 or more means non-ASCII UTF-8 text, whose byte count exceeds its letter
        // count, so a message about bytes replaces the string-table one.
        if (c >= 0x80) {
            // Characters and bytes differ: say what the limit is made of.
            return "Please enter a shorter text: at most " + std::to_string(maxBytes) +
                   " bytes can be stored, and letters other than plain English ones take 2 to 4 bytes each.";
        }
    }
    std::string message = LoadString(61716);
    // Only the first "%1" gets the limit; a text without one is returned as loaded.
    const size_t at = message.find("%1");
    if (at != std::string::npos)
        message.replace(at, 2, std::to_string(maxBytes));
    return message;
}

void SetFolderButtonImage(QAbstractButton* button)
{
    button->setIcon(FolderIcon());
    button->setText(QString());
    button->setToolTip(QStringLiteral("..."));
}

void SetTemplateButtonImage(QAbstractButton* button)
{
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    button->setText(QString());
    button->setToolTip(QStringLiteral("..."));
}

void AddDialogButtons(CModalDialog* dialog, QBoxLayout* layout, unsigned helpContext, Qt::Orientation orientation)
{
    QDialogButtonBox* buttons = NewOkCancelButtons(dialog, [dialog] { dialog->OnOK(); }, orientation);
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    // The id 1150 as objectName lets Control(1150) and WM_COMMAND 1150 reach the Help button.
    help->setObjectName(QStringLiteral("1150"));
    help->setVisible(helpContext != 0);
    if (helpContext != 0)
        QObject::connect(help, &QPushButton::clicked, dialog,
                         [helpContext] { ShowHelpTopic(HelpContextTopic(helpContext)); });
    layout->addWidget(buttons);
}

} // namespace kv
