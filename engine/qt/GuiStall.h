#pragma once
// The time the GUI thread was held up while hidden pages ran.
//
// The browser engine blocks its GUI thread now and then: when a renderer
// ends, it asks the renderer's zygote for the end status and waits for the
// answer there, and on a busy machine the zygote's reaping of an ended
// renderer took seconds to minutes, spinning in the kernel. Meanwhile no
// page's answer is taken and every timer is late: a page whose renderer did
// its work in time would fail the moment the thread is free. So the pages'
// budgets stand still while the GUI thread is held, by kScriptPageStallCreditMs
// a page in all, counted from when the page began (CStallBudget; a thread
// held for good still ends every page), and the analyst tells the program how
// long it was held, so that the program's deadlines stand still with them, by
// the same credit a page (a page held too long goes to a fresh analyst:
// kScriptPageHeldResendMs).
//
// While any budget runs (Hold/Release), the GUI thread beats every kBeatMs.
// Time past kGraceMs since the last beat counts as held: that of a beat that
// came late, and that since the last beat while it is that late, so a timer
// that fires first when the thread is free already sees the stall.
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>

#include "engine/ScriptPageRunner.h"

namespace kv {

class CGuiStall {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBeatMs = 50;
    static constexpr int kGraceMs = 250;

    // Made on the GUI thread (the first Hold).
    static CGuiStall& Instance();

    // GUI thread: a budget runs (the thread beats while any does), and ends.
    void Hold();
    void Release();
    // Any thread: the time the GUI thread was held since the process
    // started; it grows during a stall.
    std::chrono::milliseconds Total() const;

private:
    CGuiStall() = default;
    void Beat();
    std::chrono::milliseconds TotalAt(Clock::time_point now) const;  // under m_lock

    mutable std::mutex m_lock;
    Clock::time_point m_lastBeat;  // under m_lock
    std::chrono::milliseconds m_closed{0};
    bool m_beating = false;
    int m_holds = 0;  // GUI thread
    QTimer* m_beat = nullptr;
};

// Where a span began: the time, and how long the GUI thread had been held.
struct StallMark {
    CGuiStall::Clock::time_point at;
    std::chrono::milliseconds held{0};

    static StallMark Now();
    // The span's time, less the time the GUI thread was held since it began,
    // of which at most `credit` counts.
    std::chrono::milliseconds Elapsed(
        std::chrono::milliseconds credit = std::chrono::milliseconds(kScriptPageStallCreditMs)) const;
};

// A single-shot budget on the GUI thread whose time stands still while the
// thread is held, by no more than the page's credit: what `page` (when the
// page began) leaves of kScriptPageStallCreditMs. `expired` runs when it
// is spent.
//
// A budget of work (StartWork) counts what `work` tells (the milliseconds of
// work done so far, which never go down) from its start, and is spent when
// that reaches `workMs`, or when the clock since `since`, standing still as
// above, reaches `wallMs`, whichever comes first.
class CStallBudget {
public:
    using Work = std::function<long long()>;

    explicit CStallBudget(std::function<void()> expired);
    ~CStallBudget();
    CStallBudget(const CStallBudget&) = delete;
    CStallBudget& operator=(const CStallBudget&) = delete;

    void Start(int ms, const StallMark& page);
    void StartWork(int workMs, int wallMs, const StallMark& since, const StallMark& page, Work work);
    void Stop();
    bool IsActive() const { return m_timer.isActive(); }

private:
    // How long a work budget's timer waits at least between two looks.
    static constexpr int kWorkLookMs = 20;

    void Check();

    std::function<void()> m_expired;
    QTimer m_timer;
    StallMark m_start;                      // whence the clock counts
    std::chrono::milliseconds m_budget{0};  // the clock's
    std::chrono::milliseconds m_credit{0};
    Work m_work;              // none: the budget counts the clock alone
    long long m_workBudget = 0;
    long long m_workAtStart = 0;
    bool m_holding = false;
};

} // namespace kv
