#pragma once
// A failure of the SQLite layer: the SQLite result code (or 1000 for the
// layer's own errors) and a message "<code name>[<code>]: <SQLite text>".
#include <exception>
#include <string>

// The code of the layer's own failures ("Database not open", ...).
inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception : public std::exception {
public:
    // message may be null (SQLite gave no text): the message then ends after ": ".
    CppSQLite3Exception(int code, const char* message);
    ~CppSQLite3Exception() override = default;

    CppSQLite3Exception(const CppSQLite3Exception&) = default;
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;

    int GetErrorCode() const noexcept { return m_code; }
    const std::string& GetErrorMessage() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // "SQLITE_OK" .. "SQLITE_RANGE" for 0..25, "SQLITE_ROW", "SQLITE_DONE",
    // "CPPSQLITE_ERROR" for 1000, "UNKNOWN_ERROR" for anything else.
    static const char* CodeName(int code) noexcept;

private:
    int m_code;
    std::string m_message;
};
