/*
 * Collects the settings of a new project and settles where its file will go. OnInitDialog loads
 * the last values from the PROJECT section of the settings and UpdateData shows them. While
 * "Customize Picture Folder" is clear, each user edit of the name or project folder recomputes the
 * picture folder from those two and shows it. OnOK reads the controls back and checks entries and
 * lengths before creating anything. It then creates the project folder, refuses an existing
 * project file, creates a customised picture folder, and stores results and settings, ending with
 * IDOK only when every step passed.
 */
#include "shell/qt/DlgNewProject.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

#include <sys/stat.h>

#include "browser/BrowseForFolder.h"
#include "browser/FolderField.h"
#include "core/ProjectFileNames.h"
#include "platform/settings/SettingsStore.h"
#include "shell/ProjectNames.h"
#include "shell/qt/DataExchange.h"

namespace kv {
namespace {

constexpr const char* kSection = "PROJECT";
const char kEnterName[] = "Please enter the project name.";
const char kSelectFolder[] = "Please select the default picture destination folder.";
const char kProjectExists[] = "A project with the specified name already exists at the specified folder.";

bool FileExists(const std::string& path)
{
    // Any path stat can reach counts, a folder as well as a file.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The user's pictures folder, made when missing, with a trailing "/".
std::string UserPicturesFolder()
{
    // Empty when Qt knows no pictures location; the caller then keeps an empty project folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        return {};
    // The result of mkpath is not checked; the folder is returned either way.
    QDir().mkpath(pictures);
    std::string folder = pictures.toStdString();
    AddTrailingSeparator(folder);
    return folder;
}

} // namespace

CDlgNewProject::CDlgNewProject(QWidget* parent) : CDlgProjectForm(IDD, true, parent)
{
    setWindowTitle(QStringLiteral("New Project"));
    // textEdited fires only for user edits, not for texts set by UpdateData, so filling the
    // controls does not start a new derivation.
    connect(name_, &QLineEdit::textEdited, this, [this] { OnNameOrFolderEdited(); });
    connect(projectFolder_, &QLineEdit::textEdited, this, [this] { OnNameOrFolderEdited(); });
    connect(projectBrowse_, &QPushButton::clicked, this, [this] { OnProjectFolderButton(); });
    connect(customize_, &QCheckBox::toggled, this, [this](bool on) {
        picFolder_->setEnabled(on);
        picBrowse_->setEnabled(on);
    });
    // Both start disabled because the check box starts clear.
    picFolder_->setEnabled(false);
    picBrowse_->setEnabled(false);
}

void CDlgNewProject::DoDataExchange(CDataExchange& dx)
{
    // The project folder belongs only to this dialog, so it is exchanged here; the shared fields
    // follow in the base class.
    dx.Text(projectFolder_, m_strProjectFolder);
    CDlgProjectForm::DoDataExchange(dx);
}

void CDlgNewProject::OnInitDialog()
{
    SettingsStore& settings = theSettings();
    m_strProjectFolder = settings.GetString(kSection, "LASTPICPATH");
    m_strPicFolder = settings.GetString(kSection, "LASTPICFOLDER");
    m_strTemplate = settings.GetString(kSection, "CUSTSTRING");
    m_nNamingMode = settings.GetInt(kSection, "LASTFNAMETYPE", 0);
    m_nFolderMode = settings.GetInt(kSection, "LASTFOLDERTYPE", 0);
    // Each mode group has four radio buttons, 0 to 3; any other stored number falls back to 0.
    if (m_nNamingMode < 0 || m_nNamingMode > 3)  // a damaged setting
        m_nNamingMode = 0;
    if (m_nFolderMode < 0 || m_nFolderMode > 3)
        m_nFolderMode = 0;
    if (m_strProjectFolder.empty())
        m_strProjectFolder = UserPicturesFolder();
    // Only naming mode 3, "Customize Filename:", uses the template edit.
    EnableTemplate(m_nNamingMode == 3);
    UpdateData(false);
}

void CDlgNewProject::DerivePictureFolder()
{
    if (!customize_->isChecked())
        m_strPicFolder = DerivedPictureFolder(m_strProjectFolder, m_strName);
}

void CDlgNewProject::OnNameOrFolderEdited()
{
    if (customize_->isChecked())
        return;
    // All controls are read first, so the derivation sees the text being typed; only the picture
    // edit is then rewritten, leaving the edit being typed in untouched.
    UpdateData(true);
    DerivePictureFolder();
    SetEditText(picFolder_, m_strPicFolder);
}

void CDlgNewProject::OnProjectFolderButton()
{
    // Read first so typing not yet exchanged survives the UpdateData(false) at the end, which also
    // runs when the browse is cancelled.
    UpdateData(true);
    CBrowseForFolder browse("Please select the root folder for put project file", m_strProjectFolder);
    if (browse.Browse()) {
        m_strProjectFolder = browse.GetFolder();
        DerivePictureFolder();
    }
    UpdateData(false);
}

void CDlgNewProject::OnOK()
{
    // A failed exchange check keeps the dialog open.
    if (!UpdateData(true))
        return;
    if (m_strName.empty()) {
        FailOn(name_, kEnterName);
        return;
    }
    if (m_strProjectFolder.empty()) {
        FailOn(projectFolder_, kSelectFolder);
        return;
    }
    const std::string stem = ProjectFileStem(m_strName);
    std::string folder = m_strProjectFolder;
    // "/home/u/Pictures" becomes "/home/u/Pictures/"; the derived picture folder and the project
    // file path below build on this form.
    AddTrailingSeparator(folder);

    // The picture folder is settled before anything is created, so a refusal
    // leaves no folder behind. A customised folder left empty would become
    // the file-system root: it is refused.
    const bool customised = customize_->isChecked();
    std::string pictures;
    if (customised) {
        if (m_strPicFolder.empty()) {
            FailOn(picFolder_, kSelectFolder);
            return;
        }
        pictures = m_strPicFolder;
        AddTrailingSeparator(pictures);
    } else {
        pictures = DerivedPictureFolder(folder, m_strName);
    }
    // For a derived folder the focus goes to the project folder, since its length is what the
    // derived one grows from.
    if (pictures.size() > kFolderBytes) {
        FailOn(customised ? picFolder_ : projectFolder_, FieldTooLongMessage(pictures, kFolderBytes));
        return;
    }

    // Stored with its separator before EnsureFolder, which may still change `folder` itself.
    m_strProjectFolder = folder;
    if (!EnsureFolder(folder, projectFolder_))
        return;
    // For example "/home/u/Pictures/" + stem + the project file extension.
    const std::string path = folder + stem + kv::kProjectFileExtension;
    // The focus goes to the name, since another name gives another file.
    if (FileExists(path)) {
        FailOn(name_, kProjectExists);
        return;
    }
    // Only a customised picture folder is created here; a derived one is not.
    if (customised && !EnsureFolder(pictures, picFolder_))
        return;
    m_strPicFolder = pictures;
    m_strProjectPath = path;

    // Settings are written only after every check passed, so a refusal or Cancel leaves the last
    // saved values.
    SettingsStore& settings = theSettings();
    settings.WriteString(kSection, "LASTPICPATH", m_strProjectFolder);
    settings.WriteString(kSection, "LASTPICFOLDER", m_strPicFolder);
    settings.WriteString(kSection, "CUSTSTRING", m_strTemplate);
    settings.WriteInt(kSection, "LASTFNAMETYPE", m_nNamingMode);
    settings.WriteInt(kSection, "LASTFOLDERTYPE", m_nFolderMode);
    settings.WriteInt(kSection, "LASTFDATETYPE", m_bFileTime);
    settings.WriteInt(kSection, "LASTDUPETYPE", m_bKeepDupes);
    EndDialog(IDOK);
}

} // namespace kv
