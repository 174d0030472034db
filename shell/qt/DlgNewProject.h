#pragma once
// The "New Project" dialog (430): the settings of a project that does not
// exist yet, and the path of its file.
//
// Use (the project pane's new-project command):
//     CDlgNewProject dlg(parent);
//     if (dlg.DoModal() == IDOK)
//         create dlg.m_strProjectPath with title dlg.m_strName, picture folder
//         dlg.m_strPicFolder (ends in "/"), dlg.m_nNamingMode, dlg.m_nFolderMode,
//         dlg.m_bFileTime, dlg.m_bKeepDupes and dlg.m_strTemplate.
// The dialog starts from the values of its last OK (settings section PROJECT:
// LASTPICPATH, LASTPICFOLDER, CUSTSTRING, LASTFNAMETYPE, LASTFOLDERTYPE), the
// project folder defaulting to the user's pictures folder; the two check
// boxes start clear. OK checks the entries, creates missing folders after a
// question, refuses a project file that exists already and writes those five
// values plus LASTFDATETYPE and LASTDUPETYPE. The project file itself is the
// caller's to create.
#include "shell/qt/DlgProjectForm.h"

namespace kv {

class CDlgNewProject : public CDlgProjectForm {
    Q_OBJECT
public:
    enum { IDD = 430 };
    explicit CDlgNewProject(QWidget* parent = nullptr);

    std::string m_strProjectFolder;  // ends in "/" after IDOK
    std::string m_strProjectPath;    // set on IDOK: folder + file stem + ".kvp"
    int m_bNewProject = 1;

    void OnOK() override;

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void OnNameOrFolderEdited();
    void OnProjectFolderButton();
    void DerivePictureFolder();
};

} // namespace kv
