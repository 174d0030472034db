/*
 * Opens the run's error database read-only, reads every row of its err table in id order, and
 * returns them as ErrorRow values; ReadErrorTexts joins each row's url and err with a space.
 */
#include "tests/support/ErrorRows.h"

#include <sqlite3.h>

namespace kvtest {

std::vector<ErrorRow> ReadErrorRows(const std::string& path)
{
    std::vector<ErrorRow> rows;
    sqlite3* db = nullptr;
    // A failed open can still leave a handle in db, so it is closed before returning the empty
    // list.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    // If preparing fails, stmt stays null, the loop below never steps, and the list comes back
    // empty.
    sqlite3_prepare_v2(db, "select url,tag,ref,level,err from err order by id", -1, &stmt, nullptr);
    auto text = [&](int col) {
        const unsigned char* t = sqlite3_column_text(stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({text(0), text(1), text(2), sqlite3_column_int(stmt, 3), text(4)});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> ReadErrorTexts(const std::string& path)
{
    std::vector<std::string> texts;
    for (const ErrorRow& row : ReadErrorRows(path))
        texts.push_back(row.url + " " + row.err);
    return texts;
}

} // namespace kvtest
