#pragma once
// The Report view (form 257): the project at a glance (default task's name,
// creation time, number and total size of the pictures) and the links that
// failed for good in the last run, read from the error database
// "Project.log" in the project data folder, with two buttons that put failed
// links back at the head of the download queue and delete them from the
// database. The run's notes (how its pages were analysed) head the list,
// each a row of its text alone; neither button ever moves them.
//
// What the frame calls:
// - after a project was opened (whatever the result) and when a run has
//   finished: UpdateHeader() then LoadErrors(), then EnableMoveButtons(true);
// - when a run starts: ClearErrors() and EnableMoveButtons(false), so the two
//   commands never run during a download (the run holds the database).
// The frame may set m_dataFolder to its project data folder text.
//
// Control ids: site caption 1036, "Error Reports" 1037, creation 1040, total
// pictures 1042, total size 1039, error list 1164, "Move All to Queue" 1197,
// "Move Selected to Queue" 1198. The buttons' WM_COMMAND reaches the view's
// window; a disabled button's command is dropped.
#include <QWidget>

#include <functional>
#include <string>

#include "platform/messages/MessageTarget.h"

class CLinkBase;
class CProject;
class QLabel;
class QPushButton;

namespace kv {

class CErrorLog;

class CPrefsStatic;
class CSortListCtrl;

class CReportView : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 257 };
    static constexpr int kListTop = 115;
    static constexpr int kErrorList = 1164;
    static constexpr int kMoveAll = 1197;
    static constexpr int kMoveSelected = 1198;
    static constexpr char kColumns[] = "URL,600;type,40;Error,125";

    explicit CReportView(QWidget* parent = nullptr);
    // A view over another project and link base (tests).
    CReportView(CProject& project, CLinkBase& base, QWidget* parent);
    ~CReportView() override;

    HWND GetSafeHwnd() const { return m_hWnd; }

    void UpdateHeader();
    void LoadErrors();
    void ClearErrors();
    void EnableMoveButtons(bool enable);
    void OnMoveAllToQueue();
    void OnMoveSelectedToQueue();

    CSortListCtrl* GetErrorList() const { return m_list; }
    // The project data folder text (with its trailing "/"), or empty without
    // a project. By default the open project's data folder.
    std::function<std::string()> m_dataFolder;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Init();
    // The error database of the project the view shows.
    CErrorLog ErrorLog() const;
    // Reloads the rows and tells the user why none was moved.
    void ReportMoveFailure(const std::string& error);

    CProject& m_project;
    CLinkBase& m_base;
    HWND m_hWnd = nullptr;
    CPrefsStatic* m_siteCaption = nullptr;
    CPrefsStatic* m_errorCaption = nullptr;
    QLabel* m_created = nullptr;
    QLabel* m_totalPictures = nullptr;
    QLabel* m_totalSize = nullptr;
    QPushButton* m_moveAll = nullptr;
    QPushButton* m_moveSelected = nullptr;
    CSortListCtrl* m_list = nullptr;
};

} // namespace kv
