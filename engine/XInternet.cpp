/*
 * Carries one worker's HTTP client from the shared session to a single request. OpenSession drops
 * any handles left from an earlier run, clears the stop flag and opens the process-wide session
 * once. Connect parses the link's URL and keeps the open connection when the scheme, host and port
 * match the previous link; otherwise it replaces that connection. SendRequest opens and sends one
 * request on that connection and turns its status into the client's error codes. Stop() may come
 * from another thread and only cancels the handles; the owner closes them through CloseRequest and
 * DropHandles, which swap each handle to 0 before closing it.
 */
#include "engine/XInternet.h"

#include "core/AppOptions.h"
#include "engine/DownloadProject.h"
#include "engine/NetErrors.h"
#include "engine/ProgressSink.h"
#include "engine/ProjectDownload.h"
#include "platform/text/Text.h"

// 0 means no session is open; the first OpenSession to publish one wins, and CloseSession sets it
// back to 0.
std::atomic<kv::HINTERNET> g_hInternetSession{0};
std::atomic<int> g_bAbortRequested{0};

namespace {

// A host compared for the site login: lower case, without a leading "www.".
std::string LoginHostKey(std::string_view host)
{
    std::string key = kv::ToLowerAscii(host);
    if (key.compare(0, 4, "www.") == 0)
        key.erase(0, 4);
    return key;
}

} // namespace

// The default project is TheProjectDownload(); SetProject may replace it before OpenSession reads
// the picture folder.
CXInternet::CXInternet() : m_pProject(&TheProjectDownload()) {}

CXInternet::~CXInternet()
{
    // A claim still held is given back: no copy waits for this client.
    m_picture.claim.End(false);
    m_strProxyUser.clear();
    m_strProxyPassword.clear();
    DropHandles();
}

void CXInternet::SetProxy(const std::string& proxy, const std::string& user, const std::string& password)
{
    m_nAccessType = kv::INTERNET_OPEN_TYPE_PROXY;
    m_strProxy = proxy;
    m_strProxyUser = user;
    m_strProxyPassword = password;
}

void CXInternet::SetSiteLogin(const std::string& user, const std::string& password, const std::string& loginHost)
{
    m_strSiteUser = user;
    m_strSitePassword = password;
    m_strLoginHost = LoginHostKey(loginHost);
}

bool CXInternet::LoginApplies() const
{
    return !m_strLoginHost.empty() && LoginHostKey(m_parser.Host()) == m_strLoginHost;
}

void CXInternet::Stop()
{
    // The flag is set before the cancels, so a transfer that the cancel wakes already sees the
    // stop when it returns.
    m_nStop.store(1);
    // Wakes a transfer blocked in the session layer; the handles stay the
    // owner's to close.
    kv::InternetCancel(m_hRequest.load());
    kv::InternetCancel(m_hConnect.load());
}

void CXInternet::CloseRequest()
{
    // The handle is taken out and zeroed before it is closed, so a second CloseRequest finds 0 and
    // closes nothing.
    const kv::HINTERNET request = m_hRequest.exchange(0);
    if (request)
        kv::InternetCloseHandle(request);
}

void CXInternet::DropHandles()
{
    CloseRequest();
    const kv::HINTERNET connection = m_hConnect.exchange(0);
    if (connection)
        kv::InternetCloseHandle(connection);
    // With the key cleared, the next Connect opens a new connection even to the same site.
    m_strConnectKey.clear();
}

void CXInternet::CloseSession()
{
    const kv::HINTERNET session = g_hInternetSession.load();
    if (session) {
        // The close is repeated while it reports 1; any other result ends the loop.
        while (kv::InternetCloseHandle(session) == 1) {
        }
    }
    // The session is forgotten whether or not the close succeeded, so the next OpenSession opens a
    // new one.
    g_hInternetSession.store(0);
}

