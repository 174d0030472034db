#include "engine/ErrorLog.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/CppSQLite3DB.h"
#include "core/CppSQLite3Exception.h"
#include "core/CppSQLite3Sql.h"
#include "core/LinkItem.h"
#include "engine/LinkBase.h"

namespace kv {
namespace {

// A field of the error table as text; a NULL field is empty.
std::string FieldText(const CppSQLite3Query& query, int field)
{
    const char* text = query.GetFieldText(field);
    return text ? text : "";
}

long long FieldNumber(const CppSQLite3Query& query, int field)
{
    const char* text = query.GetFieldText(field);
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

// A failed link from the columns url, tag, post, ref, site, level.
LinkItem LinkFromRow(const CppSQLite3Query& query)
{
    LinkItem link;
    link.url = FieldText(query, 0);
    link.title = FieldText(query, 1);
    link.postData = FieldText(query, 2);
    link.referrer = FieldText(query, 3);
    link.taskId = static_cast<int32_t>(FieldNumber(query, 4));
    link.kind = LINK_UNKNOWN;
    link.level = static_cast<int32_t>(FieldNumber(query, 5));
    return link;
}

constexpr char kLinkColumns[] = "select url,tag,post,ref,site,level,id from err order by id;";
constexpr int kIdColumn = 6;

} // namespace

CErrorLog::CErrorLog(const std::string& dataFolder, CLinkBase& base) : m_base(base)
{
    if (dataFolder.empty())
        return;
    std::string path = dataFolder + kErrorLogName;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        m_path = std::move(path);
}

namespace {

// Runs `select` on the file and hands every row to `take`. A missing table
// (a project never run, a run that said nothing of itself) or a damaged file
// ends the reading with the rows so far.
template <class Take>
void ReadRows(const std::string& path, const char* select, Take take)
{
    if (path.empty())
        return;
    try {
        CppSQLite3DB db;
        db.Open(path);
        CppSQLite3Query query = db.ExecuteQuery(select);
        for (; !query.IsEof(); query.MoveNext())
            take(query);
        query.Finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

} // namespace

std::vector<ErrorLogRow> CErrorLog::Rows() const
{
    std::vector<ErrorLogRow> rows;
    ReadRows(m_path, "select id,url,type,err from err order by id;", [&rows](const CppSQLite3Query& query) {
        if (query.IsFieldNull(0) || query.IsFieldNull(1) || query.IsFieldNull(2) || query.IsFieldNull(3))
            return;
        rows.push_back({FieldNumber(query, 0), FieldText(query, 1), FieldText(query, 2), FieldText(query, 3)});
    });
    return rows;
}

std::vector<std::string> CErrorLog::Notes() const
{
    std::vector<std::string> notes;
    ReadRows(m_path, "select err from note order by id;", [&notes](const CppSQLite3Query& query) {
        if (!query.IsFieldNull(0))
            notes.push_back(FieldText(query, 0));
    });
    return notes;
}

namespace {

// Opens the error database, has `take` read out the links to move and
// delete their rows, then queues the links at the head of the queue. 1 when
// done (also with no file); 0 with `error` set when the database failed:
// nothing is queued then.
template <class Take>
int MoveRows(const std::string& path, CLinkBase& base, std::string& error, Take take)
{
    if (path.empty())
        return 1;
    try {
        CppSQLite3DB db;
        db.Open(path);
        const std::vector<LinkItem> links = take(db);
        for (const LinkItem& link : links)
            base.RetryLink(link);
    } catch (const CppSQLite3Exception& e) {
        error = e.GetErrorMessage();
        return 0;
    }
    return 1;
}

} // namespace

int CErrorLog::MoveAllToQueue(std::string& error)
{
    return MoveRows(m_path, m_base, error, [](CppSQLite3DB& db) {
        std::vector<LinkItem> links;
        CppSQLite3Query query = db.ExecuteQuery(kLinkColumns);
        for (; !query.IsEof(); query.MoveNext())
            links.push_back(LinkFromRow(query));
        query.Finalize();
        // The rows go first: a database that fails here keeps its rows and
        // nothing is queued, so a second try cannot queue links twice.
        db.ExecuteStatement("delete from err;");
        return links;
    });
}

int CErrorLog::MoveToQueue(std::vector<int64_t> ids, std::string& error)
{
    std::sort(ids.begin(), ids.end());
    return MoveRows(m_path, m_base, error, [&ids](CppSQLite3DB& db) {
        std::vector<LinkItem> links;
        CppSQLite3Query query = db.ExecuteQuery(kLinkColumns);
        // Both run in id order. A selected id the table no longer holds is
        // stepped over, so the ids after it are still found.
        size_t next = 0;
        for (; !query.IsEof() && next < ids.size(); query.MoveNext()) {
            if (query.IsFieldNull(kIdColumn))
                continue;
            const int64_t id = FieldNumber(query, kIdColumn);
            while (next < ids.size() && ids[next] < id)
                ++next;
            if (next < ids.size() && ids[next] == id) {
                links.push_back(LinkFromRow(query));
                ++next;
            }
        }
        query.Finalize();

        // The rows leave the table in one transaction before their links are
        // queued, so a failure leaves both as they were.
        db.ExecuteStatement("begin;");
        CppSQLite3Sql sql;
        try {
            for (int64_t id : ids)
                db.ExecuteStatement(sql.Format("delete from err where id=%lld;", static_cast<long long>(id)));
            db.ExecuteStatement("commit;");
        } catch (const CppSQLite3Exception&) {
            db.ExecuteStatement("rollback;");
            throw;
        }
        return links;
    });
}

} // namespace kv
