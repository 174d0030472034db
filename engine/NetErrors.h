#pragma once
// Result codes of the HTTP client and the URL parser. The client's codes lie
// in 10000 to 10018; these are the ones the program produces. 0 is success.
#include <cstdint>

inline constexpr int32_t NETERR_BUFFER_SMALL = 10002;   // a URL part does not fit its buffer
inline constexpr int32_t NETERR_BAD_URL = 10003;        // not a URL the client can fetch
inline constexpr int32_t NETERR_CONNECT = 10005;        // no connection, no request, 4xx not listed below
inline constexpr int32_t NETERR_NOT_FOUND = 10007;      // status 404
inline constexpr int32_t NETERR_ACCESS_DENIED = 10008;  // status 401, 403 or 407
inline constexpr int32_t NETERR_FILE = 10009;           // a file error while receiving
inline constexpr int32_t NETERR_NO_SESSION = 10012;     // the session cannot be opened
inline constexpr int32_t NETERR_SERVER = 10014;         // status 500 or above
inline constexpr int32_t NETERR_READ = 10015;           // reading the response fails
inline constexpr int32_t NETERR_CREATE_FILE = 10017;    // the local file cannot be created
