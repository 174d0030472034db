#pragma once
// "Welcome" (dialog 431): start with a new empty project or open one of the
// recent projects.
//
// Use (application start-up, no project named on the command line):
//     CDlgStartup dlg(parent);
//     dlg.m_projects = recent;          // (path, title) pairs, at most 16 kept
//     if (dlg.DoModal() == IDOK) {
//         if (dlg.m_nChoice == 0)       create a new project
//         else if (!dlg.m_strResult.empty()) open dlg.m_strResult
//         else                          show the open-project file dialog
//     }
// OK writes PROJECT NPDSTARTUP (0 when "Don't show this dialog again" is
// checked, else 1) and keeps theOptions in step; Cancel writes nothing.
//
// Control ids: "Create a new &empty project" 1177, "Open an e&xisting
// project" 1178, recent list 1164 (first row "More Project..."), "Don't
// show this dialog again" 1065, icons 410 and 411; OK 1, Cancel 2.
#include <string>
#include <utility>
#include <vector>

#include "shell/qt/ModalDialog.h"

class QButtonGroup;
class QCheckBox;
class QTableWidget;

namespace kv {

class CDlgStartup : public CModalDialog {
    Q_OBJECT
public:
    enum { IDD = 431 };
    static constexpr size_t kMaxProjects = 16;

    explicit CDlgStartup(QWidget* parent = nullptr);

    int m_nChoice = 1;      // 0 new empty project, 1 open an existing one
    int m_bDontShow = 0;
    std::vector<std::pair<std::string, std::string>> m_projects;  // (path, title)
    std::string m_strResult;

    void OnOK() override;

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    QButtonGroup* choice_ = nullptr;
    QCheckBox* dontShow_ = nullptr;
    QTableWidget* list_ = nullptr;
};

} // namespace kv
