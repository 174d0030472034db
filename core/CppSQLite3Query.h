#pragma once
// The rows of one query, positioned on the current row. Made by
// CppSQLite3DB::ExecuteQuery; owns its prepared statement, so it moves but
// does not copy. Every failure raises a CppSQLite3Exception.
//
//     CppSQLite3Query q = db.ExecuteQuery("select id,url from err order by id;");
//     for (; !q.IsEof(); q.MoveNext())
//         use(q.GetFieldText(0), q.GetFieldText(1));
//     q.Finalize();
struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Query {
public:
    // A query without a statement; every operation on it raises
    // "Null Virtual Machine pointer".
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof);
    // Finalises the statement; a failure is swallowed.
    virtual ~CppSQLite3Query();

    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

    bool IsEof() const;
    // Steps to the next row; at the end of the rows it stays there.
    void MoveNext();
    // The field's text, or null for a NULL field (and for any field once the
    // end of the rows is reached).
    const char* GetFieldText(int field) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int GetFieldType(int field) const;
    bool IsFieldNull(int field) const;
    void Finalize();

private:
    void CheckStatement() const;
    void CheckField(int field) const;
    void FinalizeQuietly() noexcept;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_eof = true;
    int m_columns = 0;
    bool m_ownStatement = true;
};
