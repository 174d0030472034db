#pragma once
// The profile editor (template 262): the form the main frame shows in place
// of its tabbed views while the Profiles tab is active; it shows and edits
// one ProfileRecord.
//
// How the host uses it:
// - the main frame creates it on first use and calls OnInitialUpdate;
// - the project pane loads a profile (LoadProfile) when the Profiles tree's
//   selection changes, and reads the edited one back (ReadProfile) before
//   that; ReadProfile does not set the profile id, the caller puts in the
//   id of the profile it updates;
// - SetCaptionText after a rename.
//
// Sizes pass through the form in whole kilobytes (value >> 10 shown, KB << 10
// read back); every number edit takes digits only; an empty number reads
// back as 0. The hidden video boxes are exchanged all the same, so a
// profile's video flags survive editing. Enter moves the focus like Tab.
#include <QWidget>

#include <string>

#include "core/ProfileRecord.h"
#include "platform/messages/MessageTarget.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace kv {

class CPrefsStatic;

class CDataExchange;

class CProfileView : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 262 };

    explicit CProfileView(QWidget* parent = nullptr);
    ~CProfileView() override;

    void OnInitialUpdate();
    void LoadProfile(const ProfileRecord& record);
    ProfileRecord ReadProfile();
    void SetCaptionText(const std::string& name);
    const std::string& CaptionText() const { return m_strName; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Number texts as shown (sizes in KB) and the twelve flags.
    std::string m_strMinSize, m_strMaxSize, m_strMinDepth, m_strMaxDepth;
    std::string m_strMinWidth, m_strMaxWidth, m_strMinHeight, m_strMaxHeight;
    std::string m_strMinResolution, m_strMaxResolution;
    int m_bGif = 0, m_bOnlyAnimated = 0, m_bJpg = 0, m_bBmp = 0, m_bTif = 0, m_bWmf = 0;
    int m_bPcx = 0, m_bPng = 0, m_bMpg = 0, m_bAvi = 0, m_bRm = 0, m_bAsf = 0;

private:
    struct NumberField {
        int id;
        int digits;
        std::string CProfileView::*value;
        QLineEdit* edit;
    };
    struct FlagField {
        int id;
        const char* caption;
        int CProfileView::*value;
        QCheckBox* box;
    };

    void BuildControls();
    void DoDataExchange(CDataExchange& dx);
    bool UpdateData(bool save);
    void OnGifClicked();
    QCheckBox* Flag(int id) const;

    ProfileRecord m_record;
    std::string m_strName;
    CPrefsStatic* m_caption = nullptr;
    QFrame* m_frame = nullptr;
    NumberField m_numbers[10];
    FlagField m_flags[12];
    HWND hwnd_ = nullptr;
};

} // namespace kv
