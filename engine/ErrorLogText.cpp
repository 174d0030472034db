/*
 * Maps a failed link's status to the text and string id the error database keeps, by a linear
 * search of a fixed table, with the timeout text for any status the table lacks. It also says
 * which statuses are left unrecorded and which are notes about the run rather than failures of a
 * link.
 */
#include "engine/ErrorLogText.h"

#include "engine/NetErrors.h"

namespace {

struct StatusText {
    int32_t status;
    ErrorLogText text;
};

// Searched front to back, so a status listed twice would give its first row. Rows whose string id
// is 0 carry only their text.
constexpr StatusText kStatusTexts[] = {
    {0, {60107, "Can't get the file"}},
    {304, {60105, "304:The requested resource has not been modified"}},
    {305, {60104, "305:Must be accessed through the proxy"}},
    {400, {60081, "400:Invalid syntax"}},
    {401, {60082, "401:Access denied"}},
    {402, {60083, "402:Payment required"}},
    {403, {60084, "403:Request forbidden"}},
    {404, {60085, "404:Object not found"}},
    {405, {60086, "405:Method is not allowed"}},
    {406, {60087, "406:No response acceptable to client found"}},
    {407, {60088, "407:Proxy authentication required"}},
    {408, {60089, "408:Server timed out waiting for request"}},
    {409, {60090, "409:User should resubmit with more info"}},
    {410, {60091, "410:Resource is no longer available"}},
    {411, {60092, "411:Server refused to accept request without a length"}},
    {412, {60093, "412:Precondition given in request failed"}},
    {413, {60094, "413:Request entity was too large"}},
    {414, {60095, "414:Request Uniform Resource Identifier (URI) too long"}},
    {415, {60096, "415:Unsupported media type"}},
    {449, {60097, "449:Retry after doing the appropriate action"}},
    {500, {60098, "500:Internal server error"}},
    {501, {60099, "501:Server does not support the functionality required to fulfill the request"}},
    {502, {60100, "502:Error response received from gateway"}},
    {503, {60101, "503:Temporarily overloaded"}},
    {504, {60102, "504:Timed out waiting for gateway"}},
    {505, {60103, "505:HTTP version not supported"}},
    {NETERR_CONNECT, {60108, "Can't connect to the server"}},
    {NETERR_FILE, {60112, "Can't write local file"}},
    {NETERR_READ, {60110, "Get data error"}},
    {NETERR_CREATE_FILE, {60111, "Can't create local file"}},
    {ERRLOG_TOO_MANY_LINKS, {0, "Too many links on the page: only the first 10000 were taken"}},
    {ERRLOG_ANALYSIS_LATE, {0, "The page's analysis did not end in time"}},
    {ERRLOG_ANALYSIS_FAILED, {62010, "The page was read, but its analysis in the browser failed"}},
    {ERRLOG_ANALYSIS_TOO_LARGE, {0, "The page grew too large in the browser: its analysis was ended"}},
    {ERRLOG_ANALYST_NOT_STARTED,
     {0, "The analyst program could not be started: script pages ran in the program's own browser"}},
    {ERRLOG_ANALYST_GIVEN_UP,
     {0, "The analyst program did not answer in time: script pages ran in the program's own browser"}},
};

// Given for every status absent from kStatusTexts, so a client code not listed here is recorded as
// a timeout.
constexpr ErrorLogText kTimeoutText{60106, "Download timeout"};

} // namespace

bool IsRecordedStatus(int32_t status)
{
    // Every other status is recorded, 0 and the client's and analysis codes included.
    return status != 301 && status != 302 && status != 303;
}

bool IsRunNote(int32_t status)
{
    return status == ERRLOG_ANALYST_NOT_STARTED || status == ERRLOG_ANALYST_GIVEN_UP;
}

// A linear scan: 404 stops at its own row, while a status such as 999 matches no row and falls
// through to kTimeoutText.
ErrorLogText ErrorLogTextFor(int32_t status)
{
    for (const StatusText& entry : kStatusTexts)
        if (entry.status == status)
            return entry.text;
    return kTimeoutText;
}
