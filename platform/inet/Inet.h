#pragma once
// The program's HTTP and HTTPS client calls, in the shape the download engine
// uses them (session, connection, request, send, header queries, pull-style
// reads, options, close), built on libcurl.
//
// Handles are ids from one process table; an id is never handed out twice, so
// closing a stale handle is a clean failure (0), never another object's close.
//
// Objects and threads:
//   - A session holds one libcurl share handle (cookies, DNS cache, TLS
//     sessions) and the settings of its opener (agent, proxy, time-outs). The
//     cookies of every session come from, and go back to, the process cookie
//     store (CookieStore.h).
//   - A connection names a host and port; it does no network work itself. Its
//     requests reuse one connection cache, so keep-alive works between them.
//   - A request runs on the thread that sends it; reads drive the transfer on
//     that thread. InternetCancel and InternetCloseHandle may be called from any
//     thread: they mark the handle and wake a call blocked on it, which then
//     fails at once with InetError::Cancelled. The libcurl handles themselves
//     are only ever used by the thread inside a call.
//
// Transfer policy, the same for every request: certificates and host names
// are verified (there is no switch to turn that off; tests may name an extra
// CA file), only http and https, redirects followed up to 10 times to http
// and https only, no compressed encodings asked for, a connect time-out and an
// inactivity time-out (never a cap on a whole transfer), bodies of at most
// 2^31-1 bytes (callers count in 32 bits).
//
// InternetOpen and InternetCloseHandle go through replaceable entries (see
// InetHookSessionCalls below); the session-sharing library replaces them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

using HINTERNET = uintptr_t;  // 0 is "no handle"

// Access types of InternetOpen.
inline constexpr uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr uint32_t INTERNET_OPEN_TYPE_PROXY = 3;

// Service of InternetConnect.
inline constexpr uint32_t INTERNET_SERVICE_HTTP = 3;

// Flags of HttpOpenRequest.
inline constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x0001;  // nothing is cached anyway
inline constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x0002; // connections are kept anyway
inline constexpr uint32_t INTERNET_FLAG_NO_UI = 0x0004;           // nothing is ever shown anyway
inline constexpr uint32_t INTERNET_FLAG_NO_COOKIES = 0x0008;      // send and keep no cookies
inline constexpr uint32_t INTERNET_FLAG_SECURE = 0x0010;          // https

// Options of InternetSetOption. A connection takes its session's values when
// it is made, a request its connection's.
enum InternetOption : uint32_t {
    INTERNET_OPTION_CONNECT_TIMEOUT = 2,   // ms; 0 means libcurl's own (300 s)
    INTERNET_OPTION_CONNECT_RETRIES = 3,   // kept, not used: libcurl has no such retry
    INTERNET_OPTION_CONNECT_BACKOFF = 4,   // kept, not used
    INTERNET_OPTION_SEND_TIMEOUT = 5,      // ms of no progress; 0 none
    INTERNET_OPTION_RECEIVE_TIMEOUT = 6,   // ms of no progress; 0 none
    INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8,
    INTERNET_OPTION_USERNAME = 28,         // answered on 401 (any scheme the server offers)
    INTERNET_OPTION_PASSWORD = 29,
    INTERNET_OPTION_PROXY_USERNAME = 43,   // answered on 407
    INTERNET_OPTION_PROXY_PASSWORD = 44,
    // Ours: a PEM file of the authorities to trust instead of the system's.
    // Verification stays on; tests use it to trust their own test authority.
    INTERNET_OPTION_CA_FILE = 1001,
};

// Why the last call of this thread failed (InternetGetLastError).
enum class InetError : uint32_t {
    None = 0,
    InvalidHandle,      // unknown, closed or wrong kind of handle
    InvalidArgument,    // a host, verb or header that cannot be sent
    Cancelled,          // InternetCancel or InternetCloseHandle from another thread
    Timeout,            // inactivity time-out once connected, or under 1 KB/s over that time
    ConnectTimeout,     // no connection to the server (or proxy) made within the time-out
    NameNotResolved,
    CannotConnect,
    SecureFailure,      // certificate or TLS failure
    TooManyRedirects,
    BadRedirect,        // a redirect that cannot be followed
    ConnectionBroken,   // the connection ended before the response did
    TooLarge,           // the body passes the size cap
    BadEncoding,        // a Content-Encoding this layer cannot undo, or data broken in it
    Protocol,           // anything else libcurl reports
};

