/*
 * Builds the exception's text once, at construction, from the code's name, the number and SQLite's
 * message. CodeName looks primary codes up in the table and handles the few others in a switch.
 */
#include "core/CppSQLite3Exception.h"

#include <iterator>

namespace {

// Names of the primary result codes 0..25, by value. Codes added to SQLite
// later (26 and up) are reported as unknown on purpose.
constexpr const char* kPrimaryNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE",
};
static_assert(std::size(kPrimaryNames) == 26);

} // namespace

CppSQLite3Exception::CppSQLite3Exception(int code, const char* message)
    : m_code(code)
{
    // Code 1000 with "Database not open" gives "CPPSQLITE_ERROR[1000]: Database not open".
    m_message = CodeName(code);
    m_message += '[';
    m_message += std::to_string(code);
    m_message += "]: ";
    if (message)
        m_message += message;
}

const char* CppSQLite3Exception::CodeName(int code) noexcept
{
    if (code >= 0 && code < static_cast<int>(std::size(kPrimaryNames)))
        return kPrimaryNames[code];
    switch (code) {
    case 100: return "SQLITE_ROW";
    case 101: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    // Any other code, such as a negative one or an extended code above 25, is named
    // "UNKNOWN_ERROR".
    default: return "UNKNOWN_ERROR";
    }
}
