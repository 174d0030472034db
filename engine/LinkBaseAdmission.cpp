// Link admission: whether a link belongs to its task (depth, scope, pattern
// lists) and whether it is a page or a picture. Everything here runs under
// lock A, which also guards the caches.
#include "engine/LinkBase.h"

#include "core/RunningTaskList.h"
#include "engine/LinkScope.h"
#include "engine/UrlType.h"
#include "platform/text/Text.h"

namespace {

// Links shorter than this ("http://" and less) are no links.
constexpr size_t kMinUrlLength = 8;

const CURLParser& StartUrlOf(const RunningTask& task)
{
    static const CURLParser none;
    return task.startUrl ? *task.startUrl : none;
}

} // namespace

int CLinkBase::GetUrlTypeIndex(std::string_view url)
{
    try {
        return UrlTypeIndex(url);
    } catch (const std::exception&) {
        return URLTYPE_UNKNOWN;
    }
}

RunningTask* CLinkBase::FindTaskCached(int32_t taskId)
{
    if (taskId != m_cachedTaskId || !m_cachedTask) {
        m_cachedTask = theRunningTaskList.FindTask(taskId);
        m_cachedTaskId = m_cachedTask ? taskId : -1;
    }
    return m_cachedTask;
}

void CLinkBase::ResetCaches()
{
    m_pageExclude.ResetAndEmpty();
    m_pageInclude.ResetAndEmpty();
    m_pictureExclude.Reset();
    m_pictureInclude.Reset();
    m_cachedTaskId = -1;
    m_cachedTask = nullptr;
}

int CLinkBase::CheckLink(std::string_view url, std::string_view referrer, int32_t taskId,
                         int32_t level, int32_t hint)
{
    std::lock_guard lock(m_lockA);
    if (level == 0)
        return LINK_PAGE;
    if (url.size() < kMinUrlLength || referrer.size() < kMinUrlLength ||
        !kv::StartsWithNoCase(url, "http"))
        return 0;

    const RunningTask* task = FindTaskCached(taskId);
    if (!task)
        return 0;
    const TaskOptions& options = task->options;

    bool picture;
    if (hint == LINK_UNKNOWN) {
        const int type = GetUrlTypeIndex(url);
        if (type == URLTYPE_UNKNOWN)
            return 0;
        picture = type >= URLTYPE_FIRST_PICTURE;
    } else {
        picture = hint != LINK_PAGE;
    }

    if (!picture) {
        if (options.depth == 0)
            return 0;
        if (options.depth > 0 && level > options.depth)
            return 0;
    }

    const uint8_t scope = picture ? options.pictureScope : options.pageScope;
    // A URL the parser refuses is refused here too: its parts would still be
    // those of the previous link, which must not decide this one's scope.
    if (ScopeNeedsParsedLink(scope) && m_parser.ParseURL(url) != 0)
        return 0;
    if (!LinkInScope(scope, picture, m_parser, url, StartUrlOf(*task), m_listText))
        return 0;

    if (picture) {
        if (!options.pictureExclude.empty() &&
            MatchPictureExclude(taskId, m_listText, options.pictureExclude.view()))
            return 0;
        if (!MatchPictureInclude(taskId, m_listText, options.pictureInclude.view()))
            return 0;
        return LINK_PICTURE;
    }
    if (!options.pageExclude.empty() &&
        MatchPageExclude(taskId, m_listText, options.pageExclude.view()))
        return 0;
    if (!MatchPageInclude(taskId, m_listText, options.pageInclude.view()))
        return 0;
    return LINK_PAGE;
}

int CLinkBase::MatchPageExclude(int32_t taskId, std::string_view text, std::string_view list)
{
    std::lock_guard lock(m_lockA);
    return m_pageExclude.Match(taskId, text, list);
}

int CLinkBase::MatchPageInclude(int32_t taskId, std::string_view text, std::string_view list)
{
    std::lock_guard lock(m_lockA);
    return m_pageInclude.Match(taskId, text, list);
}

int CLinkBase::MatchPictureExclude(int32_t taskId, std::string_view text, std::string_view list)
{
    std::lock_guard lock(m_lockA);
    return m_pictureExclude.Match(taskId, text, list);
}

int CLinkBase::MatchPictureInclude(int32_t taskId, std::string_view text, std::string_view list)
{
    std::lock_guard lock(m_lockA);
    return m_pictureInclude.Match(taskId, text, list);
}
