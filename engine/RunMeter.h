#pragma once
// The run's figures and the checker that renews them: a thread of its own
// ticks once a second, whatever the user-interface thread is doing. Each tick
// counts the received kilobytes and the speed every third second, tells
// when the queue's automatic save is due (the AUTOSAVEQUEUE option, in
// minutes), and then hands the tick to the run (the queue saved, the limits
// checked: the run controller's onTick).
//
// It owns the figures it renews (the tick count, the speed, the end time)
// and the process's g_dTotalKBytes and g_nRunStartTick, under one lock; and
// the checker thread. The run's counters (RunCounters.h) belong to the
// workers; the meter only takes the received bytes from them.
//
// Threads: Reset, Begin, Finish, Halt and the seams are called on the thread
// that plays the user interface; Tick on the checker's thread (or the
// owner's, without one); Fill on any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

struct RunStatus;

class CRunMeter {
public:
    static constexpr unsigned kTickMs = 1000;

    // onTick: the run's part of each tick, after the figures, on the ticking
    // thread; told whether the queue's automatic save is due.
    explicit CRunMeter(std::function<void(bool saveQueue)> onTick);
    ~CRunMeter();
    CRunMeter(const CRunMeter&) = delete;
    CRunMeter& operator=(const CRunMeter&) = delete;

    // A run is about to start: the figures zeroed.
    void Reset();
    // The run is on: its time counts from now, and the checker starts.
    void Begin();
    // The run has ended: the checker stops, the last bytes are counted, the
    // speed is 0 and the time stops.
    void Finish();
    // The run goes without an end (its window goes): the checker stops, the
    // figures stay as they are.
    void Halt();

    // One tick of the checker (made by the checker thread every second).
    // Nothing between runs.
    void Tick();
    // The figures into a status: the kilobytes, the speed, the time, the ticks.
    void Fill(RunStatus& status) const;

    // --- seam (set between runs) -------------------------------------------------
    // False: no checker thread; the owner calls Tick itself.
    void SetAutoTick(bool autoTick) { m_autoTick = autoTick; }

private:
    uint32_t Now() const;
    // The received kilobytes so far, kept in g_dTotalKBytes; m_lock held.
    void SetTotalKBytes(double kb);
    void StartChecker();
    void StopChecker();

    const std::function<void(bool saveQueue)> m_onTick;

    // The figures (and g_dTotalKBytes, g_nRunStartTick).
    mutable std::mutex m_lock;
    bool m_on = false;     // between Begin and Finish or Halt: ticks count
    bool m_ended = false;  // the time has stopped at m_nEndTick
    double m_dSpeed = 0;
    uint32_t m_nEndTick = 0;
    uint32_t m_nLastQueueSaveTick = 0;
    int m_nSpeedTicks = 0;
    uint64_t m_nTicks = 0;

    std::thread m_checker;
    std::mutex m_checkerLock;
    std::condition_variable m_checkerWake;
    bool m_checkerStop = false;
    bool m_autoTick = true;
};
