#pragma once
// A session: the settings of its opener (agent, access type, proxy, options)
// and one libcurl share handle that all its transfers use from any thread
// (cookies, DNS cache, TLS sessions). Requests that must not see cookies use a
// second share without them, made when first needed.
#include <array>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/inet/CookieStore.h"
#include "platform/inet/InetObject.h"
#include "platform/inet/InetSettings.h"

namespace kv::inet {

class InetSession : public InetObject, public CookieSink {
public:
    InetSession(std::string agent, uint32_t accessType, std::string proxy);
    ~InetSession() override;

    // Makes the share handle; false when libcurl refuses.
    bool Init();

    // The share for a transfer, with or without the cookie store; the first
    // call with cookies fills the share from the store.
    CURLSH* Share(bool withCookies);

    const std::string& Agent() const { return agent_; }
    uint32_t AccessType() const { return accessType_; }
    const std::string& Proxy() const { return proxy_; }

    InetSettings Settings() const;
    bool SetOption(InternetOption option, uint32_t value);
    bool SetOption(InternetOption option, const std::string& value);

    void PushCookie(const std::string& line) override;
    std::vector<std::string> CollectCookies() override;

private:
    struct ShareLocks {
        std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    };
    void PushCookies(const std::vector<std::string>& lines);
    static CURLSH* MakeShare(ShareLocks& locks, bool withCookies);
    static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user);
    static void UnlockShare(CURL*, curl_lock_data data, void* user);

    const std::string agent_;
    const uint32_t accessType_;
    const std::string proxy_;

    mutable std::mutex lock_;  // settings and the second share
    InetSettings settings_;
    ShareLocks cookieLocks_;
    ShareLocks plainLocks_;
    CURLSH* share_ = nullptr;
    CURLSH* plainShare_ = nullptr;
    bool attached_ = false;
};

} // namespace kv::inet
