#include "shell/qt/DlgProjectForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/CoreUi.h"
#include "platform/messages/MessageTypes.h"
#include "shell/ProjectNames.h"
#include "shell/qt/DlgCustFName.h"

namespace kv {
namespace {

const char kFolderQuestion[] =
    "Folder doesn't exist, click OK to create it or click Cancel to select an other one.";
const char kCantCreate[] = "Can't create folder, please select an other one.";

QPushButton* BrowseButton(int id, QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Edit(int id, int maxChars, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setMaxLength(maxChars);
    return e;
}

QButtonGroup* RadioGroup(QWidget* box, QVBoxLayout* layout, std::initializer_list<std::pair<int, const char*>> items)
{
    auto* group = new QButtonGroup(box);
    int index = 0;
    for (const auto& [id, text] : items) {
        auto* r = new QRadioButton(QString::fromUtf8(text), box);
        r->setObjectName(QString::number(id));
        group->addButton(r, index++);
        layout->addWidget(r);
    }
    return group;
}

} // namespace

CDlgProjectForm::CDlgProjectForm(int idd, bool newProject, QWidget* parent) : CModalDialog(idd, parent)
{
    m_editTemplate = [this](std::string& text) {
        CDlgCustFName dlg(this);
        dlg.m_strTemplate = text;
        if (dlg.DoModal() != IDOK)
            return false;
        text = dlg.m_strTemplate;
        return true;
    };

    // Project
    auto* project = new QGroupBox(QStringLiteral("Project"), this);
    auto* grid = new QGridLayout(project);
    name_ = Edit(1016, kNameChars, project);
    grid->addWidget(new QLabel(QStringLiteral("Name"), project), 0, 0);
    grid->addWidget(name_, 0, 1, 1, 2);
    projectFolderLabel_ = new QLabel(QStringLiteral("Project Folder"), project);
    projectFolder_ = Edit(1015, kFolderChars, project);
    projectBrowse_ = BrowseButton(1140, project);
    grid->addWidget(projectFolderLabel_, 1, 0);
    grid->addWidget(projectFolder_, 1, 1);
    grid->addWidget(projectBrowse_, 1, 2);
    if (newProject) {
        customize_ = new QCheckBox(QStringLiteral("Customize Picture Folder"), project);
        customize_->setObjectName(QStringLiteral("1007"));
        grid->addWidget(customize_, 2, 0, 1, 3);
    } else {
        picFolderLabel_ = new QLabel(QStringLiteral("Picture Folder"), project);
        grid->addWidget(picFolderLabel_, 2, 0);
    }
    picFolder_ = Edit(1017, kFolderChars, project);
    picBrowse_ = BrowseButton(1141, project);
    grid->addWidget(picFolder_, newProject ? 3 : 2, 1);
    grid->addWidget(picBrowse_, newProject ? 3 : 2, 2);
    grid->setColumnStretch(1, 1);
    name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 52);

    // Folder Struct
    auto* folders = new QGroupBox(QStringLiteral("Folder Struct"), this);
    auto* folderLayout = new QVBoxLayout(folders);
    folderModes_ = RadioGroup(folders, folderLayout,
        {{1173, "Standard Project - Storing pictures into  37 subfolders, max to 700,000 pictures."},
         {1115, "Lite Project - Storing all pictures in one folder, max to 20,000 pictures."},
         {1174, "Create a subfolder for each task."},
         {1178, "Recreate target website's folder structure."}});

    // Picture Filename
    auto* naming = new QGroupBox(QStringLiteral("Picture Filename"), this);
    auto* namingLayout = new QVBoxLayout(naming);
    namingModes_ = RadioGroup(naming, namingLayout,
        {{1175, "Unique Filename(Recommanded for max speed)."},
         {1176, "Original Filename + Unique string."},
         {1177, "Original Filename."}});
    auto* custom = new QRadioButton(QStringLiteral("Customize Filename:"), naming);
    custom->setObjectName(QStringLiteral("1179"));
    namingModes_->addButton(custom, 3);
    template_ = Edit(1186, kTemplateChars, naming);
    templateBrowse_ = BrowseButton(1187, naming);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(custom);
    templateRow->addWidget(template_, 1);
    templateRow->addWidget(templateBrowse_);
    namingLayout->addLayout(templateRow);

