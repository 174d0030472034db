/*
 * Implements the client calls of Inet.h on the process handle table. Each call looks its handle up
 * by kind and works on the shared object; on failure it records a thread-local error and returns 0
 * or false. InternetOpen and InternetCloseHandle call through two atomic function pointers, which
 * the hook calls exchange under g_hookLock. Objects are held by shared_ptr, so a handle removed
 * from the table stays alive while a call on another thread still holds it.
 */
#include "platform/inet/Inet.h"

#include <atomic>
#include <charconv>
#include <ctime>
#include <curl/curl.h>
#include <mutex>

#include "platform/inet/InetConnection.h"
#include "platform/inet/InetHandleTable.h"
#include "platform/inet/InetLastError.h"
#include "platform/inet/InetRequest.h"
#include "platform/inet/InetSession.h"

namespace kv {

namespace {

using inet::InetConnection;
using inet::InetHandleTable;
using inet::InetRequest;
using inet::InetSession;
using inet::ObjectKind;

// Written only through SetLastError, which the failure paths call, so it keeps the thread's last
// failure after later successful calls.
thread_local InetError t_lastError = InetError::None;

// The replaceable entries. Constant-initialised, so that a library loaded
// before the program's own initialisers can already replace them.
constinit std::atomic<InternetOpenFn> g_openEntry{&InternetOpenReal};
// Loads and exchanges are atomic, so a caller racing with a hook uses either the old entry or the
// new one.
constinit std::atomic<InternetCloseHandleFn> g_closeEntry{&InternetCloseHandleReal};
// Serialises hook and unhook against each other; calls through the entries never take it.
std::mutex g_hookLock;

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::shared_ptr<InetRequest> FindRequest(HINTERNET handle)
{
    // A handle of another kind fails the lookup just as an unknown one does.
    auto request = InetHandleTable::Instance().FindAs<InetRequest>(handle, ObjectKind::Request);
    if (!request)
        inet::SetLastError(InetError::InvalidHandle);
    return request;
}

} // namespace

namespace inet {

bool SetLastError(InetError error)
{
    t_lastError = error;
    // Always false, so a failure path can return SetLastError(...) directly.
    return false;
}

} // namespace inet

HINTERNET InternetOpen(const char* agent, uint32_t accessType, const char* proxy, const char* bypass, uint32_t flags)
{
    return g_openEntry.load()(agent, accessType, proxy, bypass, flags);
}

int InternetCloseHandle(HINTERNET handle)
{
    return g_closeEntry.load()(handle);
}

HINTERNET InternetOpenReal(const char* agent, uint32_t accessType, const char* proxy, const char*, uint32_t)
{
    // A function-local static: libcurl's global init runs on the first open only, and every later
    // open reuses its result, a failure included.
    static const CURLcode globalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (globalInit != CURLE_OK) {
        inet::SetLastError(InetError::Protocol);
        return 0;
    }
    const std::string proxyText = Text(proxy);
    // Only direct and proxy access are accepted, and proxy access needs a proxy name: type 3 with
    // a null proxy fails with InvalidArgument.
    if ((accessType != INTERNET_OPEN_TYPE_DIRECT && accessType != INTERNET_OPEN_TYPE_PROXY) ||
        (accessType == INTERNET_OPEN_TYPE_PROXY && proxyText.empty())) {
        inet::SetLastError(InetError::InvalidArgument);
        return 0;
    }
    auto session = std::make_shared<InetSession>(Text(agent), accessType, proxyText);
    if (!session->Init()) {
        inet::SetLastError(InetError::Protocol);
        return 0;
    }
    return InetHandleTable::Instance().Add(std::move(session));
}

int InternetCloseHandleReal(HINTERNET handle)
{
    // Removal comes first, so the id fails for every later call even while the object still lives.
    auto object = InetHandleTable::Instance().Remove(handle);
    if (!object) {
        inet::SetLastError(InetError::InvalidHandle);
        return 0;
    }
    // A call still running on the handle (on another thread) ends at once;
    // the object goes when that call lets go of it. A session's connections
    // and requests keep working until they are closed themselves.
    if (object->Kind() != ObjectKind::Session)
        object->Cancel();
    return 1;
}

HINTERNET InternetConnect(HINTERNET session, const char* host, uint16_t port, const char* user,
                          const char* password, uint32_t service, uint32_t)
{
    auto owner = InetHandleTable::Instance().FindAs<InetSession>(session, ObjectKind::Session);
    if (!owner) {
        inet::SetLastError(InetError::InvalidHandle);
        return 0;
    }
    if (service != INTERNET_SERVICE_HTTP || !host || !*host) {
        inet::SetLastError(InetError::InvalidArgument);
        return 0;
    }
    auto connection = std::make_shared<InetConnection>(std::move(owner), host, port);
    if (!connection->Init()) {
        inet::SetLastError(InetError::Protocol);
        return 0;
    }
    // Credentials are set only when a user name is given; a password alone is ignored.
    if (user && *user) {
        connection->Settings().userName = user;
        connection->Settings().password = Text(password);
    }
    return InetHandleTable::Instance().Add(std::move(connection));
}

HINTERNET HttpOpenRequest(HINTERNET connection, const char* verb, const char* object, const char*,
                          const char* referrer, uint32_t flags)
{
    auto owner = InetHandleTable::Instance().FindAs<InetConnection>(connection, ObjectKind::Connection);
    if (!owner) {
        inet::SetLastError(InetError::InvalidHandle);
        return 0;
    }
    // A null or empty verb becomes GET, and a null or empty object "/".
    std::string verbText = verb && *verb ? verb : "GET";
    std::string objectText = object && *object ? object : "/";
    auto request = std::make_shared<InetRequest>(std::move(owner), std::move(verbText), std::move(objectText),
                                                 Text(referrer), flags);
    // This path sets no error itself.
    if (!request->Init())
        return 0;
    return InetHandleTable::Instance().Add(std::move(request));
}

bool HttpSendRequest(HINTERNET request, const char* headers, size_t headersLength, const void* optional,
                     size_t optionalLength)
{
    auto r = FindRequest(request);
    return r && r->Send(headers, headersLength, optional, optionalLength);
}

bool HttpQueryInfo(HINTERNET request, HttpQuery what, std::string& text)
{
    auto r = FindRequest(request);
    return r && r->Query(what, text);
}

bool HttpQueryInfoNumber(HINTERNET request, HttpQuery what, uint64_t& number)
{
    std::string text;
    if (!HttpQueryInfo(request, what, text))
        return false;
    const char* first = text.data();
    const char* last = first + text.size();
    uint64_t value = 0;
    // The whole text must be decimal digits: "1234" gives 1234, while " 1234" or "12a" fails.
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end == first || end != last)
        return inet::SetLastError(InetError::None);
    number = value;
    return true;
}

