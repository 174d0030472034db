/*
 * Decides whether a parsed link lies in a task's scope by comparing its host and directory with
 * the start URL's, and sets the text that the pattern lists match.
 */
#include "engine/LinkScope.h"

#include "core/TaskOptions.h"
#include "engine/URLParser.h"

bool ScopeNeedsParsedLink(uint8_t scope)
{
    return scope == SCOPE_DIRECTORY || scope == SCOPE_SITE || scope == SCOPE_DOMAIN ||
           scope == SCOPE_DIRECTORY_DEEPER;
}

bool HostInDomain(std::string_view linkHost, std::string_view startHost, bool picture)
{
    const size_t dot = linkHost.find('.');
    std::string_view part;
    if (dot != std::string_view::npos)
        part = linkHost.substr(picture ? dot : dot + 1);
    return startHost.ends_with(part);
}

bool LinkInScope(uint8_t scope, bool picture, const CURLParser& link, std::string_view url,
                 const CURLParser& start, std::string& listText)
{
    switch (scope) {
    case SCOPE_DIRECTORY:
        listText = link.Object();
        return link.Host() == start.Host() && link.Directory() == start.Directory();
    case SCOPE_DIRECTORY_DEEPER:
        listText = link.Object();
        // A prefix test, so the start directory itself also counts as deeper.
        return link.Host() == start.Host() && link.Directory().starts_with(start.Directory());
    case SCOPE_SITE:
        listText.assign(link.Directory()).append(link.Object());
        return link.Host() == start.Host();
    case SCOPE_DOMAIN:
        listText.assign(link.Directory()).append(link.Object());
        return HostInDomain(link.Host(), start.Host(), picture);
    default:
        listText.assign(url);
        return true;
    }
}
