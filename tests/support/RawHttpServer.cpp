/*
 * Listens on a system-chosen loopback port. One acceptor thread polls the socket and starts a
 * thread for each connection; that thread reads up to the end of the headers, passes the request
 * and the socket to the handler, then closes the socket. The destructor stops the acceptor before
 * joining the connection threads under the lock.
 */
#include "tests/support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/text/Text.h"

namespace kvtest {

RawHttpServer::RawHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the system pick a free port, which getsockname then reads back.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("raw test server cannot listen");
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer()
{
    m_stop = true;
    m_acceptor.join();
    ::close(m_listen);
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& t : m_connections)
        t.join();
}

std::string RawHttpServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

bool RawHttpServer::Send(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string RawHttpServer::Header(const std::string& request, std::string_view name)
{
    // Starts after the request line and reads each line between two CRLFs; the blank line that
    // ends the headers has no colon, so it matches nothing.
    size_t pos = request.find("\r\n");
    while (pos != std::string::npos && pos + 2 < request.size()) {
        const size_t end = request.find("\r\n", pos + 2);
        const std::string_view line = std::string_view(request).substr(pos + 2, end - pos - 2);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && kv::EqualsNoCase(line.substr(0, colon), name))
            return kv::TrimBlanks(line.substr(colon + 1));
        pos = end;
    }
    return std::string();
}

void RawHttpServer::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 20 ms poll timeout lets the loop see m_stop soon after the destructor sets it.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.emplace_back([this, fd] {
            std::string request;
            char buf[4096];
            // Reading stops at the blank line that ends the headers or past 64 KiB; any body after
            // the headers is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            // A request cut off before its headers end gets no handler call, only the close.
            if (request.find("\r\n\r\n") != std::string::npos)
                m_handler(request, fd);
            ::close(fd);
        });
    }
}

} // namespace kvtest
