#pragma once
// "Project Scheduling" (dialog 261): edits the open project's schedule file
// ("kestsche.dat", a ScheduleRecord) in its data folder. Nothing starts a
// run from it.
//
// Use (the main frame's schedule command):
//     CDlgSchedule dlg(parent);
//     dlg.m_strDataFolder = theProject.DataFolder();
//     dlg.DoModal();   // the dialog reads and writes the file itself
// OK writes every value, also those of disabled controls; a file that cannot
// be written is reported and the dialog stays open. Cancel writes nothing.
//
// Control ids: interval 1010, time 1011 ("HH:mm"), weekday 1012, day 1015
// with its up-down 1016 (1-31), "Only once" 1065, hidden month list 1017;
// OK 1, Cancel 2, Help 1150.
#include <string>

#include "core/ScheduleRecord.h"
#include "shell/qt/ModalDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTimeEdit;
class QWidget;

namespace kv {

class CDlgSchedule : public CModalDialog {
    Q_OBJECT
public:
    enum { IDD = 261 };
    explicit CDlgSchedule(QWidget* parent = nullptr);

    std::string m_strDataFolder;  // the project data folder, ending in "/"
    int m_nInterval = 0;
    int m_nWeekday = 0;
    int m_nDay = 1;
    int m_bOnlyOnce = 0;
    std::string m_strTime;        // "HH:mm"

    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    void DoDataExchange(CDataExchange& dx) override;
    void UpdateEnabling();

    QComboBox* interval_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QComboBox* weekday_ = nullptr;
    QLineEdit* day_ = nullptr;
    QWidget* daySpin_ = nullptr;
    QCheckBox* onlyOnce_ = nullptr;
};

} // namespace kv
