#pragma once
// A CoreUi for tests: records messages, answers the password prompt with a
// typed password (or a cancel), and hands out progress that counts its calls
// and can cancel before a given item.
#include <cstdint>
#include <memory>
#include <string>
#include <deque>
#include <functional>
#include <vector>

#include "core/CoreUi.h"
#include "core/Project.h"

namespace kvtest {

struct ProgressLog {
    std::string caption;
    int32_t total = -1;
    int steps1 = 0;
    int steps0 = 0;
    int pumps = 0;
    int polls = 0;
};

class FakeProgress final : public kv::IProgress {
public:
    FakeProgress(ProgressLog& log, int cancelAtPoll) : log_(log), cancelAtPoll_(cancelAtPoll) {}
    void Begin(int32_t total) override { log_.total = total; }
    void Step(int kind) override
    {
        (kind == 1 ? log_.steps1 : log_.steps0)++;
        if (onStep)
            onStep(log_.steps1 + log_.steps0);
    }
    void PumpPending(int count) override { log_.pumps += count; }
    bool Cancelled() const override { return cancelAtPoll_ >= 0 && ++log_.polls > cancelAtPoll_; }

    std::function<void(int stepsSoFar)> onStep;  // runs after each step

private:
    ProgressLog& log_;
    int cancelAtPoll_;
};

class FakeCoreUi final : public CoreUi {
public:
    FakeCoreUi() { SetCoreUi(this); }
    ~FakeCoreUi() override { SetCoreUi(nullptr); }

    void ShowMessage(const std::string& text) override
    {
        messages.push_back(text);
        if (whileShown)
            whileShown();
    }
    std::function<void()> whileShown;  // runs as if while a message box waits
    int Ask(const std::string& text, AskButtons buttons) override
    {
        asked.push_back(text);
        return askAnswer != 0 ? askAnswer : CoreUi::Ask(text, buttons);
    }
    std::vector<std::string> asked;
    int askAnswer = 0;  // 0: the silent default
    bool AskPassword(const uint8_t* digest) override
    {
        ++passwordPrompts;
        return !cancelPassword && CProject::PasswordMatches(digest, typedPassword);
    }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string& caption) override
    {
        progress.push_back(ProgressLog{});
        progress.back().caption = caption;
        return std::make_unique<FakeProgress>(progress.back(), cancelAtPoll);
    }

    std::vector<std::string> messages;
    std::string typedPassword;
    bool cancelPassword = false;
    int passwordPrompts = 0;
    int cancelAtPoll = -1;  // cancel when polled for this many items already done
    std::deque<ProgressLog> progress;  // a deque: the fakes point into it
};

} // namespace kvtest
