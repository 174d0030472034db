/*
 * Wraps one prepared statement that its maker has already stepped once, so the eof flag given at
 * construction says whether a first row is there. MoveNext steps further, field reads check the
 * index against the column count taken at construction, and Finalize or the destructor releases
 * the statement. A null statement marks a query that was moved from, finalised or failed; every
 * checked call on it raises.
 */
#include "core/CppSQLite3Query.h"

#include <sqlite3.h>

#include <utility>

#include "core/CppSQLite3Exception.h"

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof)
    : m_db(db), m_stmt(stmt), m_eof(eof), m_columns(sqlite3_column_count(stmt))
{
}

CppSQLite3Query::~CppSQLite3Query()
{
    FinalizeQuietly();
}

// The source is left with no statement, at its end and with no columns, so its destructor
// finalises nothing.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_eof(std::exchange(other.m_eof, true)),
      m_columns(std::exchange(other.m_columns, 0)),
      m_ownStatement(other.m_ownStatement)
{
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this != &other) {
        // The statement held before the assignment is released first, and a failure there is
        // swallowed.
        FinalizeQuietly();
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_eof = std::exchange(other.m_eof, true);
        m_columns = std::exchange(other.m_columns, 0);
        m_ownStatement = other.m_ownStatement;
    }
    return *this;
}

bool CppSQLite3Query::IsEof() const
{
    CheckStatement();
    return m_eof;
}

void CppSQLite3Query::MoveNext()
{
    CheckStatement();
    // Stepping past SQLITE_DONE would silently restart the statement.
    if (m_eof)
        return;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_eof = true;
        return;
    }
    if (rc == SQLITE_ROW)
        return;
    // The finalise result carries the real error code of the failed step.
    const int frc = sqlite3_finalize(m_stmt);
    // Cleared before throwing, so the destructor does not finalise the statement again and later
    // calls raise instead.
    m_stmt = nullptr;
    throw CppSQLite3Exception(frc != SQLITE_OK ? frc : rc, sqlite3_errmsg(m_db));
}

const char* CppSQLite3Query::GetFieldText(int field) const
{
    CheckField(field);
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, field));
}

int CppSQLite3Query::GetFieldType(int field) const
{
    CheckField(field);
    return sqlite3_column_type(m_stmt, field);
}

bool CppSQLite3Query::IsFieldNull(int field) const
{
    return GetFieldType(field) == SQLITE_NULL;
}

void CppSQLite3Query::Finalize()
{
    if (m_stmt && m_ownStatement) {
        const int rc = sqlite3_finalize(m_stmt);
        // Cleared before a possible throw, so a second Finalize or the destructor does nothing.
        m_stmt = nullptr;
        if (rc != SQLITE_OK)
            throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    }
}

void CppSQLite3Query::CheckStatement() const
{
    if (!m_stmt)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

void CppSQLite3Query::CheckField(int field) const
{
    CheckStatement();
    if (field < 0 || field >= m_columns)
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
}

void CppSQLite3Query::FinalizeQuietly() noexcept
{
    try {
        Finalize();
    } catch (...) {
    }
}
