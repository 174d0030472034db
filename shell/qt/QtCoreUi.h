#pragma once
// The program's CoreUi: message boxes, questions, the project password
// prompt, progress dialogs and the file and folder choosers as Qt dialogs
// owned by the main window, run as modal loops of the message layer.
#include "core/CoreUi.h"

class QWidget;

namespace kv {

class QtCoreUi : public CoreUi {
public:
    // `owner` may change later (the main window once it exists).
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ShowMessage(const std::string& text) override;
    int Ask(const std::string& text, AskButtons buttons) override;
    std::string ChooseFolder(const std::string& title, const std::string& start) override;
    std::string ChooseOpenFile(const std::string& title, const std::string& start,
                               const std::string& filter) override;
    std::string ChooseSaveFile(const std::string& title, const std::string& proposed,
                               const std::string& filter) override;
    bool AskPassword(const uint8_t* digest) override;
    std::unique_ptr<IProgress> CreateProgress(const std::string& caption) override;
    std::unique_ptr<IProgress> CreateRunningProgress(const std::string& caption) override;

private:
    QWidget* owner_ = nullptr;
};

} // namespace kv
