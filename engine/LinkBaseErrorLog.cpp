// The run's error database: one row in table err for every link that failed
// for good. Lock B guards the connection; it is never held with lock A.
#include "engine/LinkBase.h"

#include <exception>

#include "core/CppSQLite3Exception.h"
#include "core/CppSQLite3Sql.h"
#include "core/ProjectFileNames.h"
#include "core/RunningTaskList.h"
#include "engine/ErrorLogText.h"
#include "engine/IQueueView.h"
#include "engine/RunCounters.h"
#include "engine/UrlType.h"
#include "platform/file/CoreFile.h"
#include "platform/text/Text.h"

namespace {

constexpr const char* kCreateTable =
    "create table err(id integer primary key,url,type,tag,post,ref,site int,level int,err);";

// The extension of the URL's path without its dot, upper-case.
std::string TypeColumn(std::string_view url)
{
    std::string ext;
    if (!UrlPathExtension(url, ext) || ext.empty())
        return {};
    return kv::ToUpperAscii(std::string_view(ext).substr(1));
}

// The run's notes, apart from table err, so that no move of failed links
// back to the queue can take one for a link.
constexpr const char* kCreateNoteTable = "create table if not exists note(id integer primary key,err);";

} // namespace

bool CLinkBase::OpenErrorLog(const std::string& path)
{
    std::lock_guard lock(m_lockB);
    m_errorLogFailed = false;
    try {
        m_errorDb.Close();
        // A journal left by a crashed run belongs to the old file, never to
        // the new one.
        kv::DeleteFile(path + kv::kJournalSuffix);
        kv::DeleteFile(path);
        m_errorDb.Open(path);
        m_errorDb.ExecuteStatement(kCreateTable);
        return true;
    } catch (const std::exception&) {
        m_errorDb.Close();
        m_errorLogFailed = true;
        return false;
    }
}

void CLinkBase::CloseErrorLog()
{
    std::lock_guard lock(m_lockB);
    m_errorDb.Close();
    m_errorLogFailed = false;
}

int CLinkBase::AddError(const LinkItem& link, int32_t status)
{
    if (!IsRecordedStatus(status))
        return ERROR_NOT_RECORDED;
    if (IsRunNote(status)) {
        // A note about the run: the link it comes with is the page at hand,
        // which did not fail, so it is neither recorded nor kept for a later
        // run.
        try {
            std::lock_guard lock(m_lockB);
            if (!m_errorDb.IsOpen())
                return ERROR_NOT_RECORDED;
            m_errorDb.ExecuteStatement(kCreateNoteTable);
            CppSQLite3Sql sql;
            m_errorDb.ExecuteStatement(sql.Format("insert into note (err) values (%Q)", ErrorLogTextFor(status).text));
            return ERROR_RECORDED;
        } catch (const std::exception&) {
            return ERROR_NOT_RECORDED;
        }
    }
    try {
        std::lock_guard lock(m_lockB);
        if (!m_errorDb.IsOpen()) {
            // No database was asked for; one that could not be made (a full
            // disk) takes no row, and the link is kept below.
            if (!m_errorLogFailed)
                return ERROR_NOT_RECORDED;
        } else {
            const ErrorLogText text = ErrorLogTextFor(status);
            const std::string type = TypeColumn(link.url);
            // Every text goes in as a quoted literal (%Q), never pasted.
            CppSQLite3Sql sql;
            m_errorDb.ExecuteStatement(
                sql.Format("insert into err (url,type,tag,post,ref,site,level,err) "
                           "values (%Q,%Q,%Q,%Q,%Q,%d,%d,%Q)",
                           link.url.c_str(), type.c_str(), link.title.c_str(), link.postData.c_str(),
                           link.referrer.c_str(), link.taskId, link.level, text.text));
            return ERROR_RECORDED;
        }
    } catch (const std::exception&) {
    }
    // The row could not be written (a full disk): the link is not lost, it
    // waits in the pause state for a later run. Lock B is released first.
    try {
        std::lock_guard lock(m_lockA);
        m_secondList.push_back(link);
        return ERROR_KEPT;
    } catch (const std::exception&) {
        return ERROR_NOT_RECORDED;
    }
}

bool CLinkBase::HasKeptFailures()
{
    std::lock_guard lock(m_lockA);
    return !m_secondList.empty();
}

int CLinkBase::RetryLink(const LinkItem& link)
{
    try {
        std::lock_guard lock(m_lockA);
        LinkItem retry = link;
        retry.kind = GetUrlTypeIndex(retry.url) >= URLTYPE_FIRST_PICTURE ? LINK_PICTURE : LINK_PAGE;
        m_queue.push_front(std::move(retry));
        theRunningTaskList.AddRef(link.taskId);
        m_nQueued.fetch_add(1);
        PostNotice(ID_QUEUE_PUSH_FRONT);
        CountQueuedLinkAdded(m_queue.front().kind);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
