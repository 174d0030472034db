/*
 * Supplies the silent fallback behind theCoreUi and the default answers of CoreUi's optional
 * methods. SetCoreUi swaps an atomic pointer, and each theCoreUi call reads it anew, so a caller
 * that keeps the returned reference keeps whichever interface was installed at that moment.
 */
#include "core/CoreUi.h"

#include <atomic>

#include "platform/messages/MessageTypes.h"

namespace {

class NullProgress final : public kv::IProgress {
public:
    void Begin(int32_t) override {}
    void Step(int) override {}
    void PumpPending(int) override {}
    bool Cancelled() const override { return false; }
};

class SilentUi final : public CoreUi {
public:
    void ShowMessage(const std::string&) override {}
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override
    {
        return std::make_unique<NullProgress>();
    }
};

SilentUi theSilentUi;
// The pointer is not owned: an installed object must stay alive until another one, or null, is
// stored.
std::atomic<CoreUi*> theInstalledUi{nullptr};

} // namespace

int CoreUi::Ask(const std::string&, AskButtons buttons)
{
    // YesNoCancel also gets IDCANCEL, the same answer as OkCancel.
    return buttons == AskButtons::YesNo ? kv::IDNO : kv::IDCANCEL;
}

std::unique_ptr<kv::IProgress> CoreUi::CreateRunningProgress(const std::string& caption)
{
    return CreateProgress(caption);
}

std::string CoreUi::ChooseFolder(const std::string&, const std::string&)
{
    return {};
}

std::string CoreUi::ChooseOpenFile(const std::string&, const std::string&, const std::string&)
{
    return {};
}

std::string CoreUi::ChooseSaveFile(const std::string&, const std::string&, const std::string&)
{
    return {};
}

CoreUi& theCoreUi()
{
    CoreUi* ui = theInstalledUi.load();
    return ui ? *ui : theSilentUi;
}

void SetCoreUi(CoreUi* ui)
{
    theInstalledUi.store(ui);
}
