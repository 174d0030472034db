/*
 * Puts a shell progress dialog behind IProgress. The constructor takes ownership of the dialog,
 * creates it over the owner and shows it. Begin, Step and Cancelled go straight to the dialog, and
 * PumpPending handles window messages so the dialog can repaint and take a Cancel during long
 * work. The factory functions each build one kind of dialog and wrap it.
 */
#include "shell/qt/DialogProgress.h"

#include "platform/messages/Pumps.h"
#include "platform/text/Text.h"
#include "shell/qt/MaintanceDlg.h"
#include "shell/qt/PauseLoad.h"
#include "shell/qt/RuningDlg.h"

namespace kv {

DialogProgress::DialogProgress(std::unique_ptr<CItemProgressDlg> dialog, QWidget* owner)
    : dialog_(std::move(dialog))
{
    // The dialog must not be created yet; Create has to run before show.
    dialog_->Create(owner);
    dialog_->show();
}

DialogProgress::~DialogProgress() = default;

void DialogProgress::Begin(int32_t total) { dialog_->Begin(total); }

void DialogProgress::Step(int kind) { dialog_->Step(kind); }

void DialogProgress::PumpPending(int count)
{
    // Handles exactly `count` messages for the dialog's handle; a count of 0 or less handles none.
    for (int i = 0; i < count; ++i)
        PumpWindowMessage(dialog_->GetSafeHwnd());
}

bool DialogProgress::Cancelled() const { return dialog_->IsCancelled(); }

std::unique_ptr<IProgress> CreateMaintanceProgress(QWidget* owner, const std::string& caption)
{
    auto dialog = std::make_unique<CMaintanceDlg>();
    // An empty caption keeps the dialog's own title; CreateRuningProgress below sets the caption
    // even when it is empty.
    if (!caption.empty())
        dialog->setWindowTitle(QString::fromStdString(DisplayUtf8(caption)));
    return std::make_unique<DialogProgress>(std::move(dialog), owner);
}

std::unique_ptr<IProgress> CreateRuningProgress(QWidget* owner, const std::string& caption)
{
    auto dialog = std::make_unique<CRuningDlg>();
    dialog->setWindowTitle(QString::fromStdString(DisplayUtf8(caption)));
    return std::make_unique<DialogProgress>(std::move(dialog), owner);
}

std::unique_ptr<IProgress> CreatePauseLoadProgress(QWidget* owner)
{
    return std::make_unique<DialogProgress>(std::make_unique<CPauseLoad>(), owner);
}

} // namespace kv
