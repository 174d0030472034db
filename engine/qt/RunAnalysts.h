#pragma once
// The hidden browsers of one run, one per worker: every worker's script
// pages go to the analyst program beside the program while it can be
// started. Once a start has failed (the program is missing or cannot be
// run, ends at its start, or is of another build), or once
// kLatePagesBeforeFallBack pages in a row got no answer in time (the
// analyst hangs or answers late), the run's script pages go to each worker's
// own hidden browser in this process for the rest of the run, and the run
// says so once: on the standard error and in a note of the error database
// that names which of the two happened, which the Report lists beside the
// failed links (a note is never moved back to the queue). Without an analyst program, the workers' own
// hidden browsers take every page.
//
// Made on the GUI thread when the run starts, with the pool of hidden pages
// the workers' own browsers share (HiddenPagePool.h), and let go there after
// the workers have ended; Runner is then called from the workers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ScriptPageRunner.h"
#include "engine/qt/HiddenPagePool.h"

class CAnalystProcess;
class CAnalystWinHost;

class CRunAnalysts {
public:
    static constexpr int kLatePagesBeforeFallBack = 3;

    // process: the program's analyst, or null.
    CRunAnalysts(std::shared_ptr<CAnalystProcess> process, int workers);
    ~CRunAnalysts();
    CRunAnalysts(const CRunAnalysts&) = delete;
    CRunAnalysts& operator=(const CRunAnalysts&) = delete;

    // Worker `worker`'s hidden browser (null past the last worker).
    IScriptPageRunner* Runner(int worker);
    // True once the run's pages went to the workers' own browsers after a
    // failed start of the analyst, or after its late answers.
    bool FellBack() const;
    // Runner as a function, for the run's start options; it holds no
    // reference, so the run keeps this object alive beside it.
    std::function<IScriptPageRunner*(int worker)> Runners();

    struct Shared;
    class Worker;

private:
    std::shared_ptr<Shared> m_shared;
    CHiddenPagePool m_pages;  // outlives the workers' browsers
    std::vector<std::unique_ptr<Worker>> m_workers;
};

// Where a run's script pages go: to the program's analyst process beside it
// (SharedAnalystProcess) while it can be started, each worker falling back to
// its own hidden browser, or to the workers' own hidden browsers only.
enum class ScriptPages { Analyst, InProcess };

// The script-page runners of a run of `workers` workers, as `pages` says: the
// one place a run's choice is made. Kept by the run until its workers have
// ended, and let go on this thread.
std::shared_ptr<CRunAnalysts> MakeRunAnalysts(ScriptPages pages, int workers);
