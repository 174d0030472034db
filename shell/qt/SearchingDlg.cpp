#include "shell/qt/SearchingDlg.h"

#include <chrono>

#include "platform/messages/Pumps.h"

namespace kv {

CSearchingDlg::CSearchingDlg(QWidget* parent)
    : CItemProgressDlg({IDD, QStringLiteral("Searching pictures..."), QString(), QStringLiteral("Total pictures:"),
                        QStringLiteral("No march:"), QStringLiteral("March:")},
                       parent)
{
}

namespace {

// Serves the dialog's messages (five at a time) every few milliseconds, not
// for every picture, and shows the counts then: a pass over many pictures is
// not slowed down by the event loop or by repainting labels, and the dialog
// still paints and takes Cancel.
class DialogSearchProgress : public ISearchProgress {
public:
    explicit DialogSearchProgress(CSearchingDlg& dialog) : dialog_(dialog) {}
    ~DialogSearchProgress() override { ShowSteps(); }
    void SetTotal(int64_t count) override { dialog_.SetTotal(static_cast<int32_t>(count)); }
    void Step(int notMatched) override { ++(notMatched ? notMatched_ : matched_); }
    bool Cancelled() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (first_ || now - last_ >= kSlice) {
            first_ = false;
            ShowSteps();
            for (int i = 0; i < 5; ++i)
                PumpWindowMessage(dialog_.GetSafeHwnd());
            last_ = std::chrono::steady_clock::now();
        }
        return dialog_.IsCancelled();
    }

private:
    void ShowSteps()
    {
        if (matched_ || notMatched_)
            dialog_.Steps(matched_, notMatched_);
        matched_ = notMatched_ = 0;
    }

    static constexpr std::chrono::milliseconds kSlice{20};
    CSearchingDlg& dialog_;
    bool first_ = true;
    std::chrono::steady_clock::time_point last_;
    int32_t matched_ = 0;     // steps of kind 0 ("March:") not shown yet
    int32_t notMatched_ = 0;  // steps of kind 1 ("No march:")
};

} // namespace

bool SearchWithProgress(QWidget* owner, const CPictureList& project, const SearchCriteria& criteria,
                        const ProfileRecord* profile, CPictureList& results,
                        const std::function<void(CSearchingDlg&)>& dialogMade)
{
    CSearchingDlg dialog;
    dialog.Create(owner);
    dialog.show();
    if (dialogMade)
        dialogMade(dialog);
    bool completed = false;
    {
        DialogSearchProgress progress(dialog);
        completed = RunPictureSearch(project, criteria, profile, results, &progress);
    }
    dialog.hide();
    return completed;
}

} // namespace kv