// Header values of the last response of a request (after any redirects and
// authentication rounds: each new response replaces the previous one's values).
enum class HttpQuery : uint32_t {
    StatusCode,
    Location,
    ContentLength,
    AcceptRanges,
    ContentType,
    LastModified,
    ContentRange,
    ETag,
};

// Calendar time in UTC, field by field (year, month 1-12, weekday 0 = Sunday,
// day, hour, minute, second, milliseconds), as a Windows SYSTEMTIME holds it.
struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// Opens a session (through the replaceable entry). bypass and flags are kept
// for the callers' sake: no bypass list is supported, no flag is defined.
HINTERNET InternetOpen(const char* agent, uint32_t accessType, const char* proxy, const char* bypass,
                       uint32_t flags);
// Closes any handle (through the replaceable entry). Returns 1 when it was
// closed, 0 when the handle is unknown or already closed. Closing a session
// leaves its open connections and requests working until they are closed.
int InternetCloseHandle(HINTERNET handle);

// The real calls behind the entries.
HINTERNET InternetOpenReal(const char* agent, uint32_t accessType, const char* proxy, const char* bypass,
                           uint32_t flags);
int InternetCloseHandleReal(HINTERNET handle);

HINTERNET InternetConnect(HINTERNET session, const char* host, uint16_t port, const char* user,
                          const char* password, uint32_t service, uint32_t flags);
// object is sent as it stands (it must already be escaped for a request line).
HINTERNET HttpOpenRequest(HINTERNET connection, const char* verb, const char* object, const char* version,
                          const char* referrer, uint32_t flags);
// Sends the request and waits for the response header. headers: extra header
// lines separated by "\r\n" (empty lines are ignored; "Range: bytes=N-" asks
// for a range). optional: the body of a POST. True when a response arrived,
// whatever its status.
bool HttpSendRequest(HINTERNET request, const char* headers, size_t headersLength, const void* optional,
                     size_t optionalLength);

// Header queries of a request that has been sent. False when the header is
// absent (or the handle is not a sent request).
bool HttpQueryInfo(HINTERNET request, HttpQuery what, std::string& text);
bool HttpQueryInfoNumber(HINTERNET request, HttpQuery what, uint64_t& number);
bool HttpQueryInfoTime(HINTERNET request, HttpQuery what, SystemTime& time);

// Waits until body bytes are held or the body has ended. bytes = what is held
// now, 0 at the end. False when the transfer failed (time-out, broken
// connection, cancel) with nothing left to read.
bool InternetQueryDataAvailable(HINTERNET request, uint32_t* bytes);
// Reads up to size bytes of the body, waiting for some when none is held.
// *read = 0 at the end. False when the transfer failed with nothing left.
bool InternetReadFile(HINTERNET request, void* buffer, uint32_t size, uint32_t* read);

bool InternetSetOption(HINTERNET handle, InternetOption option, uint32_t value);
bool InternetSetOption(HINTERNET handle, InternetOption option, const std::string& value);

// Marks a handle (and, for a connection, every request on it) as cancelled and
// wakes a call blocked on it. Any thread; an unknown handle is ignored.
void InternetCancel(HINTERNET handle);

// Why the last failing call of this thread failed.
InetError InternetGetLastError();
const char* InetErrorText(InetError error);

// Replaceable entries of InternetOpen and InternetCloseHandle.
using InternetOpenFn = HINTERNET (*)(const char*, uint32_t, const char*, const char*, uint32_t);
using InternetCloseHandleFn = int (*)(HINTERNET);

} // namespace kv

extern "C" {
// Puts newOpen and newClose in place of both entries at once and gives back
// the entries they replace (the calls a replacement forwards to). Safe before
// any static initialiser of the program has run: the entries are constant-
// initialised.
void KvInetHookSessionCalls(kv::InternetOpenFn newOpen, kv::InternetCloseHandleFn newClose,
                            kv::InternetOpenFn* previousOpen, kv::InternetCloseHandleFn* previousClose);
// Puts the given entries back (those that KvInetHookSessionCalls gave).
void KvInetUnhookSessionCalls(kv::InternetOpenFn open, kv::InternetCloseHandleFn close);
}
