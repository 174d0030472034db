// Where a picture goes on disk: the folder and naming modes of the project,
// kept inside the picture folder whatever the URL or the template says.
#include "engine/XInternet.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "core/SafeRelativePath.h"
#include "engine/DownloadProject.h"
#include "platform/file/CoreFile.h"

namespace {

// A usable file name ends the path: not empty, "." or "..". (A name ending
// in a separator would otherwise save the picture under its folder's name.)
bool EndsInFileName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !name.empty() && name != "." && name != "..";
}

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

} // namespace

std::string CXInternet::TemplateDate(const kv::SystemTime& t) const
{
    char text[32];
    if (IsZeroTime(t)) {
        // No Last-Modified: the date of time value 0, in local time.
        const time_t zero = 0;
        struct tm parts {};
        localtime_r(&zero, &parts);
        strftime(text, sizeof text, "%Y-%m-%d", &parts);
    } else {
        snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(t.wYear), static_cast<unsigned>(t.wMonth),
                 static_cast<unsigned>(t.wDay));
    }
    return text;
}

std::string CXInternet::MakeLocalPath(const std::string& taskFolder, int folderMode, int namingMode, CImageInfo& info,
                                      const kv::SystemTime& lastModified)
{
    if (m_strSaveRoot.empty())
        return std::string();
    const std::string& uniqueName = info.m_strUniqueName;
    const std::string uniqueTail = uniqueName.size() > 1 ? uniqueName.substr(1) : std::string();

    std::string relative;
    switch (folderMode) {
    case CProject::FOLDER_BY_UNIQUE:
        if (!uniqueName.empty())
            relative.append(1, uniqueName[0]).append("/");
        break;
    case CProject::FOLDER_ONE: break;
    case CProject::FOLDER_BY_TASK: relative.append(taskFolder).append("/"); break;
    case CProject::FOLDER_BY_SITE: relative.append(m_parser.Host()).append(m_parser.Directory()); break;
    default: break;
    }

    switch (namingMode) {
    case CProject::NAME_UNIQUE: relative.append(uniqueTail); break;
    case CProject::NAME_SITE_AND_UNIQUE: {
        const std::string site = FileNameOfObject();
        if (site.find('.', 1) != std::string::npos)
            relative.append(site.substr(0, site.find('.'))).append("_");
        else
            relative.append(site);
        relative.append(uniqueTail);
        break;
    }
    case CProject::NAME_SITE: relative.append(FileNameOfObject()); break;
    case CProject::NAME_TEMPLATE: {
        std::string taskName;
        if (const RunningTask* task = theRunningTaskList.FindTask(m_nTaskId))
            taskName = task->taskName;
        if (m_pProject)
            relative.append(m_pProject->FormatFileName(m_parser, m_parser.Referrer(), info, m_strTitle, taskName,
                                                       TemplateDate(lastModified)));
        break;
    }
    default: break;
    }

    // Whatever the modes give is shortened to what the picture list stores.
    const std::string safe = EndsInFileName(relative) ? FitRelativePath(SafeRelativePath(relative)) : std::string();
    if (safe.empty())
        return std::string();
    const std::string full = m_strSaveRoot + safe;
    const std::string folder = kv::FolderOf(full);
    // A folder link inside the picture folder must not lead out of it: the
    // deepest folder that exists is checked before anything is made below it,
    // and the finished folder after.
    kv::CreateDirs(m_strSaveRoot.substr(0, m_strSaveRoot.size() - 1));
    const std::string root = RealPath(m_strSaveRoot);
    const auto inside = [&root](const std::string& path) {
        const std::string real = RealPath(path);
        return !root.empty() && !real.empty() && (real == root || real.compare(0, root.size() + 1, root + "/") == 0);
    };
    std::string existing = folder.substr(0, folder.size() - 1);
    struct stat st {};
    while (existing.size() > m_strSaveRoot.size() && ::stat(existing.c_str(), &st) != 0)
        existing.erase(existing.rfind('/'));
    if (!inside(existing))
        return std::string();
    kv::CreateDirs(folder.substr(0, folder.size() - 1));
    if (!inside(folder))
        return std::string();
    return full;
}
