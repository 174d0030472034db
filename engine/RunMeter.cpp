/*
 * Keeps a run's received kilobytes, speed, elapsed time and tick count, renewed by a once-a-second
 * tick from its own checker thread or from the owner. Begin stamps the run's start and starts the
 * checker; Finish and Halt stop it, and Finish also adds the last bytes and freezes the time. Each
 * tick, under m_lock, moves the workers' byte counter into the total every third tick and decides
 * whether the queue save is due. It then calls onTick outside the lock, while Fill reads the same
 * figures under it.
 */
#include "engine/RunMeter.h"

#include <chrono>

#include "core/AppOptions.h"
#include "engine/RunCounters.h"
#include "engine/RunStatus.h"
#include "platform/messages/MessageClock.h"

CRunMeter::CRunMeter(std::function<void(bool saveQueue)> onTick) : m_onTick(std::move(onTick)) {}

CRunMeter::~CRunMeter()
{
    StopChecker();
}

uint32_t CRunMeter::Now() const
{
    return static_cast<uint32_t>(kv::MessageClockNow());
}

void CRunMeter::SetTotalKBytes(double kb)
{
    g_dTotalKBytes = kb;
}

void CRunMeter::Reset()
{
    std::lock_guard lock(m_lock);
    SetTotalKBytes(0);
    m_dSpeed = 0;
    m_nSpeedTicks = 0;
    m_nTicks = 0;
    m_ended = false;
    m_nEndTick = m_nLastQueueSaveTick = Now();
}

void CRunMeter::Begin()
{
    {
        std::lock_guard lock(m_lock);
        const uint32_t now = Now();
        g_nRunStartTick = now;  // the run's time counts from here
        m_nEndTick = m_nLastQueueSaveTick = now;
        m_on = true;
    }
    if (m_autoTick)
        StartChecker();
}

void CRunMeter::Finish()
{
    // The checker is joined before m_lock is taken: its Tick takes m_lock, so joining while
    // holding the lock could deadlock.
    StopChecker();
    // The last bytes count too; the time stops here.
    std::lock_guard lock(m_lock);
    SetTotalKBytes(g_dTotalKBytes.load() + double(uint32_t(g_nBytesReceived.exchange(0))) / 1024.0);
    m_dSpeed = 0;  // nothing comes after the end
    m_nEndTick = Now();
    m_ended = true;
    m_on = false;
}

void CRunMeter::Halt()
{
    StopChecker();
    std::lock_guard lock(m_lock);
    m_on = false;
}

void CRunMeter::Tick()
{
    const uint32_t now = Now();
    bool save = false;
    {
        std::lock_guard lock(m_lock);
        if (!m_on)
            return;
        ++m_nTicks;
        // The unsigned difference stays right across a clock wrap; with AUTOSAVEQUEUE 5, a save is
        // due once 300000 ms have passed (300000 / 60000 = 5).
        if (theOptions.autoSaveQueue != 0 && (now - m_nLastQueueSaveTick) / 60000 >= theOptions.autoSaveQueue) {
            save = true;
            m_nLastQueueSaveTick = now;
        }
        if (++m_nSpeedTicks >= 3) {
            m_nSpeedTicks = 0;
            // Taken and zeroed in one step: bytes received meanwhile count next time.
            const double kb = double(uint32_t(g_nBytesReceived.exchange(0))) / 1024.0;
            SetTotalKBytes(g_dTotalKBytes.load() + kb);
            // The speed is the average per second over three ticks; 3072 bytes in three ticks
            // gives kb 3 and a speed of 1.
            m_dSpeed = kb / 3;
        }
    }
    // This is called after m_lock is released, so onTick may call Fill without blocking on it.
    if (m_onTick)
        m_onTick(save);
}

void CRunMeter::Fill(RunStatus& status) const
{
    std::lock_guard lock(m_lock);
    status.totalKBytes = g_dTotalKBytes.load();
    status.speed = m_dSpeed;
    status.startTick = g_nRunStartTick.load();
    status.elapsedMs = (m_ended ? m_nEndTick : Now()) - status.startTick;
    status.ticks = m_nTicks;
}

void CRunMeter::StartChecker()
{
    StopChecker();
    m_checkerStop = false;
    m_checker = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(m_checkerLock);
        for (;;) {
            next += std::chrono::milliseconds(kTickMs);
            // The deadlines are absolute, so the time Tick takes does not shift later ticks; a
            // true return means StopChecker asked the thread to end.
            if (m_checkerWake.wait_until(lock, next, [this] { return m_checkerStop; }))
                return;
            lock.unlock();
            Tick();
            lock.lock();
        }
    });
}

void CRunMeter::StopChecker()
{
    if (!m_checker.joinable())
        return;
    {
        std::lock_guard lock(m_checkerLock);
        m_checkerStop = true;
    }
    m_checkerWake.notify_all();
    m_checker.join();
}
