#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/LinkItem.h"
#include "engine/ErrorLog.h"
#include "engine/ErrorLogText.h"
#include "engine/LinkBase.h"
#include "engine/NetErrors.h"
#include "tests/support/TempDir.h"

namespace {

struct Row {
    std::string url, type, tag, post, ref;
    int site = 0, level = 0;
    std::string err;
};

// Reads table err back with SQLite itself, not through the program's wrapper.
std::vector<Row> ReadRows(const std::string& path)
{
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select url,type,tag,post,ref,site,level,err from err order by id", -1, &stmt,
                       nullptr);
    auto text = [&](int col) {
        const unsigned char* t = sqlite3_column_text(stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("<null>");
    };
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({text(0), text(1), text(2), text(3), text(4), sqlite3_column_int(stmt, 5),
                        sqlite3_column_int(stmt, 6), text(7)});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::string TableSql(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select sql from sqlite_master where name='err'", -1, &stmt, nullptr);
    std::string sql;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return sql;
}

LinkItem Failed(std::string url)
{
    LinkItem link;
    link.url = std::move(url);
    link.title = "note";
    link.referrer = "http://h/index.html";
    link.taskId = 4;
    link.level = 2;
    return link;
}

TEST(ErrorLogText, GivesTheStatusTextsAndDownloadTimeoutOtherwise)
{
    struct Case {
        int32_t status;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {0, 60107, "Can't get the file"},
        {304, 60105, "304:The requested resource has not been modified"},
        {305, 60104, "305:Must be accessed through the proxy"},
        {400, 60081, "400:Invalid syntax"},
        {404, 60085, "404:Object not found"},
        {414, 60095, "414:Request Uniform Resource Identifier (URI) too long"},
        {415, 60096, "415:Unsupported media type"},
        {449, 60097, "449:Retry after doing the appropriate action"},
        {500, 60098, "500:Internal server error"},
        {505, 60103, "505:HTTP version not supported"},
        {NETERR_CONNECT, 60108, "Can't connect to the server"},
        {NETERR_FILE, 60112, "Can't write local file"},
        {NETERR_READ, 60110, "Get data error"},
        {NETERR_CREATE_FILE, 60111, "Can't create local file"},
        {416, 60106, "Download timeout"},
        {NETERR_NOT_FOUND, 60106, "Download timeout"},
        {NETERR_ACCESS_DENIED, 60106, "Download timeout"},
        {NETERR_SERVER, 60106, "Download timeout"},
        {-1, 60106, "Download timeout"},
    };
    for (const Case& c : cases) {
        const ErrorLogText t = ErrorLogTextFor(c.status);
        EXPECT_EQ(t.stringId, c.id) << c.status;
        EXPECT_STREQ(t.text, c.text) << c.status;
    }
    EXPECT_FALSE(IsRecordedStatus(301));
    EXPECT_FALSE(IsRecordedStatus(303));
    EXPECT_TRUE(IsRecordedStatus(304));
}

TEST(ErrorLog, WritesRowsThatSqliteReadsBack)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Project.log");
    // Whatever was there before (rows of the last run, a stale journal) goes.
    ASSERT_TRUE(kvtest::WriteFileBytes(path, "old run"));
    ASSERT_TRUE(kvtest::WriteFileBytes(path + "-journal", "stale"));

    CLinkBase base;
    ASSERT_TRUE(base.OpenErrorLog(path));
    EXPECT_EQ(base.AddError(Failed("http://h/a/pic.jpg"), 404), 1);
    EXPECT_EQ(base.AddError(Failed("http://h/a/moved.html"), 302), 0);
    EXPECT_EQ(base.AddError(Failed("http://h/a/"), 416), 1);
    EXPECT_EQ(base.AddError(Failed("http://h/a/b.Gif?x=1.zip#y.png"), NETERR_CONNECT), 1);
    // Quotes and SQL in any field are stored as they are.
    LinkItem hostile = Failed("http://h/x');drop table err;--.html");
    hostile.title = "it's";
    hostile.postData = "a='1'";
    EXPECT_EQ(base.AddError(hostile, 500), 1);
    base.CloseErrorLog();
    EXPECT_EQ(base.AddError(Failed("http://h/late.jpg"), 404), 0);  // closed: quietly nothing

    EXPECT_EQ(TableSql(path),
              "CREATE TABLE err(id integer primary key,url,type,tag,post,ref,site int,level int,err)");
    const std::vector<Row> rows = ReadRows(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].url, "http://h/a/pic.jpg");
    EXPECT_EQ(rows[0].type, "JPG");
    EXPECT_EQ(rows[0].tag, "note");
    EXPECT_EQ(rows[0].post, "");
    EXPECT_EQ(rows[0].ref, "http://h/index.html");
    EXPECT_EQ(rows[0].site, 4);
    EXPECT_EQ(rows[0].level, 2);
    EXPECT_EQ(rows[0].err, "404:Object not found");
    EXPECT_EQ(rows[1].type, "");
    EXPECT_EQ(rows[1].err, "Download timeout");
    EXPECT_EQ(rows[2].type, "GIF");
    EXPECT_EQ(rows[2].err, "Can't connect to the server");
    EXPECT_EQ(rows[3].url, "http://h/x');drop table err;--.html");
    EXPECT_EQ(rows[3].tag, "it's");
    EXPECT_EQ(rows[3].post, "a='1'");
    EXPECT_EQ(rows[3].type, "");  // the path ends at the first ";"

