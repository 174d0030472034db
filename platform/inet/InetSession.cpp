/*
 * Builds and frees the session's libcurl share handles and moves cookies between the cookie share
 * and the process-wide CookieStore. Init makes the share that carries cookies. Share hands it out,
 * and on the first request for cookies attaches the session to the store and loads the store's
 * lines into it. The share without cookies is made lazily under lock_. Each share has its own
 * ShareLocks, so libcurl's lock callbacks take one mutex per kind of shared data. An attached
 * session detaches in its destructor, merges its cookies back and saves the store before either
 * share is freed.
 */
#include "platform/inet/InetSession.h"

namespace kv::inet {

InetSession::InetSession(std::string agent, uint32_t accessType, std::string proxy)
    : InetObject(ObjectKind::Session), agent_(std::move(agent)), accessType_(accessType),
      proxy_(std::move(proxy))
{
}

InetSession::~InetSession()
{
    // Every transfer of the session has ended (they hold the session), so the
    // shares are free; the cookies go back to the store first.
    if (attached_) {
        CookieStore& store = CookieStore::Instance();
        store.Detach(this);
        store.Merge(CollectCookies());
        store.Save();
    }
    if (share_)
        curl_share_cleanup(share_);
    if (plainShare_)
        curl_share_cleanup(plainShare_);
}

void InetSession::LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    // libcurl passes the kind of data it is about to touch, so DNS, TLS-session and cookie access
    // each lock their own mutex. The access mode is ignored, which makes every lock exclusive. The
    // array has CURL_LOCK_DATA_LAST slots, enough for each kind MakeShare shares.
    static_cast<ShareLocks*>(user)->locks[static_cast<size_t>(data)].lock();
}

void InetSession::UnlockShare(CURL*, curl_lock_data data, void* user)
{
    static_cast<ShareLocks*>(user)->locks[static_cast<size_t>(data)].unlock();
}

CURLSH* InetSession::MakeShare(ShareLocks& locks, bool withCookies)
{
    CURLSH* share = curl_share_init();
    if (!share)
        return nullptr;
    // The chain stops at the first refusal. USERDATA is the pointer the callbacks cast back to
    // ShareLocks, so locks must outlive the share; both are members of the session.
    bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &InetSession::LockShare) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &InetSession::UnlockShare) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_USERDATA, &locks) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (ok && withCookies)
        ok = curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
    // A share that was only partly set up is freed, so callers get either nullptr or a share with
    // every requested kind in place.
    if (!ok) {
        curl_share_cleanup(share);
        return nullptr;
    }
    return share;
}

bool InetSession::Init()
{
    share_ = MakeShare(cookieLocks_, true);
    return share_ != nullptr;
}

CURLSH* InetSession::Share(bool withCookies)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!withCookies) {
        if (!plainShare_)
            plainShare_ = MakeShare(plainLocks_, false);
        return plainShare_;
    }
    // The store is read when the first transfer needs cookies, so that a
    // session that sends nothing reads and writes no cookie file.
    if (!attached_) {
        // Setting attached_ is also what makes the destructor detach and merge back, so a session
        // that only ever used the share without cookies leaves the store alone.
        const std::vector<std::string> cookies = CookieStore::Instance().Attach(this);
        attached_ = true;
        PushCookies(cookies);
    }
    return share_;
}

InetSettings InetSession::Settings() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return settings_;
}

bool InetSession::SetOption(InternetOption option, uint32_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return settings_.Set(option, value);
}

bool InetSession::SetOption(InternetOption option, const std::string& value)
{
    std::lock_guard<std::mutex> guard(lock_);
    return settings_.Set(option, value);
}

void InetSession::PushCookie(const std::string& line)
{
    PushCookies({line});
}

void InetSession::PushCookies(const std::vector<std::string>& lines)
{
    // The share's cookies are reached through a temporary easy handle bound to share_; each
    // CURLOPT_COOKIELIST line goes into the shared cookie engine. If curl_easy_init fails, the
    // lines are dropped.
    CURL* easy = curl_easy_init();
    if (!easy)
        return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    for (const auto& line : lines)
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(easy);
}

std::vector<std::string> InetSession::CollectCookies()
{
    std::vector<std::string> lines;
    CURL* easy = curl_easy_init();
    if (!easy)
        return lines;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_slist* list = nullptr;
    // libcurl allocates the list; the strings are copied into lines before it is freed. If getinfo
    // fails, the result is empty.
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* item = list; item; item = item->next)
            lines.emplace_back(item->data);
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(easy);
    return lines;
}

} // namespace kv::inet
