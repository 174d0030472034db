#pragma once
// The error text the error database keeps for a failed link's status (an
// HTTP status or one of the client's codes), with its string id.
#include <cstdint>

struct ErrorLogText {
    int stringId;
    const char* text;
};

// 301, 302 and 303 are never recorded; callers check IsRecordedStatus first.
bool IsRecordedStatus(int32_t status);

// The text for a status; anything not listed is "Download timeout".
ErrorLogText ErrorLogTextFor(int32_t status);
