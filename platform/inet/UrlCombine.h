#pragma once
// Our own URL combination, in place of the system's: resolves a reference
// (relative or absolute) against an absolute base URL the way RFC 3986,
// section 5.2 does, without encoding or decoding anything.
//   - Network-path ("//host/x"), absolute-path, relative-path, query-only and
//     fragment-only references are resolved; "." and ".." segments go.
//   - A reference with the base's own scheme and no "//" ("http:x.jpg") is
//     read as relative, as browsers read it.
//   - In http, https and ftp URLs a "\" before the query counts as "/".
//   - The reference's fragment is kept; the base's is not.
#include <string>
#include <string_view>

namespace kv {

// Returns false, leaving result untouched, when the base has no scheme.
// Both texts end at their first NUL byte.
bool CombineUrl(std::string_view base, std::string_view reference, std::string& result);

} // namespace kv
