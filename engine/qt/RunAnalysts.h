#pragma once
// The hidden browsers of one run, one per worker: every worker's script
// pages go to the analyst program beside the program while it can be
// started. Once a start has failed (the program cannot be run, ends at its
// start, or is of another build), the run's script pages go to each worker's
// own hidden browser in this process for the rest of the run, and the run
// says so once: on the standard error and in a row of the error database,
// which the Report shows. Without an analyst program, the workers' own
// hidden browsers take every page.
//
// Made on the GUI thread when the run starts; Runner is then called from the
// workers.
#include <memory>
#include <string>
#include <vector>

#include "engine/ScriptPageRunner.h"

class CAnalystProcess;
class CAnalystWinHost;

class CRunAnalysts {
public:
    // process: the program's analyst, or null.
    CRunAnalysts(std::shared_ptr<CAnalystProcess> process, int workers);
    ~CRunAnalysts();
    CRunAnalysts(const CRunAnalysts&) = delete;
    CRunAnalysts& operator=(const CRunAnalysts&) = delete;

    // Worker `worker`'s hidden browser (null past the last worker).
    IScriptPageRunner* Runner(int worker);
    // True once the run's pages went to the workers' own browsers after a
    // failed start of the analyst.
    bool FellBack() const;

    struct Shared;
    class Worker;

private:
    std::shared_ptr<Shared> m_shared;
    std::vector<std::unique_ptr<Worker>> m_workers;
};
