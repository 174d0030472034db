#pragma once
// One attribute of the tag the HTML parser is reading.
#include <cstddef>
#include <string>

struct COptions {
    std::string name;   // lower case; may hold several words when earlier attributes had no value
    std::string value;  // double quotes turned into blanks, trimmed, case kept
    size_t start = 0;   // page position where the attribute's scan began
};
