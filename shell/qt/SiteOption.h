#pragma once
// The "Option" tab's form (template 267): shows and edits one TaskRecord, a
// task of the project or the project's default record (id 0).
//
// How the host uses it:
// - the main frame creates it as tab 3 and registers nothing else; the
//   project pane gives it the program's profile list (SetProfileList) and
//   calls OnInitialUpdate once;
// - the pane loads a record (LoadTask) when the Tasks selection changes or a
//   project opens, and reads it back (ReadTask) before it switches tasks,
//   saves or creates a task; ReadTask does not set the task id, the caller
//   puts in the id of the task it updates;
// - SetCaptionText after a task was renamed, SetTreeCheckState when the
//   task's box in the Tasks tree changes;
// - AddProfile / RenameProfile / RemoveProfile keep the profile list in step
//   with the Profiles tree. RemoveProfile refuses (false) the profile chosen
//   in the form; the pane then reports string 60017.
//
// The fields the form does not show (folder name, reserved words, the
// remembered login URL and data) come back as the loaded record held them,
// so reading a task back neither loses a remembered login nor makes an
// untouched task differ from its stored record. Texts that were not edited
// come back byte for byte.
//
// Enter anywhere but in the script edit moves the focus like Tab.
#include <QWidget>

#include <cstdint>
#include <string>

#include "core/TaskRecord.h"
#include "platform/messages/MessageTarget.h"

class CProfileList;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kv {

class CHyperlinkStatic;
class CPrefsStatic;

class CDataExchange;

class CSiteOption : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 267 };

    explicit CSiteOption(QWidget* parent = nullptr);
    ~CSiteOption() override;

    // The program's profile list (kept by the project pane; not owned).
    void SetProfileList(const CProfileList* profiles) { m_pProfiles = profiles; }
    void OnInitialUpdate();

    void LoadTask(const TaskRecord& record);
    TaskRecord ReadTask();
    void SetCaptionText(const std::string& name);
    void SetTreeCheckState(uint8_t state) { m_checkState = state; }

    bool AddProfile(const std::string& name, int32_t id);
    bool RenameProfile(int32_t id, const std::string& name);
    bool RemoveProfile(int32_t id);

    // The caption bar's text and the "URL:" link's target.
    const std::string& CaptionText() const { return m_strName; }
    const std::string& LinkTarget() const;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The values the controls exchange (before the first load: all empty,
    // no radio checked, kept profile id -1).
    std::string m_strUrl, m_strAccount, m_strPassword, m_strLoginUrl, m_strLevels;
    std::string m_strPageInclude, m_strPageExclude, m_strPictureInclude, m_strPictureExclude;
    std::string m_strScript;
    int m_bRequired = 0, m_bManual = 0, m_bRemember = 0, m_bScript = 0, m_bSequence = 0;
    int m_nDepth = -1, m_nPageScope = -1, m_nPictureScope = -1;
    int32_t m_nProfileId = -1;

private:
    void BuildControls();
    void DoDataExchange(CDataExchange& dx);
    bool UpdateData(bool save);
    void SetEnabledStates();
    void OnRequiredClicked();
    void OnManualClicked();
    void OnDepthClicked();
    void OnUrlChanged();

    const CProfileList* m_pProfiles = nullptr;
    TaskRecord m_record;        // the loaded record: its unshown fields come back
    std::string m_strName;      // the caption bar's text, as bytes
    uint8_t m_checkState = 0;
    bool m_initialised = false;

    CPrefsStatic* m_caption = nullptr;
    QFrame* m_frame = nullptr;
    CHyperlinkStatic* m_link = nullptr;
    QPlainTextEdit* m_url = nullptr;
    QComboBox* m_profile = nullptr;
    QCheckBox* m_required = nullptr;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_manual = nullptr;
    QCheckBox* m_remember = nullptr;
    QLineEdit* m_loginUrl = nullptr;
    QButtonGroup* m_depthGroup = nullptr;
    QLineEdit* m_levels = nullptr;
    QCheckBox* m_scriptSupport = nullptr;
    QCheckBox* m_sequence = nullptr;
    QButtonGroup* m_pageScope = nullptr;
    QButtonGroup* m_pictureScope = nullptr;
    QPlainTextEdit* m_pageInclude = nullptr;
    QPlainTextEdit* m_pageExclude = nullptr;
    QPlainTextEdit* m_pictureInclude = nullptr;
    QPlainTextEdit* m_pictureExclude = nullptr;
    QPlainTextEdit* m_script = nullptr;
    HWND hwnd_ = nullptr;
};

} // namespace kv
