#pragma once
// One link as the link base queues it, the workers take it, the pause files
// store it and the queue and report views show it.
#include <cstdint>
#include <string>

enum LinkKind : int32_t {
    LINK_UNKNOWN = 0,  // not yet classified by link admission
    LINK_PAGE = 1,
    LINK_PICTURE = 2,
};

struct LinkItem {
    std::string url;
    std::string title;     // text that goes with the link (a script's title)
    std::string postData;  // body to post for a form; empty for a plain request
    std::string referrer;  // the page the link was found on
    int32_t taskId = 0;
    int32_t kind = LINK_UNKNOWN;
    int32_t level = 0;     // depth from the start URL
    int32_t selected = 0;  // used by the queue view only
};
