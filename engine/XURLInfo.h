#pragma once
// The header values of the last response the HTTP client received: read once
// a request has been answered, kept for the worker after the transfer.
#include <cstdint>
#include <string>

#include "platform/inet/Inet.h"

class CXURLInfo {
public:
    static constexpr size_t kMaxLocation = 259;
    static constexpr size_t kMaxAcceptRanges = 30;
    static constexpr size_t kMaxContentType = 63;
    // A validator longer than this is not kept: the answer has none.
    static constexpr size_t kMaxValidator = 256;

    CXURLInfo() = default;
    virtual ~CXURLInfo() = default;

    // Fills the record from the response of request; a header that is absent
    // leaves its value empty or zero. 1, or 0 when the request has no response.
    int Query(kv::HINTERNET request);
    void Clear();

    // Set when Accept-Ranges begins with "byte" (any case), and by the client
    // when a response has status 206.
    int32_t m_bAcceptRanges = 0;
    std::string m_strLocation;   // at most 259 bytes
    int32_t m_nContentLength = 0;
    std::string m_strContentType;  // at most 63 bytes
    kv::SystemTime m_lastModified;  // UTC; all zero when absent
    // What tells this answer's resource from a changed one, as the server
    // wrote it: its ETag, or its Last-Modified text when it has no ETag;
    // empty when it has neither (or one that cannot go into a header).
    std::string m_strValidator;
};

// `value` as a validator may be kept: none ("") when it is longer than
// kMaxValidator or holds a byte that would end or cut the request header it
// goes back into (CR, LF, NUL).
std::string HeaderSafeValidator(const std::string& value);
// The validator of an answer with these ETag and Last-Modified texts (see
// CXURLInfo::m_strValidator).
std::string AnswerValidator(const std::string& etag, const std::string& lastModified);
// The header that carries `validator` in an answer: "ETag" for an entity
// tag (it begins with a quote or "W/"), else "Last-Modified".
kv::HttpQuery ValidatorHeader(const std::string& validator);
// The validator is one a range request may be made conditional on: not a
// weak entity tag.
bool IsStrongValidator(const std::string& validator);

// True when every field of the time is zero (no Last-Modified was given).
bool IsZeroTime(const kv::SystemTime& time);
