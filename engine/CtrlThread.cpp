/*
 * Runs one download run on its own suspended thread. Run makes up to the wanted number of workers,
 * resumes them only once all exist, and joins each one. It then deletes them, waits briefly and
 * posts WM_RUN_FINISHED to the monitor window. StopDownload, called from another thread, waits a
 * bounded time for the workers to start and then stops the link base and each worker.
 * m_workersLock keeps the worker slots consistent between the two threads.
 */
#include "engine/CtrlThread.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/LinkBase.h"
#include "engine/ProjectDownload.h"
#include "engine/RunServices.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"

CCtrlThread::CCtrlThread(std::shared_ptr<RunServices> services) : m_services(std::move(services)) {}

CCtrlThread::~CCtrlThread()
{
    m_thread.Join();
}

void CCtrlThread::SetWorkerCount(int count)
{
    // The count is kept between 0 and kMaxWorkers, so it always fits the worker array.
    m_nWorkerCount.store(std::clamp(count, 0, kMaxWorkers));
}

void CCtrlThread::SetThumbBox(int32_t width, int32_t height)
{
    m_nThumbWidth = width;
    m_nThumbHeight = height;
}

bool CCtrlThread::Create()
{
    m_bRunning.store(0);
    // Resetting m_bRunning makes a StopDownload after this point wait for the new run's workers;
    // the thread starts suspended.
    return m_thread.Create([this] { Run(); }, true);
}

int CCtrlThread::Run()
{
    m_bStopped.store(0);
    // Pictures claimed by the workers of an earlier run are in the list now,
    // or were never saved.
    TheProjectDownload().ClearPictureClaims();
    int created = 0;
    {
        // The lock is held while the slots are filled, so StopDownload never walks slots that are
        // only half made.
        std::lock_guard lock(m_workersLock);
        const int wanted = m_nWorkerCount.load();
        for (; created < wanted; ++created) {
            auto worker = std::make_unique<CDownloadThread>(m_services, created);
            worker->SetThumbBox(m_nThumbWidth, m_nThumbHeight);
            // The first worker that fails to start ends the loop: if 10 are wanted and the seventh
            // fails, 6 run and the count becomes 6.
            if (!worker->Create())
                break;
            m_workers[static_cast<size_t>(created)] = std::move(worker);
        }
        m_nWorkerCount.store(created);
    }

    if (created == 0) {
        if (m_services && m_services->showMessage)
            m_services->showMessage(kCantCreateDownloadThread);
    } else {
        // Every worker exists before the first one starts.
        for (int i = 0; i < created; ++i)
            m_workers[static_cast<size_t>(i)]->Resume();
    }
    // This is set even when no worker was made, so StopDownload does not wait out its whole
    // deadline.
    m_bRunning.store(1);

    for (int i = 0; i < created; ++i)
        m_workers[static_cast<size_t>(i)]->Join();
    {
        std::lock_guard lock(m_workersLock);
        for (auto& worker : m_workers)
            worker.reset();
    }
    if (created > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(kFinishDelayMs));
    // The finish message is posted on every path, including a run with no workers.
    kv::PostMessage(m_hMonitor, kv::WM_RUN_FINISHED, 0, 0);
    return 1;
}

void CCtrlThread::StopDownload()
{
    // Wait until the workers are started, so that a stop right after the
    // start reaches them; bounded, and never for a thread that has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nStartWaitMs);
    while (m_bRunning.load() == 0 && !m_thread.IsFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The link base is stopped on every call; the exchange lets only the first call stop the
    // workers.
    theLinkBase.SetStopped(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_bStopped.exchange(1) != 0)
        return;
    std::lock_guard lock(m_workersLock);
    const int count = m_nWorkerCount.load();
    for (int i = 0; i < count; ++i) {
        // A slot may already have been reset after the run ended, so empty slots are skipped.
        if (m_workers[static_cast<size_t>(i)])
            m_workers[static_cast<size_t>(i)]->Stop();
    }
}
