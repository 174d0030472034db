#pragma once
// What the dialog tests need around a dialog: the offscreen application, a
// CoreUi that records messages and answers questions and folder choosers
// from scripts, and a settings store in memory.
#include <QApplication>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreUi.h"
#include "platform/messages/MessageTypes.h"
#include "platform/settings/SettingsStore.h"
#include "tests/shell/QtTestApp.h"

namespace kvtest {

class DialogTestUi final : public CoreUi {
public:
    DialogTestUi()
    {
        TestApp();
        SetCoreUi(this);
        kv::SetProcessSettings(kv::MakeMemorySettingsStore());
    }
    ~DialogTestUi() override { SetCoreUi(nullptr); }

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int Ask(const std::string& text, AskButtons) override
    {
        questions.push_back(text);
        if (answers.empty())
            return kv::IDNO;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string ChooseFolder(const std::string& title, const std::string& start) override
    {
        chooserTitles.push_back(title);
        chooserStarts.push_back(start);
        return chosenFolder;
    }
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override { return nullptr; }

    std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<int> answers;  // answers to the next questions; then IDNO
    std::vector<std::string> chooserTitles, chooserStarts;
    std::string chosenFolder;
};

template <typename T = QWidget> T* Find(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// The widget that has the focus within the dialog (its focus widget, which
// Qt tracks without an active window).
inline QString FocusedId(QWidget& dialog)
{
    QWidget* w = dialog.focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace kvtest
