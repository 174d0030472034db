#include "core/CoreUi.h"

#include <atomic>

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
std::atomic<CoreUi*> theInstalledUi{nullptr};

} // namespace

CoreUi& theCoreUi()
{
    CoreUi* ui = theInstalledUi.load();
    return ui ? *ui : theSilentUi;
}

void SetCoreUi(CoreUi* ui)
{
    theInstalledUi.store(ui);
}
