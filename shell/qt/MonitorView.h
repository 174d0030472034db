#pragma once
// The Monitor tab (form 264): shows the running download and asks the run
// controller (engine/RunController.h), which owns it, to start, pause, abort
// and end it. It gives the run one progress node and one analysis window per
// worker, shows the controller's status every second on its own timer, and
// gives the controller its part in the run's stop and end: the wait dialog
// for a stopping run, the outcome shown at the run's end, and the main
// window told. Its window hands the controller the run's end notice. It keeps
// no state of the run: whether one is on, its state and why it stopped are
// the controller's (Run().GetStatus()). It lives on the thread that plays the
// user interface.
//
// Control ids: tree 1022, counter frame 1025; counters 1018 1039 1020 1031
// 1019 1023 1024 1021 1034 1035 1037 1041 (labels showing "%ld"/"%.2lf").
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/RunController.h"
#include "platform/messages/MessageTarget.h"

class PictureAnnouncer;
class QFrame;
class QLabel;
struct RunServices;

namespace kv {

class CProgressTree;
class CXProgress;

class CMonitorView : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 264 };
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr unsigned kTimerMs = 1000;
    static constexpr int kNodeWidth = 700;

    explicit CMonitorView(QWidget* parent = nullptr);
    ~CMonitorView() override;

    HWND GetSafeHwnd() const { return hwnd_; }
    // The main window: gets WM_RUN_FINISHED at a run's end.
    void SetFrameWindow(HWND frame) { m_hFrame = frame; }

    // 1 when the run started. picturesWnd is told of the stored pictures;
    // with none they are stored only. With `prepare` the controller starts
    // from the project as it stands (the project pane's Start); a refused
    // start shows why. Without it the running tasks and queue are filled.
    int StartRun(int workerCount, HWND picturesWnd, const CRunController::Preparation* prepare = nullptr);
    // The controller's Pause, Abort and the project's close; 1.
    int PauseRun();
    int AbortRun();
    int AbortOnClose();
    // The progress bar of a new worker node, or null.
    CXProgress* AddConnectionNode(int width);
    // 1 when a node was removed, 0 when none was left.
    int RemoveConnectionNode();
    int ConnectionNodeCount() const;
    // The run's end notice, handed to the controller: 1 when it ended the
    // run, 0 for a late notice of a run already ended.
    int OnRunFinished();
    void OnTimer();

    std::string CounterText(int ctrlId) const;

    // The controller that owns the run (by default the program's).
    CRunController& Run() const { return *m_run; }
    void SetRunController(CRunController* run) { m_run = run; }

    // Seam: the services of a run.
    std::function<std::shared_ptr<RunServices>(std::shared_ptr<PictureAnnouncer>)> m_makeServices;
    // The wait for a stopping run (the controller's waitForThread hook): the
    // wait dialog, answering true when the thread ended, false when the
    // user gave up.
    std::function<bool(int mode, int workers)> m_waitForThread;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    // The controller's figures in the counters: the queue's always, the
    // run's own while a run is on, and once more at its end.
    void ShowCounters(const RunStatus& status, bool runEnded);
    void SetCounter(int ctrlId, const std::string& text);
    // The run's end: the nodes removed, the last figures and the message.
    void ShowOutcome(const CRunController::Outcome& outcome);

    CRunController* m_run = nullptr;
    HWND hwnd_ = nullptr;
    HWND m_hFrame = nullptr;
    CProgressTree* m_tree = nullptr;
    QFrame* m_frame = nullptr;
    std::vector<std::pair<int, QLabel*>> m_counters;

    int m_nProgressId = 100;
};

} // namespace kv
