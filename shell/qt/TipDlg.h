#pragma once
// "Tip of the Day" (dialog 110): one tip of "tips.txt" at a time, going on
// where the last dialog stopped (settings section "Tip": "FilePos", the byte
// position of the next tip, and "TimeStamp", the file's modification time
// when it was stored; a changed file starts again at its top).
//
// Use (application start-up when PROJECT TIPS is set, and the tip command):
//     CTipDlg dlg(parent);
//     dlg.DoModal();
// "&Close" stores the "&Show Tips on StartUp" box in theOptions.showTips and
// PROJECT TIPS; other ways of closing store nothing. The position is stored
// when the dialog goes. A missing file shows "Tips file does not exist in the
// prescribed directory" and disables "&Next Tip"; a file without any tip
// shows no tip and disables it too.
//
// Control ids: frame 1000, tip text 1004, "&Show Tips on StartUp" 1001,
// "&Next Tip" 1002, "&Close" 1 (OK).
#include <string>

#include "shell/TipFile.h"
#include "shell/qt/ModalDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kv {

class CTipDlg : public CModalDialog {
    Q_OBJECT
public:
    enum { IDD = 110 };
    explicit CTipDlg(QWidget* parent = nullptr, const std::string& tipsPath = TipsFilePath());
    ~CTipDlg() override;

    int m_bStartup = 1;
    std::string m_strTip;

    void OnOK() override;
    void OnNextTip();

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void ReadNextTip();

    CTipFile file_;
    bool nextEnabled_ = true;
    QLabel* tip_ = nullptr;
    QCheckBox* startup_ = nullptr;
    QPushButton* next_ = nullptr;
};

} // namespace kv
