#pragma once
// The Monitor tab (form 264): owns the running download. It starts the
// control thread with one progress node per worker, shows the run's counters
// every second, saves the queue now and then, pauses the run when the disk
// runs short or the picture limit is reached, aborts it when a one-folder
// project grows too large, and at the end reports the outcome, keeps or
// deletes the pause files and lets go of the run.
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

#include "platform/messages/MessageTarget.h"

class CAnalystWinHost;
class CCtrlThread;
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
    static constexpr int kMaxWorkers = 50;
    static constexpr int kNodeWidth = 700;
    // A one-folder project holds at most this many pictures.
    static constexpr int32_t kOneFolderLimit = 20000;
    enum RunState { RUN_IDLE = 0, RUN_RUNNING = 1, RUN_ABORTING = 2, RUN_PAUSING = 3 };

    explicit CMonitorView(QWidget* parent = nullptr);
    ~CMonitorView() override;

    HWND GetSafeHwnd() const { return hwnd_; }
    // The main window: gets Pause and Abort from the limit checks, the
    // title request and WM_RUN_FINISHED at a run's end.
    void SetFrameWindow(HWND frame) { m_hFrame = frame; }

    // 1 when the run started. picturesWnd receives the saved pictures; with
    // none, this view records them in the project's picture database itself.
    int StartRun(int workerCount, HWND picturesWnd);
    int PauseRun();
    int AbortRun();
    int AbortOnClose();
    // The progress bar of a new worker node, or null.
    CXProgress* AddConnectionNode(int width);
    // 1 when a node was removed, 0 when none was left.
    int RemoveConnectionNode();
    int ConnectionNodeCount() const;
    // The end of a run: posted by the control thread, or called after a
    // cancelled wait. A second call for the same run does nothing.
    int OnRunFinished();
    void OnTimer();

    int RunStateValue() const { return m_nRunState; }
    bool IsStopped() const { return m_bStopped != 0; }
    bool DiskShort() const { return m_bDiskShort != 0; }
    bool LimitReached() const { return m_bLimitReached != 0; }
    bool OneFolderFull() const { return m_bOneFolderFull != 0; }
    // The announcer of the current run (pictures posted to the Pictures view).
    std::shared_ptr<PictureAnnouncer> Announcer() const { return m_announcer; }
    std::string CounterText(int ctrlId) const;

    // Seams: the free megabytes of a folder, and the services of a run.
    std::function<uint32_t(const std::string& folder)> m_diskFreeMB;
    std::function<std::shared_ptr<RunServices>(std::shared_ptr<PictureAnnouncer>)> m_makeServices;
    // How long the waits for a stopping run are: the wait dialog, answering
    // true when the thread ended, false when the user gave up.
    std::function<bool(int mode, int workers)> m_waitForThread;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void ShowCounters();
    // The run's counters, elapsed time at `now`, and every third tick (or
    // at the run's end, `final`, with speed 0) the kilobytes and the speed.
    void ShowRunFigures(uint32_t now, bool final);
    void SetCounter(int ctrlId, const std::string& text);
    int StopRun(int state);
    void WaitForThreadEnd();
    void ReleaseThread();
    void RecordOwnPictures();

    HWND hwnd_ = nullptr;
    HWND m_hFrame = nullptr;
    CProgressTree* m_tree = nullptr;
    QFrame* m_frame = nullptr;
    std::vector<std::pair<int, QLabel*>> m_counters;

    std::unique_ptr<CCtrlThread> m_pCtrlThread;
    // The workers' analysis windows; they go with the thread.
    std::vector<std::unique_ptr<CAnalystWinHost>> m_analysts;
    // Runs whose wait the user cancelled: kept until their thread ends.
    struct GivenUpRun {
        std::unique_ptr<CCtrlThread> thread;
        std::vector<std::unique_ptr<CAnalystWinHost>> analysts;
    };
    std::vector<GivenUpRun> m_abandoned;
    std::shared_ptr<PictureAnnouncer> m_announcer;
    bool m_ownPictures = false;
    int m_nRunState = RUN_IDLE;
    int m_bStopped = 1;
    bool m_bRunEnded = false;  // from the run's end to its completion message's close: figures stand still
    bool m_inStop = false;
    bool m_closeDeferred = false;
    int m_bDiskShort = 0;
    int m_bLimitReached = 0;
    int m_bOneFolderFull = 0;
    int m_nSpeedTicks = 0;
    int m_nCheckTicks = 0;
    double m_dSpeed = 0;
    int m_nProgressId = 100;
    int m_nWorkers = 0;
};

} // namespace kv
