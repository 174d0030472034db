#pragma once
// Guessing the neighbours of a numbered picture: "pic007.jpg" suggests
// "pic006.jpg" and "pic008.jpg". The number is the run of digits nearest to
// the left of the URL's last "." (wherever it stands: file name, folder or
// host), and the neighbours keep its width with leading zeros.
#include <string>
#include <string_view>
#include <vector>

// The guessed URLs: number - 1 (only when it is 0 or more), then number + 1.
// Empty when the URL holds a "?", has no "." or no digit before its last
// ".", or the number has more than 18 digits (it would not fit 64 bits).
std::vector<std::string> GuessSequenceUrls(std::string_view url);
