#pragma once
// What the storage code needs from the user interface: a message box, the
// project password prompt and a progress dialog. The shell installs its
// implementation with SetCoreUi; tests install fakes. Without one, messages
// go nowhere, the password prompt counts as cancelled and progress never
// cancels.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/progress/IProgress.h"

class CoreUi {
public:
    virtual ~CoreUi() = default;
    // A message box with OK.
    virtual void ShowMessage(const std::string& text) = 0;
    // The project password prompt: true once the user typed a password whose
    // digest matches `digest` (16 bytes; see CProject::PasswordMatches),
    // false when the user gave up.
    virtual bool AskPassword(const uint8_t* digest) = 0;
    // A progress dialog with this caption, shown while a long pass runs.
    virtual std::unique_ptr<kv::IProgress> CreateProgress(const std::string& caption) = 0;
};

// The installed interface (never null: a silent one when none is installed).
CoreUi& theCoreUi();
// Installs `ui` (not owned; null restores the silent one).
void SetCoreUi(CoreUi* ui);
