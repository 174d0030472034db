#pragma once
// A CoreUi that records every message and question and answers from a script:
// questions in order (then the silent "no"), folder and save choosers with
// the given paths (the save chooser's scripted ones first).
#include <deque>
#include <string>
#include <vector>

#include "core/CoreUi.h"
#include "platform/messages/MessageTypes.h"

namespace kvtest {

class ScriptedUi final : public CoreUi {
public:
    ScriptedUi() { SetCoreUi(this); }
    ~ScriptedUi() override { SetCoreUi(nullptr); }

    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int Ask(const std::string& text, AskButtons buttons) override
    {
        questions.push_back(text);
        if (answers.empty())
            return buttons == AskButtons::YesNo ? kv::IDNO : kv::IDCANCEL;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string ChooseFolder(const std::string& title, const std::string& start) override
    {
        chooserTitles.push_back(title);
        chooserStarts.push_back(start);
        return folderAnswer;
    }
    std::string ChooseSaveFile(const std::string& title, const std::string& proposed,
                               const std::string& filter) override
    {
        chooserTitles.push_back(title);
        chooserStarts.push_back(proposed);
        filters.push_back(filter);
        // A dialog shown over and over is given up, so a loop fails its test
        // instead of hanging it.
        if (filters.size() > kMaxSaveShows)
            return std::string();
        if (!saveAnswers.empty()) {
            std::string answer = saveAnswers.front();
            saveAnswers.pop_front();
            return answer;
        }
        return saveAnswer;
    }
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override { return nullptr; }

    std::vector<std::string> messages, questions, chooserTitles, chooserStarts, filters;
    std::deque<int> answers;
    std::string folderAnswer;
    std::string saveAnswer;
    std::deque<std::string> saveAnswers;  // answered first, in order; then saveAnswer
    static constexpr size_t kMaxSaveShows = 100;
};

} // namespace kvtest
