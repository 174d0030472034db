#pragma once
// A real HTTP proxy for the tests: tinyproxy, started on a free loopback port
// with Basic authentication, stopped when the object goes.
#include <string>
#include <sys/types.h>

#include "tests/support/TempDir.h"

namespace kvtest {

class TestProxy {
public:
    // Starts tinyproxy asking for user and password; Available() tells
    // whether it runs.
    TestProxy(const std::string& user, const std::string& password);
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    bool Available() const { return m_pid > 0; }
    int Port() const { return m_port; }
    // "127.0.0.1:port"
    std::string Address() const;

private:
    TempDir m_dir{"kv-proxy"};
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace kvtest
