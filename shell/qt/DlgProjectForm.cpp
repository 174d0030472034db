/*
 * Builds the form shared by the new-project and project-properties dialogs and moves its values
 * between controls and members. The constructor lays out four groups; newProject only chooses
 * between a "Customize Picture Folder" check box and a "Picture Folder" label on the
 * picture-folder row. DoDataExchange maps the shared members to controls, and derived classes add
 * their own fields before calling it. The browse and template buttons read all controls into the
 * members, change one member, and write everything back.
 */
#include "shell/qt/DlgProjectForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "browser/BrowseForFolder.h"
#include "browser/FolderField.h"
#include "platform/messages/MessageTypes.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/DlgCustFName.h"

namespace kv {
namespace {

QPushButton* BrowseButton(QWidget* parent, int id)
{
    // Without auto-default, Enter in a neighbouring edit presses OK instead of opening a browse.
    QPushButton* b = NewButton(parent, id, "...");
    b->setAutoDefault(false);
    return b;
}

} // namespace

CDlgProjectForm::CDlgProjectForm(int idd, bool newProject, QWidget* parent) : CModalDialog(idd, parent)
{
    // The default editor opens the file-name template dialog on a copy and changes `text` only
    // when that dialog ends with IDOK.
    m_editTemplate = [this](std::string& text) {
        CDlgCustFName dlg(this);
        dlg.m_strTemplate = text;
        if (dlg.DoModal() != IDOK)
            return false;
        text = dlg.m_strTemplate;
        return true;
    };

    // Project
    QGroupBox* project = NewGroup(this, "Project");
    auto* grid = new QGridLayout(project);
    // NewEdit gets the byte limit and setMaxLength the character limit, so a name must fit both:
    // at most 60 QChars and 63 UTF-8 bytes.
    name_ = NewEdit(project, 1016, kNameBytes);
    name_->setMaxLength(kNameChars);
    name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 52);
    grid->addWidget(NewLabel(project, "Name", name_), 0, 0);
    grid->addWidget(name_, 0, 1, 1, 2);
    projectFolder_ = NewEdit(project, 1015, kProjectFolderBytes);
    projectFolderLabel_ = NewLabel(project, "Project Folder", projectFolder_);
    projectBrowse_ = BrowseButton(project, 1140);
    grid->addWidget(projectFolderLabel_, 1, 0);
    grid->addWidget(projectFolder_, 1, 1);
    grid->addWidget(projectBrowse_, 1, 2);
    // customize_ stays null in the properties dialog; only new-project code may use it.
    if (newProject) {
        customize_ = NewCheck(project, 1007, "Customize Picture Folder");
        grid->addWidget(customize_, 2, 0, 1, 3);
    }
    picFolder_ = NewEdit(project, 1017, kPicFolderEditBytes);
    picBrowse_ = BrowseButton(project, 1141);
    // picFolderLabel_ stays null for a new project, whose row 2 holds the check box.
    if (!newProject) {
        picFolderLabel_ = NewLabel(project, "Picture Folder", picFolder_);
        grid->addWidget(picFolderLabel_, 2, 0);
    }
    // Row 3 for a new project, because row 2 holds the check box; otherwise row 2 beside its
    // label.
    grid->addWidget(picFolder_, newProject ? 3 : 2, 1);
    grid->addWidget(picBrowse_, newProject ? 3 : 2, 2);
    grid->setColumnStretch(1, 1);

    // Folder Struct
    QGroupBox* folders = NewGroup(this, "Folder Struct");
    auto* folderLayout = new QVBoxLayout(folders);
    folderModes_ = new QButtonGroup(folders);
    for (const auto& [id, text] : {
             std::pair{1173, "Standard Project - Storing pictures into  37 subfolders, max to 700,000 pictures."},
             std::pair{1115, "Lite Project - Storing all pictures in one folder, max to 20,000 pictures."},
             std::pair{1174, "Create a subfolder for each task."},
             std::pair{1178, "Recreate target website's folder structure."}})
        folderLayout->addWidget(NewRadio(folders, id, text, folderModes_));

