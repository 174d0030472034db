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
    CURLM* Multi() const { return m_multi; }

    // Wakes a request of this connection that waits in libcurl.
    void Cancel() override;
    void Wake();

    const std::shared_ptr<InetSession>& Session() const { return m_session; }
    const std::string& Host() const { return m_host; }
    uint16_t Port() const { return m_port; }
    // Used by the thread that owns the connection.
    InetSettings& Settings() { return m_settings; }

private:
    const std::shared_ptr<InetSession> m_session;
    const std::string m_host;
    const uint16_t m_port;
    InetSettings m_settings;
    CURLM* m_multi = nullptr;
};

} // namespace kv::inet
