#include "engine/qt/GuiStall.h"

#include <algorithm>

namespace kv {

using std::chrono::milliseconds;

CGuiStall& CGuiStall::Instance()
{
    static CGuiStall stall;
    return stall;
}

void CGuiStall::Hold()
{
    if (m_holds++ > 0)
        return;
    if (m_beat == nullptr) {
        // Lives as long as the process, on the thread of the first Hold.
        m_beat = new QTimer;
        m_beat->setInterval(kBeatMs);
        QObject::connect(m_beat, &QTimer::timeout, [this] { Beat(); });
    }
    {
        std::lock_guard guard(m_lock);
        m_lastBeat = Clock::now();
        m_beating = true;
    }
    m_beat->start();
}

void CGuiStall::Release()
{
    if (m_holds == 0 || --m_holds > 0)
        return;
    Beat();  // a stall that ends here still counts
    m_beat->stop();
    std::lock_guard guard(m_lock);
    m_beating = false;
}

void CGuiStall::Beat()
{
    std::lock_guard guard(m_lock);
    const Clock::time_point now = Clock::now();
    m_closed = TotalAt(now);
    m_lastBeat = now;
}

milliseconds CGuiStall::TotalAt(Clock::time_point now) const
{
    if (!m_beating)
        return m_closed;
    const auto late = std::chrono::duration_cast<milliseconds>(now - m_lastBeat) - milliseconds(kGraceMs);
    return m_closed + std::max(late, milliseconds(0));
}

milliseconds CGuiStall::Total() const
{
    std::lock_guard guard(m_lock);
    return TotalAt(Clock::now());
}

StallMark StallMark::Now()
{
    // The stall first: a mark never holds more held time than it saw pass.
    const milliseconds held = CGuiStall::Instance().Total();
    return StallMark{CGuiStall::Clock::now(), held};
}

milliseconds StallMark::Elapsed(milliseconds credit) const
{
    const milliseconds held = CGuiStall::Instance().Total() - this->held;
    const auto wall = std::chrono::duration_cast<milliseconds>(CGuiStall::Clock::now() - at);
    return wall - std::clamp(held, milliseconds(0), std::max(credit, milliseconds(0)));
}

CStallBudget::CStallBudget(std::function<void()> expired) : m_expired(std::move(expired))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(); });
}

CStallBudget::~CStallBudget()
{
    Stop();
}

void CStallBudget::Start(int ms, const StallMark& page)
{
    if (!m_holding) {
        CGuiStall::Instance().Hold();
        m_holding = true;
    }
    m_work = nullptr;
    m_start = StallMark::Now();
    m_budget = milliseconds(ms);
    // What the page has not yet been credited: the time held since the page
    // began counts against its credit, whether a budget used it or not.
    m_credit = std::max(milliseconds(kScriptPageStallCreditMs) - (m_start.held - page.held), milliseconds(0));
    m_timer.start(ms);
}

void CStallBudget::StartWork(int workMs, int wallMs, const StallMark& since, const StallMark& page, Work work)
{
    Start(wallMs, page);
    m_start = since;
    m_credit = std::max(milliseconds(kScriptPageStallCreditMs) - (since.held - page.held), milliseconds(0));
    m_work = std::move(work);
    m_workBudget = workMs;
    m_workAtStart = m_work();
    // The work cannot be done sooner than the clock allows one core to do it
    // (a renderer's other threads aside): the first look comes then, or
    // when the clock runs out.
    const long long wallLeft = wallMs - m_start.Elapsed(m_credit).count();
    m_timer.start(int(std::clamp<long long>(std::min<long long>(workMs, wallLeft), 0, workMs)));
}

void CStallBudget::Stop()
{
    m_timer.stop();
    if (m_holding) {
        m_holding = false;
        CGuiStall::Instance().Release();
    }
}

void CStallBudget::Check()
{
    const milliseconds spent = m_start.Elapsed(m_credit);
    long long workLeft = 0;
    if (m_work)
        workLeft = m_workBudget - (m_work() - m_workAtStart);
    if (spent < m_budget && (!m_work || workLeft > 0)) {
        long long wait = (m_budget - spent).count();
        if (m_work)
            wait = std::min(wait, std::max<long long>(workLeft, kWorkLookMs));
        m_timer.start(int(wait));
        return;
    }
    Stop();
    m_expired();
}

} // namespace kv
