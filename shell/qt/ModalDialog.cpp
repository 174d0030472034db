#include "shell/qt/ModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>

#include "core/CoreUi.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {

CModalDialog::CModalDialog(int idd, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(idd));
}

CModalDialog::~CModalDialog() { UnregisterWidget(this); }

void CModalDialog::Init()
{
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
    return result == QDialog::Accepted ? IDOK : result == QDialog::Rejected ? IDCANCEL : result;
}

QWidget* CModalDialog::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

LRESULT CModalDialog::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_CLOSE) {
        reject();
        return 0;
    }
    if (message != WM_COMMAND)
        return 0;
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

QString ToQString(std::string_view bytes)
{
    const std::string shown = DisplayUtf8(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string ToBytes(const QString& text)
{
    return text.toUtf8().toStdString();
}

bool FocusOn(QWidget* control)
{
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->selectAll();
    }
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
        if (c >= 0x80) {
            // Characters and bytes differ: say what the limit is made of.
            return "Please enter a shorter text: at most " + std::to_string(maxBytes) +
                   " bytes can be stored, and letters other than plain English ones take 2 to 4 bytes each.";
        }
    }
    std::string message = LoadString(61716);
    const size_t at = message.find("%1");
    if (at != std::string::npos)
        message.replace(at, 2, std::to_string(maxBytes));
    return message;
}

bool CheckFieldBytes(QLineEdit* edit, size_t maxBytes)
{
    const std::string bytes = ToBytes(edit->text());
    if (bytes.size() <= maxBytes)
        return true;
    return FailOn(edit, FieldTooLongMessage(bytes, maxBytes));
}

bool GetIntInRange(QLineEdit* edit, int lo, int hi, int& value)
{
    bool ok = false;
    const long long v = edit->text().trimmed().toLongLong(&ok);
    if (!ok)
        return FailOn(edit, LoadString(61712));
    if (v < lo || v > hi) {
        std::string message = LoadString(61714);
        message.replace(message.find("%1"), 2, std::to_string(lo));
        message.replace(message.find("%2"), 2, std::to_string(hi));
        return FailOn(edit, message);
    }
    value = static_cast<int>(v);
    return true;
}

void SetFolderButtonImage(QAbstractButton* button)
{
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setText(QString());
    button->setToolTip(QStringLiteral("..."));
}

void SetTemplateButtonImage(QAbstractButton* button)
{
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    button->setText(QString());
    button->setToolTip(QStringLiteral("..."));
}

} // namespace kv
