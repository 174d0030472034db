#include "engine/qt/RunAnalysts.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/LinkItem.h"
#include "engine/AnalystProcess.h"
#include "engine/ErrorLogText.h"
#include "engine/LinkBase.h"
#include "engine/qt/AnalystWinHost.h"

struct CRunAnalysts::Shared {
    std::shared_ptr<CAnalystProcess> process;
    std::atomic<bool> fellBack{false};
    std::atomic<int> lateInARow{0};
    std::once_flag told;

    // The analyst could not be started, or answered late too often
    // (`note` says which): the rest of the run goes without it, and the run
    // says why once.
    void FallBack(std::string_view pageUrl, int32_t note)
    {
        fellBack.store(true);
        std::call_once(told, [&] {
            std::string why = process->StartFailure();
            if (why.empty())
                why = "the analyst program could not be started";
            std::fprintf(stderr, "kestrovane: %s; script pages run in the program's own browser for the rest of the run\n",
                         why.c_str());
            std::fflush(stderr);
            LinkItem row;
            row.url.assign(pageUrl);
            theLinkBase.AddError(row, note);
        });
    }
};

class CRunAnalysts::Worker final : public IScriptPageRunner {
public:
    Worker(std::shared_ptr<Shared> shared, CHiddenPagePool& pages)
        : m_shared(std::move(shared)), m_own(std::make_unique<CAnalystWinHost>(pages))
    {
    }

    ScriptPageResult Run(std::string_view scriptPage, std::string_view pageUrl,
                         const std::atomic<int>& stop) override
    {
        if (m_shared->process && !m_shared->fellBack.load()) {
            ScriptPageResult result = m_shared->process->Run(scriptPage, pageUrl, stop);
            switch (result.failure) {
            case ScriptPageFailure::NotStarted:
                m_shared->FallBack(pageUrl, ERRLOG_ANALYST_NOT_STARTED);
                break;
            case ScriptPageFailure::Late:
                // An analyst that hangs or answers late costs every page its
                // whole budget: after a few in a row the run goes on without
                // it. This page has failed already.
                if (m_shared->lateInARow.fetch_add(1) + 1 >= kLatePagesBeforeFallBack)
                    m_shared->FallBack(pageUrl, ERRLOG_ANALYST_GIVEN_UP);
                return result;
            case ScriptPageFailure::None:
                if (!result.loaded)
                    return result;  // stopped
                [[fallthrough]];
            case ScriptPageFailure::Failed:
            case ScriptPageFailure::TooLarge:
                m_shared->lateInARow.store(0);
                return result;
            }
        }
        return m_own->Run(scriptPage, pageUrl, stop);
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<CAnalystWinHost> m_own;  // its page is made on first use only
};

CRunAnalysts::CRunAnalysts(std::shared_ptr<CAnalystProcess> process, int workers) : m_shared(std::make_shared<Shared>())
{
    m_shared->process = std::move(process);
    for (int i = 0; i < workers; ++i)
        m_workers.push_back(std::make_unique<Worker>(m_shared, m_pages));
}

CRunAnalysts::~CRunAnalysts() = default;

IScriptPageRunner* CRunAnalysts::Runner(int worker)
{
    return worker >= 0 && size_t(worker) < m_workers.size() ? m_workers[size_t(worker)].get() : nullptr;
}

bool CRunAnalysts::FellBack() const
{
    return m_shared->fellBack.load();
}

std::function<IScriptPageRunner*(int worker)> CRunAnalysts::Runners()
{
    return [this](int worker) { return Runner(worker); };
}

std::shared_ptr<CRunAnalysts> MakeRunAnalysts(ScriptPages pages, int workers)
{
    return std::make_shared<CRunAnalysts>(pages == ScriptPages::Analyst ? SharedAnalystProcess() : nullptr, workers);
}