    // Others
    auto* others = new QGroupBox(QStringLiteral("Others"), this);
    auto* othersLayout = new QVBoxLayout(others);
    fileTime_ = new QCheckBox(QStringLiteral("Restore original file time."), others);
    fileTime_->setObjectName(QStringLiteral("1065"));
    keepDupes_ = new QCheckBox(QStringLiteral("Don't reject duplicate picture."), others);
    keepDupes_->setObjectName(QStringLiteral("1066"));
    othersLayout->addWidget(fileTime_);
    othersLayout->addWidget(keepDupes_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1150"));
    help->hide();
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(project);
    layout->addWidget(folders);
    layout->addWidget(naming);
    layout->addWidget(others);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(namingModes_, &QButtonGroup::idClicked, this, [this](int id) { EnableTemplate(id == 3); });
    connect(templateBrowse_, &QPushButton::clicked, this, [this] { OnTemplateButton(); });
    connect(picBrowse_, &QPushButton::clicked, this, [this] { OnPictureFolderButton(); });

    SetFolderButtonImage(projectBrowse_);
    SetFolderButtonImage(picBrowse_);
    SetTemplateButtonImage(templateBrowse_);
    EnableTemplate(false);
}

void CDlgProjectForm::ShowValues()
{
    name_->setText(ToQString(m_strName));
    picFolder_->setText(ToQString(m_strPicFolder));
    if (QAbstractButton* b = folderModes_->button(m_nFolderMode))
        b->setChecked(true);
    if (QAbstractButton* b = namingModes_->button(m_nNamingMode))
        b->setChecked(true);
    template_->setText(ToQString(m_strTemplate));
    fileTime_->setChecked(m_bFileTime != 0);
    keepDupes_->setChecked(m_bKeepDupes != 0);
}

void CDlgProjectForm::TakeEntries()
{
    m_strName = ToBytes(name_->text());
    m_strPicFolder = ToBytes(picFolder_->text());
    m_nFolderMode = std::max(0, folderModes_->checkedId());
    m_nNamingMode = std::max(0, namingModes_->checkedId());
    m_strTemplate = ToBytes(template_->text());
    m_bFileTime = fileTime_->isChecked() ? 1 : 0;
    m_bKeepDupes = keepDupes_->isChecked() ? 1 : 0;
}

bool CDlgProjectForm::CheckNameAndTemplate()
{
    return CheckFieldBytes(name_, kNameBytes) && CheckFieldBytes(template_, kTemplateBytes);
}

bool CDlgProjectForm::EnsureFolder(const std::string& folder, QLineEdit* edit)
{
    if (FolderExists(folder))
        return true;
    if (theCoreUi().Ask(kFolderQuestion, AskButtons::YesNo) != IDYES)
        return FocusOn(edit);
    if (!CreateFolderPath(folder))
        return FailOn(edit, kCantCreate);
    return true;
}

void CDlgProjectForm::EnableTemplate(bool on)
{
    template_->setEnabled(on);
    templateBrowse_->setEnabled(on);
}

void CDlgProjectForm::OnTemplateButton()
{
    TakeEntries();
    std::string text = m_strTemplate;
    if (m_editTemplate && m_editTemplate(text)) {
        m_strTemplate = text;
        ShowValues();
    }
}

void CDlgProjectForm::OnPictureFolderButton()
{
    TakeEntries();
    const std::string chosen =
        theCoreUi().ChooseFolder("Please select the root folder for put pictures", m_strPicFolder);
    if (!chosen.empty())
        m_strPicFolder = WithTrailingSlash(chosen);
    ShowValues();
}

} // namespace kv
