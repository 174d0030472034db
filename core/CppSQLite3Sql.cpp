#include "core/CppSQLite3Sql.h"

#include <sqlite3.h>

#include <cstdarg>

#include "core/CppSQLite3Exception.h"

CppSQLite3Sql::~CppSQLite3Sql()
{
    Clear();
}

void CppSQLite3Sql::Clear()
{
    sqlite3_free(m_text);
    m_text = nullptr;
}

const char* CppSQLite3Sql::FormatV(const char* format, ...)
{
    Clear();
    va_list args;
    va_start(args, format);
    m_text = sqlite3_vmprintf(format, args);
    va_end(args);
    // A null text would run as an empty statement and report success.
    if (!m_text)
        throw CppSQLite3Exception(SQLITE_NOMEM, "out of memory");
    return m_text;
}