int32_t CXInternet::OpenSession()
{
    // A stop of the last run may have cancelled the handles: start afresh.
    DropHandles();
    m_nStop.store(0);
    // Only the first worker's agent, access type, proxy, timeout and attempt count shape the
    // session; later workers reuse it as it is.
    if (!g_hInternetSession.load()) {
        const kv::HINTERNET session = kv::InternetOpen(m_strAgent.c_str(), m_nAccessType,
                                                       m_nAccessType == kv::INTERNET_OPEN_TYPE_PROXY ? m_strProxy.c_str()
                                                                                                     : nullptr,
                                                       nullptr, 0);
        if (!session)
            return NETERR_NO_SESSION;
        kv::InternetSetOption(session, kv::INTERNET_OPTION_CONNECT_TIMEOUT, m_nTimeout);
        kv::InternetSetOption(session, kv::INTERNET_OPTION_CONNECT_BACKOFF, 1000u);
        kv::InternetSetOption(session, kv::INTERNET_OPTION_CONNECT_RETRIES, static_cast<uint32_t>(m_nRequestAttempts));
        kv::HINTERNET none = 0;
        // Workers open at once: the first one's session is the process's.
        if (!g_hInternetSession.compare_exchange_strong(none, session))
            kv::InternetCloseHandle(session);
    }
    m_strSaveRoot.clear();
    if (m_pProject) {
        m_strSaveRoot = m_pProject->PictureFolder();
        // The save root ends with "/", so "/pics" becomes "/pics/"; an empty folder stays empty.
        if (!m_strSaveRoot.empty() && m_strSaveRoot.back() != '/')
            m_strSaveRoot.push_back('/');
    }
    return 0;
}

int32_t CXInternet::ConnectLink(const LinkItem& link)
{
    m_strTitle = link.title;
    m_nTaskId = link.taskId;
    // A copy is passed because Connect rewrites the URL it is given.
    std::string url = link.url;
    return Connect(url, link.referrer);
}

void CXInternet::SetUrlText(std::string_view url)
{
    m_transfer.urlText.assign(url.substr(0, TransferStatus::kMaxUrlText));
}

