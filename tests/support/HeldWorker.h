#pragma once
// A worker that will not stop: the run's services as the project has them,
// except that worker 0 is held in the analysis of the first page whose
// address holds `/page`, deaf to the run's stop, until the test releases it
// (or a minute has passed). Meanwhile the other workers go on; the run's
// control thread cannot end while it is held. It must outlive the run's
// workers (release it, then let the run's thread end).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/PageAnalyser.h"
#include "engine/RunServices.h"

namespace kvtest {

class HeldWorker {
public:
    bool Held()
    {
        std::lock_guard l(m_lock);
        return m_held;
    }
    // True while the worker is in its hold (not yet released, nor past its minute).
    bool StillHeld()
    {
        std::lock_guard l(m_lock);
        return m_held && !m_letGo;
    }
    void Release()
    {
        {
            std::lock_guard l(m_lock);
            m_released = true;
        }
        m_wake.notify_all();
    }
    // The services to give the monitor view (its m_makeServices).
    std::shared_ptr<RunServices> Services(std::shared_ptr<PictureAnnouncer> announcer)
    {
        auto services = MakeProjectRunServices(std::move(announcer));
        auto inner = services->makeAnalyser;
        services->makeAnalyser = [this, inner](IDownloadClient& client,
                                               int worker) -> std::unique_ptr<IPageAnalyser> {
            return std::make_unique<Analyser>(inner ? inner(client, worker) : nullptr, worker == 0 ? this : nullptr);
        };
        return services;
    }

private:
    class Analyser : public IPageAnalyser {
    public:
        Analyser(std::unique_ptr<IPageAnalyser> inner, HeldWorker* hold) : m_inner(std::move(inner)), m_hold(hold) {}
        int AnalysePage(std::string_view text, std::string_view url, std::string_view referrer,
                        std::string_view title, int taskId, int level) override
        {
            if (m_hold && url.find("/page") != std::string_view::npos) {
                HeldWorker* hold = std::exchange(m_hold, nullptr);
                std::unique_lock l(hold->m_lock);
                hold->m_held = true;
                hold->m_wake.wait_for(l, std::chrono::minutes(1), [hold] { return hold->m_released; });
                hold->m_letGo = true;
            }
            if (m_stopped || !m_inner)
                return 0;  // the stop is heard once released
            return m_inner->AnalysePage(text, url, referrer, title, taskId, level);
        }
        void SetStopFlag(int stop) override
        {
            m_stopped = stop != 0;
            if (m_inner)
                m_inner->SetStopFlag(stop);
        }
        bool PageFailed() const override { return m_inner && m_inner->PageFailed(); }
        int32_t PageFailStatus() const override { return m_inner ? m_inner->PageFailStatus() : 0; }

    private:
        std::unique_ptr<IPageAnalyser> m_inner;
        HeldWorker* m_hold;
        std::atomic<bool> m_stopped{false};
    };

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = false;
    bool m_released = false;
    bool m_letGo = false;
};

} // namespace kvtest