bool HttpQueryInfoTime(HINTERNET request, HttpQuery what, SystemTime& time)
{
    std::string text;
    if (!HttpQueryInfo(request, what, text))
        return false;
    // curl_getdate turns an HTTP date into seconds since the epoch, or -1 when it cannot read it;
    // gmtime_r then splits those seconds in UTC.
    const time_t when = curl_getdate(text.c_str(), nullptr);
    struct tm parts {};
    if (when == static_cast<time_t>(-1) || !gmtime_r(&when, &parts))
        return inet::SetLastError(InetError::None);
    // struct tm counts years from 1900 and months from 0, hence the +1900 and the +1.
    time.wYear = static_cast<uint16_t>(parts.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(parts.tm_mon + 1);
    time.wDayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    time.wDay = static_cast<uint16_t>(parts.tm_mday);
    time.wHour = static_cast<uint16_t>(parts.tm_hour);
    time.wMinute = static_cast<uint16_t>(parts.tm_min);
    time.wSecond = static_cast<uint16_t>(parts.tm_sec);
    time.wMilliseconds = 0;
    return true;
}

bool InternetQueryDataAvailable(HINTERNET request, uint32_t* bytes)
{
    uint32_t unused = 0;
    // A null out pointer is pointed at a local, so the count can be written, and reset to 0, on
    // every path.
    if (!bytes)
        bytes = &unused;
    *bytes = 0;
    auto r = FindRequest(request);
    return r && r->QueryDataAvailable(bytes);
}

bool InternetReadFile(HINTERNET request, void* buffer, uint32_t size, uint32_t* read)
{
    uint32_t unused = 0;
    if (!read)
        read = &unused;
    *read = 0;
    auto r = FindRequest(request);
    // A null buffer is accepted only with size 0; otherwise false is returned before Read is
    // reached.
    return r && (buffer || size == 0) && r->Read(buffer, size, read);
}

template <class Value>
static bool SetOptionOn(HINTERNET handle, InternetOption option, const Value& value)
{
    auto object = InetHandleTable::Instance().Find(handle);
    if (!object)
        return inet::SetLastError(InetError::InvalidHandle);
    bool ok = false;
    // The static casts rely on Kind matching the object's real type. Sessions take options through
    // SetOption, while connections and requests keep them in their Settings.
    switch (object->Kind()) {
    case ObjectKind::Session:
        ok = std::static_pointer_cast<InetSession>(object)->SetOption(option, value);
        break;
    case ObjectKind::Connection:
        ok = std::static_pointer_cast<InetConnection>(object)->Settings().Set(option, value);
        break;
    case ObjectKind::Request:
        ok = std::static_pointer_cast<InetRequest>(object)->Settings().Set(option, value);
        break;
    }
    // A setter's false becomes InvalidArgument; a success leaves the last error as it was.
    return ok || inet::SetLastError(InetError::InvalidArgument);
}

bool InternetSetOption(HINTERNET handle, InternetOption option, uint32_t value)
{
    return SetOptionOn(handle, option, value);
}

bool InternetSetOption(HINTERNET handle, InternetOption option, const std::string& value)
{
    return SetOptionOn(handle, option, value);
}

void InternetCancel(HINTERNET handle)
{
    // Unlike closing, this leaves the handle in the table and also reaches sessions.
    if (auto object = InetHandleTable::Instance().Find(handle))
        object->Cancel();
}

InetError InternetGetLastError()
{
    return t_lastError;
}

const char* InetErrorText(InetError error)
{
    switch (error) {
    case InetError::None: return "no error";
    case InetError::InvalidHandle: return "invalid handle";
    case InetError::InvalidArgument: return "invalid argument";
    case InetError::Cancelled: return "cancelled";
    case InetError::Timeout: return "timed out";
    case InetError::ConnectTimeout: return "connect timed out";
    case InetError::NameNotResolved: return "name not resolved";
    case InetError::CannotConnect: return "cannot connect";
    case InetError::SecureFailure: return "secure connection failed";
    case InetError::TooManyRedirects: return "too many redirects";
    case InetError::BadRedirect: return "redirect cannot be followed";
    case InetError::ConnectionBroken: return "connection broken";
    case InetError::TooLarge: return "response too large";
    case InetError::BadEncoding: return "unknown or broken content encoding";
    case InetError::Protocol: return "protocol error";
    }
    // Reached for a value outside the enumerators, such as an integer cast to InetError.
    return "unknown error";
}

} // namespace kv

extern "C" void KvInetHookSessionCalls(kv::InternetOpenFn newOpen, kv::InternetCloseHandleFn newClose,
                                       kv::InternetOpenFn* previousOpen, kv::InternetCloseHandleFn* previousClose)
{
    std::lock_guard<std::mutex> guard(kv::g_hookLock);
    // The two exchanges are separate atomic steps: a call made between them may see the new open
    // with the old close.
    const kv::InternetOpenFn oldOpen = kv::g_openEntry.exchange(newOpen);
    const kv::InternetCloseHandleFn oldClose = kv::g_closeEntry.exchange(newClose);
    if (previousOpen)
        *previousOpen = oldOpen;
    if (previousClose)
        *previousClose = oldClose;
}

extern "C" void KvInetUnhookSessionCalls(kv::InternetOpenFn open, kv::InternetCloseHandleFn close)
{
    std::lock_guard<std::mutex> guard(kv::g_hookLock);
    // A null argument restores the real call, so an entry never stays null.
    kv::g_openEntry.store(open ? open : &kv::InternetOpenReal);
    kv::g_closeEntry.store(close ? close : &kv::InternetCloseHandleReal);
}
