/*
 * Tests the CppSQLite3 wrapper over SQLite. CppSQLite3DB opens a file and runs statements and
 * queries, CppSQLite3Query steps through result rows, and CppSQLite3Sql formats statements with
 * quoting. Each failure shown is raised as a CppSQLite3Exception that carries a code and a message
 * prefixed with the code's name. Most tests use a fixture that opens a database in a temporary
 * folder and creates an empty err table first, and Raised captures a thrown exception so its
 * fields can be checked.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "core/CppSQLite3DB.h"
#include "core/CppSQLite3Exception.h"
#include "core/CppSQLite3Query.h"
#include "core/CppSQLite3Sql.h"
#include "tests/support/TempDir.h"

namespace {

// Runs f and returns the exception it raised; fails the test when none.
template <class F>
CppSQLite3Exception Raised(F&& f)
{
    try {
        f();
    } catch (const CppSQLite3Exception& e) {
        return e;
    }
    // Reached only when f returned normally; the placeholder exception lets the caller's checks go
    // on after the failure has been recorded.
    ADD_FAILURE() << "no CppSQLite3Exception raised";
    return CppSQLite3Exception(-1, "none");
}

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Open creates the file, and the err table is created here so each fixture test starts
        // with it empty.
        db.Open(dir.file("Project.log"));
        db.ExecuteStatement("create table err (id integer primary key, url text, type text, site int);");
    }

    kvtest::TempDir dir{"kv-sqlite"};
    CppSQLite3DB db;
};

TEST(CppSQLite3Exception, CodeNamesAndMessageForm)
{
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {0, "SQLITE_OK"},         {1, "SQLITE_ERROR"},     {5, "SQLITE_BUSY"},
        {19, "SQLITE_CONSTRAINT"}, {25, "SQLITE_RANGE"},    {26, "UNKNOWN_ERROR"},
        {100, "SQLITE_ROW"},      {101, "SQLITE_DONE"},    {1000, "CPPSQLITE_ERROR"},
        {-1, "UNKNOWN_ERROR"},    {2067, "UNKNOWN_ERROR"},
    };
    // Codes without a name of their own map to UNKNOWN_ERROR, including 26, negative codes and
    // extended codes such as 2067.
    for (const Case& c : cases)
        EXPECT_STREQ(CppSQLite3Exception::CodeName(c.code), c.name) << c.code;

    CppSQLite3Exception e(19, "UNIQUE constraint failed");
    EXPECT_EQ(e.GetErrorCode(), 19);
    // Messages take the form NAME[code]: text.
    EXPECT_EQ(e.GetErrorMessage(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed");
    // A null message leaves nothing after the prefix.
    EXPECT_EQ(CppSQLite3Exception(1000, nullptr).GetErrorMessage(), "CPPSQLITE_ERROR[1000]: ");

    CppSQLite3Exception copy = e;
    EXPECT_EQ(copy.GetErrorCode(), 19);
    EXPECT_EQ(copy.GetErrorMessage(), e.GetErrorMessage());
}

TEST_F(SqliteTest, StatementsQueriesAndStepping)
{
    CppSQLite3Sql sql;
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(db.ExecuteStatement(sql.Format("insert into err (url,type,site) values (%Q,%Q,%d);",
                                                 ("http://h/" + std::to_string(i)).c_str(),
                                                 i == 2 ? nullptr : "page", i)),
                  1);
    // ExecuteStatement returns the number of rows changed; rows 2 and 3 have a site above 1, so
    // two.
    EXPECT_EQ(db.ExecuteStatement("update err set site=7 where site>1;"), 2);

    CppSQLite3Query q = db.ExecuteQuery("select id,url,type,site from err order by id;");
    std::string seen;
    for (; !q.IsEof(); q.MoveNext()) {
        seen += q.GetFieldText(1);
        // The NULL type of row 2 is found with IsFieldNull and shown as NULL in the collected
        // text.
        seen += q.IsFieldNull(2) ? "|NULL|" : "|" + std::string(q.GetFieldText(2)) + "|";
        seen += q.GetFieldText(3);
        seen += ';';
        EXPECT_EQ(q.GetFieldType(0), SQLITE_INTEGER);
    }
    EXPECT_EQ(seen, "http://h/1|page|1;http://h/2|NULL|7;http://h/3|page|7;");
    // At the end it stays at the end instead of restarting the statement.
    q.MoveNext();
    EXPECT_TRUE(q.IsEof());
    // Finalize can be called twice. Afterwards the query has no statement, and any use raises code
    // 1000 with the "Null Virtual Machine pointer" text.
    q.Finalize();
    q.Finalize();
    EXPECT_EQ(Raised([&] { q.IsEof(); }).GetErrorMessage(),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

    // Moving hands the statement over; the moved-from query has none.
    CppSQLite3Query a = db.ExecuteQuery("select url from err where site=7 order by id;");
    CppSQLite3Query b = std::move(a);
    EXPECT_STREQ(b.GetFieldText(0), "http://h/2");
    // The moved-from query has no statement, so stepping it raises CPPSQLITE_ERROR, which is 1000.
    EXPECT_EQ(Raised([&] { a.MoveNext(); }).GetErrorCode(), CPPSQLITE_ERROR);
    // Move assignment hands back the statement together with its current row, so the next step
    // reaches the third url.
    a = std::move(b);
    a.MoveNext();
    EXPECT_STREQ(a.GetFieldText(0), "http://h/3");
}

TEST_F(SqliteTest, EmptyResultAndFieldIndexes)
{
    CppSQLite3Query q = db.ExecuteQuery("select id,url from err;");
    // A query with no rows is at its end at once: field text is null and fields count as NULL,
    // with nothing raised.
    EXPECT_TRUE(q.IsEof());
    EXPECT_EQ(q.GetFieldText(0), nullptr);
    EXPECT_TRUE(q.IsFieldNull(1));
    // -1 and any index at or past the column count (2 here) are refused with code 1000, for both
    // text and type.
    for (int bad : {-1, 2, 1000}) {
        CppSQLite3Exception e = Raised([&] { q.GetFieldText(bad); });
        EXPECT_EQ(e.GetErrorCode(), 1000);
        EXPECT_EQ(e.GetErrorMessage(), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
        EXPECT_EQ(Raised([&] { q.GetFieldType(bad); }).GetErrorCode(), 1000);
    }
    // A default-built query has no statement, so even reading a field raises.
    EXPECT_EQ(Raised([] { CppSQLite3Query none; none.GetFieldText(0); }).GetErrorMessage(),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(SqliteTest, FailuresCarryCodeAndMessage)
{
    // A misspelt keyword fails when the statement is prepared; the exception carries SQLite's code
    // 1 and SQLite's own text after the prefix.
    CppSQLite3Exception syntax = Raised([&] { db.ExecuteStatement("selec * from err;"); });
    EXPECT_EQ(syntax.GetErrorCode(), 1);
    EXPECT_EQ(syntax.GetErrorMessage().rfind("SQLITE_ERROR[1]: ", 0), 0u) << syntax.GetErrorMessage();
    EXPECT_NE(syntax.GetErrorMessage().find("syntax error"), std::string::npos);

    CppSQLite3Exception noTable = Raised([&] { db.ExecuteQuery("select * from nothere;"); });
    EXPECT_EQ(noTable.GetErrorCode(), 1);
    EXPECT_EQ(noTable.GetErrorMessage(), "SQLITE_ERROR[1]: no such table: nothere");

    // A failure while stepping raises the finalise result, which is the real code.
    db.ExecuteStatement("create table u (k text unique);");
    db.ExecuteStatement("insert into u values ('a');");
    // The duplicate is found only while stepping, and the query raises the specific code 19
    // instead of a generic one.
    CppSQLite3Exception dup = Raised([&] { db.ExecuteQuery("insert into u values ('a') returning k;"); });
    EXPECT_EQ(dup.GetErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(dup.GetErrorMessage().rfind("SQLITE_CONSTRAINT[19]: ", 0), 0u) << dup.GetErrorMessage();

    // Text that compiles to no statement leaves nothing prepared, which the wrapper reports with
    // its own code 1000.
    EXPECT_EQ(Raised([&] { db.ExecuteQuery("  -- only a comment"); }).GetErrorCode(), 1000);
}

TEST(CppSQLite3DB, ClosedConnectionAndNonDatabaseFile)
{
    kvtest::TempDir dir{"kv-sqlite"};
    CppSQLite3DB db;
    db.Close(); // not open: nothing happens
    EXPECT_FALSE(db.IsOpen());
    // Both ExecuteStatement and ExecuteQuery check for an open connection first and raise code
    // 1000 when there is none.
    for (auto op : {+[](CppSQLite3DB& d) { d.ExecuteStatement("select 1;"); },
                    +[](CppSQLite3DB& d) { d.ExecuteQuery("select 1;"); }}) {
        CppSQLite3Exception e = Raised([&] { op(db); });
        EXPECT_EQ(e.GetErrorCode(), 1000);
        EXPECT_EQ(e.GetErrorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    }

    // SQLite opens any file lazily; the first statement finds it is no database
    // (code 26, which has no name of its own here).
    const std::string junk = dir.file("junk.log");
    ASSERT_TRUE(kvtest::WriteFileBytes(junk, std::string(4096, 'x')));
    // Open succeeds on this file; the failure comes only with the first query.
    db.Open(junk);
    CppSQLite3Exception e = Raised([&] { db.ExecuteQuery("select * from err;"); });
    EXPECT_EQ(e.GetErrorCode(), 26);
    EXPECT_EQ(e.GetErrorMessage(), "UNKNOWN_ERROR[26]: file is not a database");
    db.Close();
    // A second Close on a closed connection does nothing.
    db.Close();

    // A path through folders that do not exist cannot be opened: the code is 14 and the connection
    // stays closed.
    CppSQLite3Exception cant = Raised([&] { db.Open(dir.file("no/such/folder/x.log")); });
    EXPECT_EQ(cant.GetErrorCode(), SQLITE_CANTOPEN);
    EXPECT_EQ(cant.GetErrorMessage().rfind("SQLITE_CANTOPEN[14]: ", 0), 0u);
    EXPECT_FALSE(db.IsOpen());
}

TEST(CppSQLite3DB, QueryOutlivingItsConnectionStaysUsable)
{
    kvtest::TempDir dir{"kv-sqlite"};
    CppSQLite3Query q;
    {
        CppSQLite3DB db;
        db.Open(dir.file("a.log"));
        // The query takes over the statement from the returned temporary.
        q = db.ExecuteQuery("select 'kept';");
    }
    // db was destroyed at the end of the block, yet the query must still return its row.
    EXPECT_STREQ(q.GetFieldText(0), "kept");
}

TEST_F(SqliteTest, QuotedTextCannotChangeTheStatement)
{
    // Texts with quotes, a comment marker, format directives, UTF-8 bytes and an empty string;
    // each must be stored and found again exactly as given.
    const char* hostile[] = {
        "x'); drop table err; --",
        "it's",
        "''''",
        "a\"b",
        "\xC3\xA9t\xC3\xA9 %s %Q",
        "",
    };
    CppSQLite3Sql sql;
    for (const char* text : hostile) {
        // %Q adds the surrounding quotes itself, while %q only doubles the quotes inside text the
        // format already quotes, so both columns hold the text unchanged.
        db.ExecuteStatement(sql.Format("insert into err (url,type) values (%Q,'%q');", text, text));
        CppSQLite3Query q = db.ExecuteQuery(
            sql.Format("select url,type from err where url=%Q and type='%q';", text, text));
        ASSERT_FALSE(q.IsEof()) << text;
        EXPECT_STREQ(q.GetFieldText(0), text);
        EXPECT_STREQ(q.GetFieldText(1), text);
    }
    EXPECT_STREQ(sql.Format("%Q", "it's"), "'it''s'");
    EXPECT_STREQ(sql.Format("%q", "it's"), "it''s");
    // A null pointer for %Q gives the bare word NULL, without quotes.
    EXPECT_STREQ(sql.Format("values (%Q,%Q)", nullptr, static_cast<const char*>(nullptr)),
                 "values (NULL,NULL)");
    EXPECT_STREQ(sql.Format("id=%d and n=%lld and f=%.2f", -5, 1LL << 40, 2.5),
                 "id=-5 and n=1099511627776 and f=2.50");
    // GetText returns the last formatted text, which sql holds until Clear; after Clear it is
    // null.
    EXPECT_STREQ(sql.GetText(), "id=-5 and n=1099511627776 and f=2.50");
    sql.Clear();
    EXPECT_EQ(sql.GetText(), nullptr);

    CppSQLite3Query q = db.ExecuteQuery("select count(*) from err;");
    // One row for each of the six texts, so no text changed a statement or the table.
    EXPECT_STREQ(q.GetFieldText(0), "6");
}

} // namespace