int32_t CXInternet::Connect(std::string& url, const std::string& referrer)
{
    m_sendError = kv::InetError::None;
    // An empty URL counts as success and touches neither the parser nor the connection.
    if (url.empty())
        return 0;
    if (m_nStop.load()) {
        DropHandles();
        return NETERR_CONNECT;
    }
    SetUrlText(url);
    if (m_pStatusBar)
        m_pStatusBar->Set("Analysing URL<" + m_transfer.urlText + ">", 0);

    url = kv::TrimBlanks(url);
    const int32_t parsed = m_parser.ParseURL(url);
    if (parsed != 0)
        return parsed;
    url = m_parser.Url();
    const kv::InetService service = m_parser.ServiceType();
    // ftp and file URLs pass the parser but are refused here.
    if (service != kv::InetService::Http && service != kv::InetService::Https)
        return NETERR_BAD_URL;

    // The task's account goes only to the task's own site.
    if (m_parser.UserName().empty() && LoginApplies()) {
        // Only a URL without its own user name gets the site account, and each part is cut to 255
        // bytes.
        m_parser.SetUserName(m_strSiteUser.substr(0, kMaxSiteLogin));
        m_parser.SetPassword(m_strSitePassword.substr(0, kMaxSiteLogin));
    }

    const bool secure = service == kv::InetService::Https;
    const std::string key = std::string(secure ? "https://" : "http://") + m_parser.Host() + ":" +
                            std::to_string(m_parser.Port()) + "/";
    m_parser.SetReferrer(referrer);

    // Reuse needs a live handle as well as the same key, because a Stop or a failed connect can
    // leave the key without a connection.
    if (key == m_strConnectKey && m_hConnect.load()) {
        // The same site: the connection is kept, with this link's account.
        kv::InternetSetOption(m_hConnect.load(), kv::INTERNET_OPTION_USERNAME, m_parser.UserName());
        kv::InternetSetOption(m_hConnect.load(), kv::INTERNET_OPTION_PASSWORD, m_parser.Password());
        return 0;
    }

    m_strConnectKey = key;
    if (m_nStop.load()) {
        DropHandles();
        return NETERR_CONNECT;
    }
    CloseRequest();
    if (const kv::HINTERNET old = m_hConnect.exchange(0))
        kv::InternetCloseHandle(old);
    SetUrlText(url);
    ShowProgress(STEP_CONNECTING);

    kv::HINTERNET connection = 0;
    // At least one attempt is made even when the attempt count is 0 or negative, and a stop ends
    // the attempts early.
    for (int32_t attempt = 0; attempt < std::max(m_nRequestAttempts, 1) && !connection && !m_nStop.load(); ++attempt)
        connection = kv::InternetConnect(g_hInternetSession.load(), m_parser.Host().c_str(), m_parser.Port(),
                                         m_parser.UserName().c_str(), m_parser.Password().c_str(),
                                         kv::INTERNET_SERVICE_HTTP, 0);
    if (!connection) {
        // The key is cleared so that the next link to this site does not take the missing
        // connection for an open one.
        m_strConnectKey.clear();
        return NETERR_CONNECT;
    }
    m_hConnect.store(connection);
    // Checked after the handle is published, so that a Stop() racing with
    // this connect either cancels the new handle or is seen here.
    if (m_nStop.load()) {
        DropHandles();
        return NETERR_CONNECT;
    }
    // The receive and send timeouts are set on each new connection; a reused connection keeps the
    // ones set when it opened.
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_RECEIVE_TIMEOUT, m_nTimeout);
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_SEND_TIMEOUT, m_nTimeout);
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, m_nTimeout);
    if (m_nAccessType == kv::INTERNET_OPEN_TYPE_PROXY && !m_strProxyUser.empty())
        SetCredentials();
    return 0;
}

kv::HINTERNET CXInternet::SendRequest(const char* verb, const char* headers, size_t headersLength,
                                      const void* optional, size_t optionalLength)
{
    // The status is reset so that a request that never got an answer leaves 0, which ConnectFailed
    // checks.
    m_nHttpStatus = 0;
    m_sendError = kv::InetError::None;
    const kv::HINTERNET connection = m_hConnect.load();
    if (m_nStop.load() || !connection)
        return 0;
    CloseRequest();
    uint32_t flags = kv::INTERNET_FLAG_NO_CACHE_WRITE | kv::INTERNET_FLAG_KEEP_CONNECTION | kv::INTERNET_FLAG_NO_UI;
    if (theOptions.noCookie)
        flags |= kv::INTERNET_FLAG_NO_COOKIES;
    if (m_parser.ServiceType() == kv::InetService::Https)
        flags |= kv::INTERNET_FLAG_SECURE;
    // The path and query go out as the URL wrote them.
    const kv::HINTERNET request = kv::HttpOpenRequest(connection, verb, m_parser.RequestObject().c_str(), "HTTP/1.1",
                                                      m_parser.Referrer().c_str(), flags);
    if (!request)
        return 0;
    // The request is published before sending so that Stop() can cancel a blocked send.
    m_hRequest.store(request);
    bool sent = false;
    for (int32_t attempt = 0; attempt < std::max(m_nRequestAttempts, 1) && !sent && !m_nStop.load(); ++attempt)
        sent = kv::HttpSendRequest(request, headers, headersLength, optional, optionalLength);
    if (!sent)
        m_sendError = kv::InternetGetLastError();
    // A 401 or 407 has been answered with the credentials inside the send
    // (the session layer asks once more when the server challenges), so the
    // status read now is final.
    if (!sent || m_nStop.load() || QueryStatusError()) {
        // On any failure the request is closed and 0 returned; only an unacceptable status also
        // sets the last error.
        CloseRequest();
        return 0;
    }
    return request;
}

