#pragma once
// The "Project Properties" dialog (432): the open project's settings, less
// the place of its file. It reads and writes no setting of the program.
//
// Use (the main frame's project-properties command):
//     CDlgPProperty dlg(parent);
//     dlg.m_strName = theProject.GetTitle();
//     dlg.m_strPicFolder = theProject.GetPictureFolder();
//     dlg.m_nNamingMode = theProject.GetNamingMode();
//     dlg.m_nFolderMode = theProject.GetFolderMode();
//     dlg.m_bFileTime = theProject.GetFileTimeFlag();
//     dlg.m_bKeepDupes = theProject.GetKeepDuplicates();
//     dlg.m_strTemplate = theProject.GetTemplate();
//     if (dlg.DoModal() == IDOK) { the setters with the same members, SetDirty(), Save() }
// After IDOK the picture folder ends in "/" and exists, and every text fits
// its field in the project file (longer texts are refused, never cut).
#include "shell/qt/DlgProjectForm.h"

namespace kv {

class CDlgPProperty : public CDlgProjectForm {
    Q_OBJECT
public:
    enum { IDD = 432 };
    explicit CDlgPProperty(QWidget* parent = nullptr);

    void OnOK() override;

protected:
    void OnInitDialog() override;
};

} // namespace kv
