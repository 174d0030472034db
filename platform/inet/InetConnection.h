#pragma once
// A connection: the host and port that its requests go to, with one libcurl
// multi handle whose connection cache keeps the connection alive between
// them. It does no network work of its own.
#include <curl/curl.h>
#include <memory>
#include <string>

#include "platform/inet/InetObject.h"
#include "platform/inet/InetSession.h"
#include "platform/inet/InetSettings.h"

namespace kv::inet {

class InetConnection : public InetObject {
public:
    InetConnection(std::shared_ptr<InetSession> session, std::string host, uint16_t port);
    ~InetConnection() override;

    bool Init();
    CURLM* Multi() const { return multi_; }

    // Wakes a request of this connection that waits in libcurl.
    void Cancel() override;
    void Wake();

    const std::shared_ptr<InetSession>& Session() const { return session_; }
    const std::string& Host() const { return host_; }
    uint16_t Port() const { return port_; }
    // Used by the thread that owns the connection.
    InetSettings& Settings() { return settings_; }

private:
    const std::shared_ptr<InetSession> session_;
    const std::string host_;
    const uint16_t port_;
    InetSettings settings_;
    CURLM* multi_ = nullptr;
};

} // namespace kv::inet
