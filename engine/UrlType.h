#pragma once
// What a URL points at, judged by the extension of its path: the 39-entry
// table of page and picture extensions that link admission, the worker's
// error counters and the pause-file reader share.
//
// Type index: 0 an extension not in the table, 1 no extension, 2 to 24 page
// extensions (".msnw" to ".php3"), 25 to 39 picture extensions (".jpg" to
// ".dcx").
#include <string>
#include <string_view>

inline constexpr int URLTYPE_UNKNOWN = 0;
inline constexpr int URLTYPE_NO_EXTENSION = 1;
inline constexpr int URLTYPE_LAST_PAGE = 24;
inline constexpr int URLTYPE_FIRST_PICTURE = 25;
inline constexpr int URLTYPE_LAST = 39;

// The extension of the URL's path, with its dot and as written: the URL is
// cut before its first "#", cracked without decoding, and its object cut
// before its first ";" and "?". Empty when there is none. False when the URL
// cannot be cracked.
bool UrlPathExtension(std::string_view url, std::string& ext);

// The type index of a URL (0 to 39). A URL that cannot be cracked gives 0.
int UrlTypeIndex(std::string_view url);

// The table position of an extension with its dot, compared without regard
// to case: 1 for an empty one, 0 when it is not in the table.
int ExtensionTypeIndex(std::string_view ext);
