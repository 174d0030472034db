#pragma once
// The new-task wizard (dialog 384, "New task dialog"): the settings dialog
// with five pages describing a task, in any order.
//
// The project pane's new-task command then reads:
//   CDlgTaskWizard wizard(owner);
//   wizard.AddTaskPages(&profiles);
//   wizard.FillPages(start);              // the default record's options
//   wizard.m_pGeneral->m_strName = ...;   // name and URL from a drop or the clipboard
//   if (wizard.DoModal() == IDOK) {
//       TaskRecord task;
//       wizard.ReadPages(task);           // then id 1, tree check state 0
//       wizard.DestroyPages();
//       ... add the task
//   }
// Pages never selected hand back what FillPages put in. There is no other
// validation: an empty name or URL is accepted.
#include "core/TaskRecord.h"
#include "shell/qt/SettingsDialog.h"

class CProfileList;

namespace kv {

class CWzd_1;
class CWzd_2;
class CWzd_3;
class CWzd_4;
class CWzd_5;

class CDlgTaskWizard : public CSettingsDialog {
    Q_OBJECT
public:
    enum { IDD = 384 };
    static constexpr const char* kHelpPath = "Kestrovane.chm::picturetab2.htm>aux";

    explicit CDlgTaskWizard(QWidget* owner = nullptr);

    // Adds "General", "Followed Links", "Page URL Filter", "Picture URL
    // Filter" and "HTML Parser Script", sets the title and has the focus
    // start in the task name (1151).
    void AddTaskPages(const CProfileList* profiles);
    // Fills the pages from `start`: every field the pages show.
    void FillPages(const TaskRecord& start);
    // Writes the pages' values into `task`: texts within their fields, depth,
    // login mode, scopes, flags and profile id. The id, the tree check state
    // and the fields the pages do not show are left as they are.
    void ReadPages(TaskRecord& task) const;

    CWzd_1* m_pGeneral = nullptr;
    CWzd_2* m_pLinks = nullptr;
    CWzd_3* m_pPageFilter = nullptr;
    CWzd_4* m_pPictureFilter = nullptr;
    CWzd_5* m_pScript = nullptr;
};

} // namespace kv
