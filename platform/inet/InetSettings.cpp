#include "platform/inet/InetSettings.h"

#include <algorithm>

namespace kv::inet {

bool InetSettings::Set(InternetOption option, uint32_t value)
{
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: connectTimeout = value; return true;
    case INTERNET_OPTION_CONNECT_RETRIES: connectRetries = value; return true;
    case INTERNET_OPTION_CONNECT_BACKOFF: connectBackoff = value; return true;
    case INTERNET_OPTION_SEND_TIMEOUT: sendTimeout = value; return true;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: receiveTimeout = value; return true;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: dataReceiveTimeout = value; return true;
    default: return false;
    }
}

bool InetSettings::Set(InternetOption option, const std::string& value)
{
    switch (option) {
    case INTERNET_OPTION_USERNAME: userName = value; return true;
    case INTERNET_OPTION_PASSWORD: password = value; return true;
    case INTERNET_OPTION_PROXY_USERNAME: proxyUserName = value; return true;
    case INTERNET_OPTION_PROXY_PASSWORD: proxyPassword = value; return true;
    case INTERNET_OPTION_CA_FILE: caFile = value; return true;
    default: return false;
    }
}

uint32_t InetSettings::InactivityLimit() const
{
    // libcurl has one inactivity limit for both directions: the receive limit
    // governs, and a send limit or data limit only when it is the only one set.
    if (receiveTimeout)
        return receiveTimeout;
    return std::max(sendTimeout, dataReceiveTimeout);
}

} // namespace kv::inet
