/*
 * Reads the headers of an answered HTTP request into a CXURLInfo record, each text clipped to its
 * field's bound, and picks the one validator the answer is known by. Query clears the record
 * first, so a header missing from this response never keeps a value from an earlier one. The free
 * functions judge a validator string before it goes back into a later request.
 */
#include "engine/XURLInfo.h"

#include "platform/text/Text.h"

int CXURLInfo::Query(kv::HINTERNET request)
{
    Clear();
    std::string text;
    // Without a status code there is no response: the record stays cleared, no other header is
    // read, and 0 is returned.
    if (!kv::HttpQueryInfo(request, kv::HttpQuery::StatusCode, text))
        return 0;
    kv::HttpQueryInfoTime(request, kv::HttpQuery::LastModified, m_lastModified);
    if (kv::HttpQueryInfo(request, kv::HttpQuery::Location, text))
        m_strLocation.assign(text.substr(0, kMaxLocation));
    uint64_t length = 0;
    // A length beyond what 32 bits hold is no length the client can use.
    if (kv::HttpQueryInfoNumber(request, kv::HttpQuery::ContentLength, length) && length <= INT32_MAX)
        m_nContentLength = static_cast<int32_t>(length);
    if (kv::HttpQueryInfo(request, kv::HttpQuery::AcceptRanges, text)) {
        const std::string value = kv::ToLowerAscii(text.substr(0, kMaxAcceptRanges));
        // Only the first four bytes are compared, so "bytes" and "byte" give 1, while "none" or a
        // shorter value gives 0.
        m_bAcceptRanges = value.compare(0, 4, "byte") == 0 ? 1 : 0;
    }
    if (kv::HttpQueryInfo(request, kv::HttpQuery::ContentType, text))
        m_strContentType.assign(text.substr(0, kMaxContentType));
    std::string etag, lastModified;
    // m_lastModified holds the parsed time, but the validator keeps the Last-Modified text exactly
    // as the server wrote it.
    kv::HttpQueryInfo(request, kv::HttpQuery::ETag, etag);
    kv::HttpQueryInfo(request, kv::HttpQuery::LastModified, lastModified);
    m_strValidator = AnswerValidator(etag, lastModified);
    return 1;
}

void CXURLInfo::Clear()
{
    m_bAcceptRanges = 0;
    m_strLocation.clear();
    m_nContentLength = 0;
    m_strContentType.clear();
    m_lastModified = kv::SystemTime{};
    m_strValidator.clear();
}

std::string HeaderSafeValidator(const std::string& value)
{
    const bool fits = value.size() <= CXURLInfo::kMaxValidator &&
                      value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    return fits ? value : std::string();
}

std::string AnswerValidator(const std::string& etag, const std::string& lastModified)
{
    // An empty ETag falls back to Last-Modified. A non-empty ETag that fails the header check
    // gives no validator at all, without trying Last-Modified.
    return HeaderSafeValidator(etag.empty() ? lastModified : etag);
}

kv::HttpQuery ValidatorHeader(const std::string& validator)
{
    // "\"abc\"" and "W/\"abc\"" map to ETag; an HTTP date text or an empty string maps to
    // Last-Modified.
    const bool tag = !validator.empty() && (validator.front() == '"' || validator.compare(0, 2, "W/") == 0);
    return tag ? kv::HttpQuery::ETag : kv::HttpQuery::LastModified;
}

bool IsStrongValidator(const std::string& validator)
{
    // A Last-Modified text also counts as strong, since only the W/ prefix is tested.
    return !validator.empty() && validator.compare(0, 2, "W/") != 0;
}

bool IsZeroTime(const kv::SystemTime& t)
{
    return t.wYear == 0 && t.wMonth == 0 && t.wDayOfWeek == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 &&
           t.wSecond == 0 && t.wMilliseconds == 0;
}
