#pragma once
// What the program's code needs from the user interface: message boxes and
// questions, the project password prompt, progress dialogs and the file and
// folder choosers. The shell installs its implementation with SetCoreUi;
// tests install fakes that answer. Without one, messages go nowhere, every
// question is answered with its "no" (Cancel, No), the password prompt counts
// as cancelled, choosers are cancelled and progress never cancels.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/progress/IProgress.h"

// The buttons of a question box.
enum class AskButtons { OkCancel, YesNo, YesNoCancel };

class CoreUi {
public:
    virtual ~CoreUi() = default;
    // A message box with OK.
    virtual void ShowMessage(const std::string& text) = 0;
    // A question box; answers IDOK, IDCANCEL, IDYES or IDNO (platform/messages
    // values). The silent default answers IDCANCEL, or IDNO for Yes/No.
    virtual int Ask(const std::string& text, AskButtons buttons);
    // Folder and file choosers: the chosen path, or empty when cancelled.
    // `filter` is a Qt name filter ("Picture File (*.jpg)"); empty for all files.
    virtual std::string ChooseFolder(const std::string& title, const std::string& start);
    virtual std::string ChooseOpenFile(const std::string& title, const std::string& start,
                                       const std::string& filter);
    // Does not ask before an existing file is chosen: the callers never
    // replace a file, they give theirs a free numbered name.
    virtual std::string ChooseSaveFile(const std::string& title, const std::string& proposed,
                                       const std::string& filter);
    // The project password prompt: true once the user typed a password whose
    // digest matches `digest` (16 bytes; see CProject::PasswordMatches),
    // false when the user gave up.
    virtual bool AskPassword(const uint8_t* digest) = 0;
    // A progress dialog with this caption, shown while a long pass runs.
    virtual std::unique_ptr<kv::IProgress> CreateProgress(const std::string& caption) = 0;
    // The bare progress dialog (a bar and Cancel) of the picture views' walks
    // with this title; CreateProgress's dialog unless overridden.
    virtual std::unique_ptr<kv::IProgress> CreateRunningProgress(const std::string& caption);
};

// The installed interface (never null: a silent one when none is installed).
CoreUi& theCoreUi();
// Installs `ui` (not owned; null restores the silent one).
void SetCoreUi(CoreUi* ui);