int32_t CXInternet::SetCredentials()
{
    const kv::HINTERNET connection = m_hConnect.load();
    if (!connection)
        return 0;
    // Proxy credentials are cut to 63 bytes, while the site account is passed as the parser holds
    // it.
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_PROXY_USERNAME, m_strProxyUser.substr(0, kMaxProxyLogin));
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_PROXY_PASSWORD, m_strProxyPassword.substr(0, kMaxProxyLogin));
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_USERNAME, m_parser.UserName());
    kv::InternetSetOption(connection, kv::INTERNET_OPTION_PASSWORD, m_parser.Password());
    return ERROR_INTERNET_FORCE_RETRY;
}

bool CXInternet::ConnectFailed() const
{
    switch (m_sendError) {
    case kv::InetError::CannotConnect:
    case kv::InetError::NameNotResolved:
    // A connect error counts only when no HTTP status was read, that is, when the site never
    // answered.
    case kv::InetError::ConnectTimeout: return m_nHttpStatus == 0;
    default: return false;
    }
}

bool CXInternet::NeedsAuthentication()
{
    uint64_t status = 0;
    // False when there is no request or its status cannot be read.
    if (!kv::HttpQueryInfoNumber(m_hRequest.load(), kv::HttpQuery::StatusCode, status))
        return false;
    return status == 401 || status == 407;
}

bool CXInternet::QueryStatusError()
{
    const kv::HINTERNET request = m_hRequest.load();
    if (!request)
        return false;
    uint64_t status = 0;
    // An unreadable status, or one above 999, is taken as 400 and so ends as NETERR_CONNECT.
    if (!kv::HttpQueryInfoNumber(request, kv::HttpQuery::StatusCode, status) || status > 999)
        status = 400;
    m_nHttpStatus = static_cast<int32_t>(status);
    // A 206 only records that the server serves ranges; it is not an error.
    if (status == 206) {
        m_urlInfo.m_bAcceptRanges = 1;
        return false;
    }
    if (status == 401 || status == 403 || status == 407) {
        m_nLastError = NETERR_ACCESS_DENIED;
        return true;
    }
    if (status == 404) {
        m_nLastError = NETERR_NOT_FOUND;
        return true;
    }
    // Every status from 500 to 999 is a server error.
    if (status >= 500) {
        m_nLastError = NETERR_SERVER;
        return true;
    }
    // The other statuses from 400 to 449 map to NETERR_CONNECT, e.g. 410; 450 to 499, 1xx to 3xx
    // and other 2xx pass as no error.
    if (status >= 400 && status <= 449) {
        m_nLastError = NETERR_CONNECT;
        return true;
    }
    return false;
}

void CXInternet::ShowProgress(int step)
{
    if (!m_pStatusBar)
        return;
    const std::string& url = m_transfer.urlText;
    switch (step) {
    case STEP_CONNECTING: m_pStatusBar->Set("Connecting <" + url + ">", 0); break;
    case STEP_START: m_pStatusBar->Set("Start download <" + url + ">", 0); break;
    case STEP_RESUME: m_pStatusBar->Set("Resume download <" + url + ">", 0); break;
    case STEP_RECEIVING:
        if (m_transfer.total > 0) {
            // The product is computed in 64 bits so that received × 100 cannot overflow; 10000 of
            // 20000 gives 50 and is shown, while 5000 gives 25 and is not.
            const int64_t percent = static_cast<int64_t>(m_transfer.received) * 100 / m_transfer.total;
            if (percent % 10 == 0)
                m_pStatusBar->Set("Receiving <" + url + ">", static_cast<int32_t>(percent));
        }
        break;
    case STEP_WAITING: m_pStatusBar->Set("Waiting...", 0); break;
    default: break;
    }
}
