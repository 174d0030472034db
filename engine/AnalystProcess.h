#pragma once
// The hidden browser in a process of its own (the analyst program): script
// pages of every worker of a run go to it over one socket and come back as
// the links the browser found. The browser engine's start and its pages then
// never hold up the program's user-interface thread, and a page that crashes
// its browser takes only the analyst with it.
//
// Run is called by the workers, on their own threads, all at once; the
// answers are told apart by their ids. A worker whose stop flag is set
// cancels its page and returns at once. When the analyst ends (or was never
// started), the pages waiting for it return unloaded and the next page starts
// it again.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/ScriptPageRunner.h"
#include "platform/process/ChildProcess.h"

class CAnalystProcess final : public IScriptPageRunner {
public:
    static constexpr int kWaitSliceMs = 25;

    explicit CAnalystProcess(std::string program);
    ~CAnalystProcess() override;
    CAnalystProcess(const CAnalystProcess&) = delete;
    CAnalystProcess& operator=(const CAnalystProcess&) = delete;

    // Starts the analyst unless it runs; any thread. False when it cannot be
    // started.
    bool Start();
    ScriptPageResult Run(std::string_view scriptPage, std::string_view pageUrl,
                         const std::atomic<int>& stop) override;

    // The analyst's process id (0: none running) and how often it was
    // started.
    pid_t Pid() const;
    int Starts() const { return m_starts.load(); }

private:
    struct Pending {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        ScriptPageResult result;
    };
    struct Channel {
        kv::ChildProcess child;
        std::thread reader;
        std::mutex writeLock;
        std::mutex lock;  // guards pending and dead
        std::map<uint32_t, std::shared_ptr<Pending>> pending;
        bool dead = false;
        bool Send(const std::string& frame);
        void Fail();  // the analyst is gone: every waiting page ends unloaded
    };

    std::shared_ptr<Channel> Live();
    static void ReadResults(const std::shared_ptr<Channel>& channel);
    static void Retire(std::shared_ptr<Channel>& channel);

    const std::string m_program;
    mutable std::mutex m_lock;
    std::shared_ptr<Channel> m_channel;
    std::atomic<uint32_t> m_nextId{0};
    std::atomic<int> m_starts{0};
};

// The program's analyst: the program named here (none: script pages run in
// the program's own hidden browser).
void SetAnalystProgram(std::string program);
// The analyst of the program's runs, made on first use; null when no analyst
// program is set or its file is missing.
std::shared_ptr<CAnalystProcess> SharedAnalystProcess();
