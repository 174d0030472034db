/*
 * Runs tinyproxy as a child process for proxy tests. The constructor finds the executable, picks a
 * free loopback port, and writes a config into the object's temporary folder. It then spawns the
 * proxy in the foreground with its output sent to a log file in the same folder, and polls the
 * port until it accepts connections. If no executable is found, the spawn fails or the proxy does
 * not answer within about five seconds, m_pid stays or returns to -1, which Available reports and
 * the destructor skips.
 */
#include "tests/support/TestProxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kvtest {

namespace {

// Binding with port 0, left zero by the value-initialised address, lets the kernel choose; 0 is
// returned when bind or getsockname fails.
int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

// A connect succeeds only once something is listening on the port.
bool Accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    return ok;
}

std::string FindTinyproxy()
{
    // Takes the first executable among fixed locations, or returns an empty string when there is
    // none.
    for (const char* path : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy", "/usr/local/bin/tinyproxy"})
        if (::access(path, X_OK) == 0)
            return path;
    return std::string();
}

} // namespace

TestProxy::TestProxy(const std::string& user, const std::string& password)
{
    const std::string exe = FindTinyproxy();
    if (exe.empty())
        return;
    m_port = FreePort();
    const std::string conf = m_dir.file("tinyproxy.conf");
    WriteFileBytes(conf, "Port " + std::to_string(m_port) +
                             "\nListen 127.0.0.1\nTimeout 30\nMaxClients 64\nAllow 127.0.0.1\n"
                             "LogLevel Critical\nBasicAuth " + user + " " + password + "\n");
    const std::string log = m_dir.file("tinyproxy.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is truncated once for stdout, and stderr appends to the same file, so both streams
    // land in one log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // -d keeps tinyproxy in the foreground, so pid is the serving process that kill and waitpid
    // reach.
    std::string a0 = exe, a1 = "-d", a2 = "-c";
    std::string a3 = conf;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return;
    m_pid = pid;
    // 500 tries 10 ms apart allow about five seconds for start-up.
    for (int i = 0; i < 500; ++i) {
        if (Accepts(m_port))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    // The unanswering child is terminated and reaped first, so the destructor has nothing left to
    // stop.
    m_pid = -1;
}

TestProxy::~TestProxy()
{
    // Only a child started and confirmed by this object is stopped and reaped.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string TestProxy::Address() const
{
    // Gives port 0 when no proxy was started.
    return "127.0.0.1:" + std::to_string(m_port);
}

} // namespace kvtest
