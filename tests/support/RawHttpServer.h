#pragma once
// A bare HTTP server on 127.0.0.1 for answers that a real server library
// would not give: wrong ranges, whole bodies to range requests, bodies that
// stop half-way. Each connection carries one request; the handler writes the
// answer bytes itself and the connection is closed after it.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvtest {

class RawHttpServer {
public:
    // request: the request line and headers as received.
    using Handler = std::function<void(const std::string& request, int fd)>;

    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string BaseUrl() const;

    static bool Send(int fd, std::string_view bytes);
    // The value of a request header ("" when absent).
    static std::string Header(const std::string& request, std::string_view name);

private:
    void AcceptLoop();

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_connections;
};

} // namespace kvtest
