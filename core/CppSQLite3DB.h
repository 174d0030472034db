#pragma once
// One SQLite connection behind an object that raises CppSQLite3Exception
// instead of returning result codes. Takes no lock of its own; SQLite itself
// is built thread-safe. A second connection to the same file waits up to the
// busy time-out for a lock instead of failing at once.
//
// SQL text built from outside data (URLs, titles, page text) must come from
// CppSQLite3Sql::Format with %Q or %q, never from string concatenation.
#include <string>

#include "core/CppSQLite3Query.h"

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3DB {
public:
    static constexpr int kBusyTimeoutMs = 60000;

    CppSQLite3DB() = default;
    // Closes the connection.
    virtual ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens (or creates) the database file; an open connection is closed first.
    void Open(const std::string& file);
    // Closing a connection that is not open does nothing.
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs one or more statements; returns the number of rows the last one changed.
    int ExecuteStatement(const char* sql);
    // Runs a query and returns it positioned on its first row (or at its end
    // when it has no rows).
    CppSQLite3Query ExecuteQuery(const char* sql);

private:
    void CheckDB() const;
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = kBusyTimeoutMs;
};
