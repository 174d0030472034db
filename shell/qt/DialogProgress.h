#pragma once
// The storage and queue code's progress interface on the shell's progress
// dialogs: the dialog opens over the owner when made and is destroyed with
// this object.
#include <memory>
#include <string>

#include "platform/progress/IProgress.h"

class QWidget;

namespace kv {

class CItemProgressDlg;

class DialogProgress : public IProgress {
public:
    // Takes a dialog that is not yet created; creates and shows it over `owner`.
    DialogProgress(std::unique_ptr<CItemProgressDlg> dialog, QWidget* owner);
    ~DialogProgress() override;

    void Begin(int32_t total) override;
    void Step(int kind) override;
    void PumpPending(int count) override;
    bool Cancelled() const override;

    CItemProgressDlg& Dialog() { return *dialog_; }

private:
    std::unique_ptr<CItemProgressDlg> dialog_;
};

// The maintenance progress dialog; an empty caption keeps the dialog's own.
std::unique_ptr<IProgress> CreateMaintanceProgress(QWidget* owner, const std::string& caption = {});
// The bare progress dialog of the picture views' walks, with this caption.
std::unique_ptr<IProgress> CreateRuningProgress(QWidget* owner, const std::string& caption);
// The progress dialog of reloading a paused queue.
std::unique_ptr<IProgress> CreatePauseLoadProgress(QWidget* owner);

} // namespace kv
