#include "shell/qt/QtCoreUi.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>

#include "platform/messages/MessageTypes.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/text/Text.h"
#include "shell/qt/DialogProgress.h"
#include "shell/qt/PassWDDlg.h"

namespace kv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(DisplayUtf8(s)); }

// The program's message boxes carry its name as their caption.
constexpr const char* kCaption = "Kestrovane";

std::string Chosen(QFileDialog& dialog)
{
    if (RunModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

} // namespace

void QtCoreUi::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, kCaption, Q(text), QMessageBox::Ok, owner_);
    RunModalDialog(box);
}

int QtCoreUi::Ask(const std::string& text, AskButtons buttons)
{
    QMessageBox::StandardButtons set = QMessageBox::Ok | QMessageBox::Cancel;
    if (buttons == AskButtons::YesNo)
        set = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == AskButtons::YesNoCancel)
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, kCaption, Q(text), set, owner_);
    RunModalDialog(box);
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return buttons == AskButtons::YesNo ? IDNO : IDCANCEL;
    }
}

std::string QtCoreUi::ChooseFolder(const std::string& title, const std::string& start)
{
    QFileDialog dialog(owner_, Q(title), Q(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return Chosen(dialog);
}

std::string QtCoreUi::ChooseOpenFile(const std::string& title, const std::string& start, const std::string& filter)
{
    QFileDialog dialog(owner_, Q(title), Q(start), Q(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Chosen(dialog);
}

std::string QtCoreUi::ChooseSaveFile(const std::string& title, const std::string& proposed, const std::string& filter)
{
    QFileDialog dialog(owner_, Q(title), Q(proposed), Q(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The callers ask before they replace a file (and a move or copy that is
    // not told to replace takes a free name instead).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return Chosen(dialog);
}

bool QtCoreUi::AskPassword(const uint8_t* digest)
{
    // The dialog stays open after a wrong password ("Invalidate Password")
    // and ends with OK only when it matches; Cancel gives up.
    CPassWDDlg dlg(owner_);
    std::copy_n(digest, dlg.m_digest.size(), dlg.m_digest.begin());
    return dlg.DoModal() == IDOK;
}

std::unique_ptr<IProgress> QtCoreUi::CreateProgress(const std::string& caption)
{
    return CreateMaintanceProgress(owner_, caption);
}

std::unique_ptr<IProgress> QtCoreUi::CreateRunningProgress(const std::string& caption)
{
    return CreateRuningProgress(owner_, caption);
}

} // namespace kv
