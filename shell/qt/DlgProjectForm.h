#pragma once
// What the new-project dialog (430) and the project-properties dialog (432)
// share: the project's name, picture folder, folder and naming modes,
// file-name template and the two download flags, with their controls.
//
// Control ids: name 1016; project folder 1015 with "..." 1140; "Customize
// Picture Folder" 1007 (new project only); picture folder 1017 with "..."
// 1141; folder modes 1173, 1115, 1174, 1178 (0-3); naming modes 1175, 1176,
// 1177, 1179 (0-3); template 1186 with "..." 1187 (enabled in naming mode 3);
// "Restore original file time." 1065; "Don't reject duplicate picture." 1066;
// OK 1, Cancel 2, hidden Help 1150.
//
// Texts are limited to what the project file stores (bytes of UTF-8): the
// name 63 (and 60 characters), the picture folder 254 with its trailing "/",
// the template 511. The edits refuse typing past the limit; a derived picture
// folder that would be longer is refused at OK with a message. Nothing is cut.
#include <functional>
#include <string>

#include "shell/qt/ModalDialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class CDlgProjectForm : public CModalDialog {
    Q_OBJECT
public:
    static constexpr int kNameChars = 60;
    static constexpr size_t kNameBytes = 63;
    static constexpr size_t kProjectFolderBytes = 255;
    static constexpr size_t kPicFolderEditBytes = 253;  // with the "/" added at OK, 254
    static constexpr size_t kFolderBytes = 254;
    static constexpr size_t kTemplateBytes = 511;

    // The values; the caller fills them before DoModal and reads them after IDOK.
    std::string m_strName;
    std::string m_strPicFolder;   // ends in "/" after IDOK
    int m_nNamingMode = 0;        // CProject::NamingMode
    int m_nFolderMode = 0;        // CProject::FolderMode
    int m_bFileTime = 0;
    int m_bKeepDupes = 0;
    std::string m_strTemplate;

    // Edits a template in the file-name template dialog; true when the user
    // took the edited text. Replaceable (tests).
    std::function<bool(std::string& templateText)> m_editTemplate;

protected:
    CDlgProjectForm(int idd, bool newProject, QWidget* parent);

    void DoDataExchange(CDataExchange& dx) override;
    // Adds the trailing "/", and asks before creating a missing folder; false
    // (with the focus on `edit`) when the user declines or it cannot be made.
    bool EnsureFolder(std::string& folder, QLineEdit* edit);
    void EnableTemplate(bool on);
    void OnPictureFolderButton();

    QLineEdit* name_ = nullptr;
    QLabel* projectFolderLabel_ = nullptr;
    QLineEdit* projectFolder_ = nullptr;
    QPushButton* projectBrowse_ = nullptr;
    QCheckBox* customize_ = nullptr;  // new project only
    QLabel* picFolderLabel_ = nullptr;
    QLineEdit* picFolder_ = nullptr;
    QPushButton* picBrowse_ = nullptr;
    QButtonGroup* folderModes_ = nullptr;
    QButtonGroup* namingModes_ = nullptr;
    QLineEdit* template_ = nullptr;
    QPushButton* templateBrowse_ = nullptr;
    QCheckBox* fileTime_ = nullptr;
    QCheckBox* keepDupes_ = nullptr;

private:
    void OnTemplateButton();
};

} // namespace kv
