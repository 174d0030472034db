#pragma once
// The progress dialog of the picture search (dialog 360), and the search
// itself as the main window runs it: the pass over the project's pictures
// with this dialog showing the counts and offering Cancel.
#include <functional>

#include "browser/PictureSearch.h"
#include "shell/qt/ItemProgressDlg.h"

class CPictureList;

namespace kv {

class CSearchingDlg : public CItemProgressDlg {
    Q_OBJECT
public:
    enum { IDD = 360 };
    explicit CSearchingDlg(QWidget* parent = nullptr);

    void SetTotal(int32_t count) { Begin(count); }
};

// Searches `project` into `results` while a CSearchingDlg over `owner`
// shows the progress; the user interface is served in short slices. True
// when the pass ended, false when the user cancelled (`results` is then
// empty). `dialogMade`, when given, sees the dialog once it shows (tests).
bool SearchWithProgress(QWidget* owner, const CPictureList& project, const SearchCriteria& criteria,
                        const ProfileRecord* profile, CPictureList& results,
                        const std::function<void(CSearchingDlg&)>& dialogMade = {});

} // namespace kv
