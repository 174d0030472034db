#include "core/CppSQLite3DB.h"

#include <sqlite3.h>

#include "core/CppSQLite3Exception.h"

CppSQLite3DB::~CppSQLite3DB()
{
    Close();
}

void CppSQLite3DB::Open(const std::string& file)
{
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(file.c_str(), &db);
    if (rc != SQLITE_OK) {
        // sqlite3_open hands back a handle (carrying the message) even on failure.
        CppSQLite3Exception e(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw e;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void CppSQLite3DB::Close()
{
    if (m_db) {
        // The _v2 form defers the close while a query object still holds a
        // statement, so a query that outlives Close never sees a freed handle.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int CppSQLite3DB::ExecuteStatement(const char* sql)
{
    CheckDB();
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        CppSQLite3Exception e(rc, message);
        sqlite3_free(message);
        throw e;
    }
    return sqlite3_changes(m_db);
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(const char* sql)
{
    CheckDB();
    sqlite3_stmt* stmt = Prepare(sql);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        return CppSQLite3Query(m_db, stmt, true);
    if (rc == SQLITE_ROW)
        return CppSQLite3Query(m_db, stmt, false);
    const int frc = sqlite3_finalize(stmt);
    throw CppSQLite3Exception(frc != SQLITE_OK ? frc : rc, sqlite3_errmsg(m_db));
}

void CppSQLite3DB::CheckDB() const
{
    if (!m_db)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

sqlite3_stmt* CppSQLite3DB::Prepare(const char* sql)
{
    CheckDB();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    // Text holding no statement (empty, or only a comment) prepares to nothing.
    if (!stmt)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    return stmt;
}
