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
// for every picture: a pass over many pictures is then not slowed down by
// the event loop, and the dialog still paints and takes Cancel.
class DialogSearchProgress : public ISearchProgress {
public:
    explicit DialogSearchProgress(CSearchingDlg& dialog) : dialog_(dialog) {}
    void SetTotal(int64_t count) override { dialog_.SetTotal(static_cast<int32_t>(count)); }
    void Step(int notMatched) override { dialog_.Step(notMatched); }
    bool Cancelled() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (first_ || now - last_ >= kSlice) {
            first_ = false;
            for (int i = 0; i < 5; ++i)
                PumpWindowMessage(dialog_.GetSafeHwnd());
            last_ = std::chrono::steady_clock::now();
        }
        return dialog_.IsCancelled();
    }

private:
    static constexpr std::chrono::milliseconds kSlice{20};
    CSearchingDlg& dialog_;
    bool first_ = true;
    std::chrono::steady_clock::time_point last_;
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
    DialogSearchProgress progress(dialog);
    const bool completed = RunPictureSearch(project, criteria, profile, results, &progress);
    dialog.hide();
    return completed;
}

} // namespace kv
