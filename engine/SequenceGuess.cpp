/*
 * Finds the digit run closest before the URL's last '.', reads it as a number, and rebuilds the
 * URL around its two neighbours printed at the run's width.
 */
#include "engine/SequenceGuess.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

std::string Format(std::string_view prefix, int64_t number, int width, std::string_view suffix)
{
    char digits[32];
    // "%0*" pads to the width: width 3 and 6 give "006", while 1000 from 999 prints in full.
    std::snprintf(digits, sizeof digits, "%0*" PRId64, width, number);
    std::string out;
    out.reserve(prefix.size() + sizeof digits + suffix.size());
    out.append(prefix).append(digits).append(suffix);
    return out;
}

} // namespace

std::vector<std::string> GuessSequenceUrls(std::string_view url)
{
    std::vector<std::string> guesses;
    if (url.find('?') != std::string_view::npos)
        return guesses;
    const size_t dot = url.rfind('.');
    if (dot == std::string_view::npos)
        return guesses;
    size_t end = dot;  // one past the last digit
    // Non-digits are skipped leftwards, so in "a1b.jpg" end stops after '1'; with no digit before
    // the dot it reaches 0.
    while (end > 0 && !(url[end - 1] >= '0' && url[end - 1] <= '9'))
        --end;
    if (end == 0)
        return guesses;
    size_t begin = end;
    while (begin > 0 && url[begin - 1] >= '0' && url[begin - 1] <= '9')
        --begin;
    const size_t width = end - begin;
    // At most 18 digits stays below 10^18, so number + 1 cannot overflow int64_t.
    if (width > 18)
        return guesses;
    int64_t number = 0;
    for (size_t i = begin; i < end; ++i)
        number = number * 10 + (url[i] - '0');
    const std::string_view prefix = url.substr(0, begin);
    const std::string_view suffix = url.substr(end);
    // For 0 only the next number is guessed: "pic000.jpg" gives "pic001.jpg".
    if (number - 1 >= 0)
        guesses.push_back(Format(prefix, number - 1, static_cast<int>(width), suffix));
    guesses.push_back(Format(prefix, number + 1, static_cast<int>(width), suffix));
    return guesses;
}
