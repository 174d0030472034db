#pragma once
// Names built from outside input (URL parts, link titles, site names) become
// paths below the picture folder. This turns such a name into a relative path
// that cannot leave the folder it is appended to and that the line-oriented
// picture list can store:
//   - "\" and "/" both separate folders; the result uses "/";
//   - empty, "." and ".." segments are dropped, so no leading "/" and no
//     climbing out remain;
//   - control characters (CR, LF, tab, ...) become "_";
//   - a segment longer than kMaxSegmentBytes is cut (never inside a UTF-8
//     sequence); the last one keeps its extension.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kMaxSegmentBytes = 200;

std::string SafeRelativePath(std::string_view path);

// The longest relative path the picture list stores (its local-name field).
inline constexpr size_t kMaxRelativePathBytes = 255;

// A path made by SafeRelativePath shortened to at most `maxBytes` bytes: the
// file name is cut as above (keeping its extension, to half the room at
// least), then the folders are kept from the top as far as they fit, the last
// one kept cut. A path that fits is returned as it is.
std::string FitRelativePath(std::string_view path, size_t maxBytes = kMaxRelativePathBytes);
