#pragma once
// The string table: texts by id, as the program shows them (UTF-8).
// Entries live in Strings.inc, one KV_STRING(id, "text") a line.
#include <initializer_list>
#include <string>

namespace kv {

// The text of string `id`, or an empty string when there is none.
const std::string& LoadString(int id);
// True when the table holds `id`.
bool HasString(int id);
// Fills the "%ld" and "%s" of a message text with `values`, in order.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values);

} // namespace kv
