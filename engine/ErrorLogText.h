#pragma once
// The error text the error database keeps for a failed link's status (an
// HTTP status or one of the client's codes), with its string id.
#include <cstdint>

struct ErrorLogText {
    int stringId;
    const char* text;
};

// Statuses of pages that were fetched but not (wholly) analysed.
inline constexpr int32_t ERRLOG_TOO_MANY_LINKS = 20001;     // only the page's first links were taken
inline constexpr int32_t ERRLOG_ANALYSIS_LATE = 20002;      // the hidden browser's answer did not come in time
inline constexpr int32_t ERRLOG_ANALYST_NOT_STARTED = 20003;  // the analyst program could not be started
inline constexpr int32_t ERRLOG_ANALYSIS_FAILED = 20004;     // the hidden browser (or the analyst) failed on the page
inline constexpr int32_t ERRLOG_ANALYST_GIVEN_UP = 20005;    // the analyst answered late too often in a row
inline constexpr int32_t ERRLOG_ANALYSIS_TOO_LARGE = 20006;  // the page's renderer grew past its memory bound

// ERRLOG_ANALYST_NOT_STARTED and ERRLOG_ANALYST_GIVEN_UP are notes about the
// run as a whole (how its pages were analysed), said once, never a failure of
// the link they come with: the error database keeps them in a table of their
// own, which the Report lists beside the failed links but never moves back to
// the queue.
bool IsRunNote(int32_t status);

// 301, 302 and 303 are never recorded; callers check IsRecordedStatus first.
bool IsRecordedStatus(int32_t status);

// The text for a status; anything not listed is "Download timeout".
ErrorLogText ErrorLogTextFor(int32_t status);
