#pragma once
// The option values a session, connection or request carries. A connection
// starts with a copy of its session's, a request with its connection's.
#include <cstdint>
#include <string>

#include "platform/inet/Inet.h"

namespace kv::inet {

struct InetSettings {
    uint32_t connectTimeout = 60000;  // ms
    uint32_t sendTimeout = 120000;    // ms without progress
    uint32_t receiveTimeout = 120000; // ms without progress
    uint32_t dataReceiveTimeout = 120000;
    uint32_t connectRetries = 0;
    uint32_t connectBackoff = 0;
    std::string userName;
    std::string password;
    std::string proxyUserName;
    std::string proxyPassword;
    std::string caFile;

    // False for an option that takes the other kind of value, or none.
    bool Set(InternetOption option, uint32_t value);
    bool Set(InternetOption option, const std::string& value);

    // The longest stretch without progress that a transfer may have, in ms
    // (0: none).
    uint32_t InactivityLimit() const;
};

} // namespace kv::inet