    // Picture Filename
    QGroupBox* naming = NewGroup(this, "Picture Filename");
    auto* namingLayout = new QVBoxLayout(naming);
    namingModes_ = new QButtonGroup(naming);
    for (const auto& [id, text] : {std::pair{1175, "Unique Filename(Recommanded for max speed)."},
                                   std::pair{1176, "Original Filename + Unique string."},
                                   std::pair{1177, "Original Filename."}})
        namingLayout->addWidget(NewRadio(naming, id, text, namingModes_));
    // The custom radio shares a row with the template edit and its button.
    QRadioButton* custom = NewRadio(naming, 1179, "Customize Filename:", namingModes_);
    template_ = NewEdit(naming, 1186, kTemplateBytes);
    templateBrowse_ = BrowseButton(naming, 1187);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(custom);
    templateRow->addWidget(template_, 1);
    templateRow->addWidget(templateBrowse_);
    namingLayout->addLayout(templateRow);

    // Others
    QGroupBox* others = NewGroup(this, "Others");
    auto* othersLayout = new QVBoxLayout(others);
    fileTime_ = NewCheck(others, 1065, "Restore original file time.");
    keepDupes_ = NewCheck(others, 1066, "Don't reject duplicate picture.");
    othersLayout->addWidget(fileTime_);
    othersLayout->addWidget(keepDupes_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(project);
    layout->addWidget(folders);
    layout->addWidget(naming);
    layout->addWidget(others);
    AddDialogButtons(this, layout);
    // The dialog takes its layout's size and cannot be resized; hidden rows, as in the properties
    // dialog, shrink it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // EnableTemplate(id == 3) relies on "Customize Filename:" having id 3 in namingModes_.
    connect(namingModes_, &QButtonGroup::idClicked, this, [this](int id) { EnableTemplate(id == 3); });
    connect(templateBrowse_, &QPushButton::clicked, this, [this] { OnTemplateButton(); });
    connect(picBrowse_, &QPushButton::clicked, this, [this] { OnPictureFolderButton(); });

    SetFolderButtonImage(projectBrowse_);
    SetFolderButtonImage(picBrowse_);
    SetTemplateButtonImage(templateBrowse_);
    // Disabled until OnInitDialog finds naming mode 3.
    EnableTemplate(false);
}

void CDlgProjectForm::DoDataExchange(CDataExchange& dx)
{
    dx.Text(name_, m_strName);
    dx.Text(picFolder_, m_strPicFolder);
    dx.Radio(folderModes_, m_nFolderMode);
    dx.Radio(namingModes_, m_nNamingMode);
    dx.Text(template_, m_strTemplate);
    dx.Check(fileTime_, m_bFileTime);
    dx.Check(keepDupes_, m_bKeepDupes);
}

bool CDlgProjectForm::EnsureFolder(std::string& folder, QLineEdit* edit)
{
    // Exists and Created pass; Declined and Failed both put the focus on `edit`, and the result
    // then comes from FocusOn.
    switch (ConfirmFolderField(folder)) {
    case FolderFieldResult::Exists:
    case FolderFieldResult::Created:
        return true;
    case FolderFieldResult::Declined:
    case FolderFieldResult::Failed:
        break;
    }
    return FocusOn(edit);
}

void CDlgProjectForm::EnableTemplate(bool on)
{
    template_->setEnabled(on);
    templateBrowse_->setEnabled(on);
}

void CDlgProjectForm::OnTemplateButton()
{
    UpdateData(true);
    std::string text = m_strTemplate;
    // With m_editTemplate emptied nothing happens. The editor works on a copy, so a declined edit
    // leaves m_strTemplate as read from the control.
    if (m_editTemplate && m_editTemplate(text)) {
        m_strTemplate = text;
        UpdateData(false);
    }
}

void CDlgProjectForm::OnPictureFolderButton()
{
    UpdateData(true);
    CBrowseForFolder browse("Please select the root folder for put pictures", m_strPicFolder);
    // A cancelled browse keeps the member, and the write-back below shows the values just read.
    if (browse.Browse())
        m_strPicFolder = browse.GetFolder();
    UpdateData(false);
}

} // namespace kv
