#pragma once
// The control thread of one download run: makes the workers, starts them all
// at once, waits until every one has ended, deletes them and posts
// WM_RUN_FINISHED to the monitor window, also when no worker could be made.
// StopDownload (Pause and Abort, on the user-interface thread) stops the run.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/DownloadThread.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WorkerThread.h"

struct RunServices;

// String 60000.
inline constexpr const char* kCantCreateDownloadThread = "Can't create download thread,perhaps memory not enough.";

class CCtrlThread {
public:
    static constexpr int kMaxWorkers = 50;
    static constexpr unsigned kStartWaitMs = 10000;
    // Between the last worker's end and the post of WM_RUN_FINISHED.
    static constexpr unsigned kFinishDelayMs = 100;

    explicit CCtrlThread(std::shared_ptr<RunServices> services);
    ~CCtrlThread();
    CCtrlThread(const CCtrlThread&) = delete;
    CCtrlThread& operator=(const CCtrlThread&) = delete;

    // Set before the thread is resumed.
    void SetWorkerCount(int count);
    int WorkerCount() const { return m_nWorkerCount.load(); }
    void SetMonitorWindow(kv::HWND window) { m_hMonitor = window; }
    void SetThumbBox(int32_t width, int32_t height);
    // How long StopDownload waits for the workers to be started.
    void SetStartWait(unsigned ms) { m_nStartWaitMs = ms; }

    // Makes the thread, suspended; Resume starts the run.
    bool Create();
    void Resume() { m_thread.Resume(); }
    // Waits for the run's end; false when timeoutMs passed first.
    bool Join(unsigned timeoutMs = ~0u) { return m_thread.Join(timeoutMs); }
    kv::WorkerThread& Thread() { return m_thread; }

    // The run; 1 at its end.
    int Run();
    // Pause and Abort: stops the link base and every worker. A second call
    // changes nothing.
    void StopDownload();

    // True once the workers were started (and stays so after the run).
    bool IsRunning() const { return m_bRunning.load() != 0; }
    // True once Run has returned (or the thread was never made).
    bool IsFinished() const { return !m_thread.IsRunning(); }
    bool IsStopped() const { return m_bStopped.load() != 0; }

private:
    std::shared_ptr<RunServices> m_services;
    std::array<std::unique_ptr<CDownloadThread>, kMaxWorkers> m_workers;
    // Held while the slots change and while StopDownload walks them.
    std::mutex m_workersLock;
    kv::HWND m_hMonitor = nullptr;
    std::atomic<int> m_nWorkerCount{10};
    std::atomic<int> m_bStopped{0};
    int32_t m_nThumbWidth = 100;
    int32_t m_nThumbHeight = 100;
    unsigned m_nStartWaitMs = kStartWaitMs;
    std::atomic<int> m_bRunning{0};
    kv::WorkerThread m_thread;
};
