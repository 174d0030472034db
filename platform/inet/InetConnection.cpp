/*
 * Creates and frees the connection's libcurl multi handle, and lets a cancel interrupt a request
 * that waits in it.
 */
#include "platform/inet/InetConnection.h"

namespace kv::inet {

InetConnection::InetConnection(std::shared_ptr<InetSession> session, std::string host, uint16_t port)
    : InetObject(ObjectKind::Connection), session_(std::move(session)), host_(std::move(host)), port_(port),
      settings_(session_->Settings())
{
}

InetConnection::~InetConnection()
{
    if (multi_)
        curl_multi_cleanup(multi_);
}

bool InetConnection::Init()
{
    multi_ = curl_multi_init();
    if (!multi_)
        return false;
    // One live request at a time; a few kept connections are plenty.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 4L);
    // No pipelining or multiplexing, so transfers never share one connection at the same moment.
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    return true;
}

void InetConnection::Cancel()
{
    InetObject::Cancel();
    // The flag is set before the wakeup, so a poll that returns sees it.
    Wake();
}

void InetConnection::Wake()
{
    // Before Init, or after a failed Init, a wake does nothing.
    if (multi_)
        curl_multi_wakeup(multi_);
}

} // namespace kv::inet