    // The next run starts with an empty table.
    ASSERT_TRUE(base.OpenErrorLog(path));
    base.CloseErrorLog();
    EXPECT_TRUE(ReadRows(path).empty());
}

// A note about the run comes with the page at hand, which did not fail: it
// is kept apart from the failed links, so moving them all back to the queue
// queues the failed link only, and the note stays to be read.
TEST(ErrorLog, RunNotesAreKeptApartFromFailedLinks)
{
    kvtest::TempDir dir;
    const std::string path = dir.file("Project.log");
    CLinkBase base;
    ASSERT_TRUE(base.OpenErrorLog(path));
    EXPECT_EQ(base.AddError(Failed("http://h/start.html"), ERRLOG_ANALYST_NOT_STARTED), CLinkBase::ERROR_RECORDED);
    EXPECT_EQ(base.AddError(Failed("http://h/a/pic.jpg"), 404), CLinkBase::ERROR_RECORDED);
    // Pages whose analysis came late or failed did fail: they are failed links.
    EXPECT_EQ(base.AddError(Failed("http://h/late.html"), ERRLOG_ANALYSIS_LATE), CLinkBase::ERROR_RECORDED);
    EXPECT_EQ(base.AddError(Failed("http://h/broken.html"), ERRLOG_ANALYSIS_FAILED), CLinkBase::ERROR_RECORDED);
    EXPECT_EQ(base.AddError(Failed("http://h/start.html"), ERRLOG_ANALYST_GIVEN_UP), CLinkBase::ERROR_RECORDED);
    base.CloseErrorLog();

    const std::vector<Row> rows = ReadRows(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].url, "http://h/a/pic.jpg");
    EXPECT_EQ(rows[1].url, "http://h/late.html");
    EXPECT_EQ(rows[2].url, "http://h/broken.html");
    EXPECT_EQ(TableSql(path),
              "CREATE TABLE err(id integer primary key,url,type,tag,post,ref,site int,level int,err)");

    kv::CErrorLog log(dir.path().string() + "/", base);
    const std::vector<std::string> note{ErrorLogTextFor(ERRLOG_ANALYST_NOT_STARTED).text,
                                        ErrorLogTextFor(ERRLOG_ANALYST_GIVEN_UP).text};
    EXPECT_EQ(log.Notes(), note);
    std::string error;
    ASSERT_EQ(log.MoveAllToQueue(error), 1) << error;
    ASSERT_EQ(base.QueuedCount(), 3);
    EXPECT_EQ(base.GetLinkUrlAt(0), "http://h/broken.html");
    EXPECT_EQ(base.GetLinkUrlAt(1), "http://h/late.html");
    EXPECT_EQ(base.GetLinkUrlAt(2), "http://h/a/pic.jpg");
    EXPECT_TRUE(log.Rows().empty());
    EXPECT_EQ(log.Notes(), note);

    // Where no database could be made, a failed link is kept for a later
    // run; a note is not, since its page did not fail.
    CLinkBase noFile;
    EXPECT_FALSE(noFile.OpenErrorLog(dir.file("missing/folder/Project.log")));
    EXPECT_EQ(noFile.AddError(Failed("http://h/start.html"), ERRLOG_ANALYST_NOT_STARTED),
              CLinkBase::ERROR_NOT_RECORDED);
    EXPECT_FALSE(noFile.HasKeptFailures());
    noFile.CloseErrorLog();
}

TEST(ErrorLog, OpenFailsWhereNoFileCanBeMade)
{
    kvtest::TempDir dir;
    CLinkBase base;
    EXPECT_FALSE(base.OpenErrorLog(dir.file("missing/folder/Project.log")));
    // The run's failures are not lost: each one is kept for a later run.
    EXPECT_EQ(base.AddError(Failed("http://h/a.jpg"), 404), CLinkBase::ERROR_KEPT);
    EXPECT_TRUE(base.HasKeptFailures());
    // Once the run's database is closed, nothing more is asked to be recorded.
    base.CloseErrorLog();
    EXPECT_EQ(base.AddError(Failed("http://h/b.jpg"), 404), CLinkBase::ERROR_NOT_RECORDED);
}

} // namespace
