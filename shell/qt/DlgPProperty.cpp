/*
 * Edits an open project's settings in the shared form, with the project-folder row hidden and
 * disabled because the file's place cannot change here. OnInitDialog shows the values the caller
 * set. OnOK requires a name and a picture folder, adds the trailing "/", refuses a folder longer
 * than kFolderBytes, creates a missing one after asking, and ends with IDOK.
 */
#include "shell/qt/DlgPProperty.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "browser/FolderField.h"

namespace kv {

CDlgPProperty::CDlgPProperty(QWidget* parent) : CDlgProjectForm(IDD, false, parent)
{
    setWindowTitle(QStringLiteral("Project Properties"));
    for (QWidget* w : {static_cast<QWidget*>(projectFolderLabel_), static_cast<QWidget*>(projectFolder_),
                       static_cast<QWidget*>(projectBrowse_)}) {
        w->hide();
        w->setEnabled(false);
    }
}

void CDlgPProperty::OnInitDialog()
{
    EnableTemplate(m_nNamingMode == 3);
    UpdateData(false);
}

void CDlgPProperty::OnOK()
{
    if (!UpdateData(true))
        return;
    if (m_strName.empty()) {
        FailOn(name_, "Please enter the project name.");
        return;
    }
    if (m_strPicFolder.empty()) {
        FailOn(picFolder_, "Please select the default picture destination folder.");
        return;
    }
    std::string folder = m_strPicFolder;
    AddTrailingSeparator(folder);
    if (folder.size() > kFolderBytes) {
        FailOn(picFolder_, FieldTooLongMessage(folder, kFolderBytes));
        return;
    }
    if (!EnsureFolder(folder, picFolder_))
        return;
    // The member takes the folder only once it exists, in its "/"-ended form.
    m_strPicFolder = folder;
    EndDialog(IDOK);
}

} // namespace kv
