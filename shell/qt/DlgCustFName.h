#pragma once
// The "Customize Filename" dialog (438): builds a file-name template from a
// list of the 21 placeholders, tests it on a sample picture and accepts only
// a template that parses.
//
// Use: set m_strTemplate, DoModal(); after IDOK m_strTemplate is the edited
// text (as typed: trailing "+" are ignored by the check but handed back).
//
// Control ids: template 1175; placeholder list 1164; group 1159 ("Substring"
// or "Sequence") with "All" 1177, "From" 1115, from 1015, "To" label 1025,
// to 1186; case radios 1174, 1178, 1179, 1180; "Start From" label 1026 and
// edit 1188; "Add" 1140; "Test" 1141; preview 1190; hidden "Replace" 1192
// and "with" 1193; OK 1, Cancel 2, hidden Help 1150.
#include <string>

#include "shell/qt/ModalDialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {

class CDlgCustFName : public CModalDialog {
    Q_OBJECT
public:
    enum { IDD = 438 };
    static constexpr size_t kTemplateBytes = 511;  // what the project file keeps
    // The sample picture's site (the Test button's picture and referrer).
    static constexpr const char* kSamplePicture = "http://www.example.com/images/browser1.jpg";
    static constexpr const char* kSampleReferrer = "http://www.example.com/forum/index.jsp";

    explicit CDlgCustFName(QWidget* parent = nullptr);

    std::string m_strTemplate;
    int m_nCaseMode = 0;     // 0 no change, 1 upper, 2 lower, 3 title
    int m_nSubMode = 0;      // 0 all, 1 from-to
    int m_nFrom = 0;         // -1..500
    int m_nTo = 1;           // 1..500
    std::string m_strStartFrom;
    std::string m_strReplace, m_strWith;  // exchanged, not used

    void OnOK() override;
    void OnAdd();
    void OnTest();
    void OnSelectItem();

    // The file name the template gives for the sample picture, or the
    // parser's message in *error (tests use it too).
    static bool FormatSample(const std::string& templateText, std::string& fileName, std::string& error);

protected:
    void OnInitDialog() override;

private:
    void DoDataExchange(CDataExchange& dx) override;
    void EnablePositions();
    // Takes the entries, strips trailing "+" and parses; false after the
    // parser's message.
    bool CheckTemplate(std::string& stripped);

    QLineEdit* template_ = nullptr;
    QListWidget* list_ = nullptr;
    QGroupBox* substring_ = nullptr;
    QButtonGroup* subModes_ = nullptr;
    QButtonGroup* caseModes_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QLineEdit* startFrom_ = nullptr;
    QLineEdit* replace_ = nullptr;
    QLineEdit* with_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* preview_ = nullptr;
};

} // namespace kv
