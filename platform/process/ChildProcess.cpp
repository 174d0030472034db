/*
 * Starts a helper with posix_spawn, giving it one end of an AF_UNIX socket pair as standard input
 * and output and keeping the other. Write and Read move whole buffers over the kept end, and
 * CloseInput and Abort shut it. Stop reaps the child, while the descriptor stays open until the
 * destructor closes it.
 */
#include "platform/process/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kv {

ChildProcess::~ChildProcess()
{
    Stop();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env)
{
    if (Started())
        return false;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;

    // argv points into argStore, which must outlive the spawn; the program path also serves as
    // argv[0].
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e)
        envStore.emplace_back(*e);
    for (const std::string& add : env) {
        // The name keeps its "=", so "LANG=C" drops an inherited "LANG=..." but not
        // "LANGUAGE=...".
        const std::string name = add.substr(0, add.find('=') + 1);
        std::erase_if(envStore, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        envStore.push_back(add);
    }
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child's end becomes its standard input and output (dup2 clears
    // close-on-exec on the copies); every other descriptor of ours closes,
    // also one another thread opened without close-on-exec (a stream, a
    // library's file) while this child was being started.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // pair[1] is already closed on both outcomes: the parent never uses the child's end, and on
    // success only the child's copies keep it open.
    if (rc != 0) {
        ::close(pair[0]);
        return false;
    }
    m_pid = pid;
    m_fd = pair[0];
    m_inputClosed = false;
    return true;
}

bool SendAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. An
        // interrupted call is retried, and a zero-byte send counts as failure.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool RecvAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed its end. Bytes already received stay in the buffer, but the
        // call reports failure.
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ChildProcess::Write(const void* data, size_t size)
{
    return SendAll(m_fd, data, size);
}

bool ChildProcess::Read(void* data, size_t size)
{
    return RecvAll(m_fd, data, size);
}

void ChildProcess::CloseInput()
{
    // Only the write direction is shut, so the child's replies can still be read.
    if (m_fd >= 0 && !m_inputClosed) {
        ::shutdown(m_fd, SHUT_WR);
        m_inputClosed = true;
    }
}

void ChildProcess::Abort()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        m_inputClosed = true;
    }
}

void ChildProcess::Stop(int graceMs)
{
    if (m_pid > 0) {
        // Closing the input first lets a child that reads until end of input leave on its own
        // within the grace period; waitpid is polled every 10 ms.
        CloseInput();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A waitpid error also leaves the loop with a non-zero result, so only a child still
        // running after the grace period is killed and waited for.
        if (done == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
}

} // namespace kv
