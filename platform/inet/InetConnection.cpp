#include "platform/inet/InetConnection.h"

namespace kv::inet {

InetConnection::InetConnection(std::shared_ptr<InetSession> session, std::string host, uint16_t port)
    : InetObject(ObjectKind::Connection), m_session(std::move(session)), m_host(std::move(host)), m_port(port),
      m_settings(m_session->Settings())
{
}

InetConnection::~InetConnection()
{
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

bool InetConnection::Init()
{
    m_multi = curl_multi_init();
    if (!m_multi)
        return false;
    // One live request at a time; a few kept connections are plenty.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 4L);
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    return true;
}

void InetConnection::Cancel()
{
    InetObject::Cancel();
    Wake();
}

void InetConnection::Wake()
{
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

} // namespace kv::inet
