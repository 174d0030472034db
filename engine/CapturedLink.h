#pragma once
// A link the hidden browser found: a navigation the page attempted (a form
// submission carries its post data) or a link of the resulting document.
#include <string>

struct CapturedLink {
    std::string url;
    std::string title;
    std::string post;
};
