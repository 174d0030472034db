#include "engine/RunLimits.h"

#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/RunCounters.h"
#include "engine/RunStatus.h"
#include "platform/shellops/SysInfo.h"

CRunLimits::CRunLimits(IRun& run) : m_run(run)
{
    SetDiskFreeSource(nullptr);
}

void CRunLimits::SetDiskFreeSource(std::function<uint32_t(const std::string& folder)> diskFreeMB)
{
    if (!diskFreeMB)
        diskFreeMB = [](const std::string& folder) { return kv::CSysInfo().GetDiskFreeMB(folder); };
    m_diskFreeMB = std::move(diskFreeMB);
}

void CRunLimits::Start(const std::string& pictureFolder, CPictureDatabase* database)
{
    m_bDiskShort = m_bLimitReached = m_bOneFolderFull = false;
    m_pictureFolder = pictureFolder;
    m_database = database;
}

void CRunLimits::PictureCounted()
{
    // Each picture takes its bytes from the free space: it is looked at here,
    // so that a fast run passes the limit by no more than the pictures on
    // their way (a statvfs costs a few microseconds).
    CheckLimits(Check::Running);
}

bool CRunLimits::PictureNotWritten()
{
    const int64_t freeMB = m_diskFreeMB(m_pictureFolder);
    if (freeMB >= kNoRoomMB && !RunDiskShort(freeMB))
        return false;
    CheckLimits(Check::NoRoom);
    return true;
}

void CRunLimits::CheckLimits(Check check)
{
    if (!m_run.Running())
        return;
    const bool diskShort = check == Check::NoRoom || RunDiskShort(m_diskFreeMB(m_pictureFolder));
    const bool pictureLimit = theOptions.maxPicture != 0 && uint32_t(g_nPicturesSaved.load()) > theOptions.maxPicture;
    const bool oneFolderFull = theProject.GetFolderMode() == CProject::FOLDER_ONE && m_database
        && m_database->GetCount() > m_oneFolderLimit;
    if (!diskShort && !pictureLimit && !oneFolderFull)
        return;
    if (diskShort)
        m_bDiskShort = true;
    if (pictureLimit)
        m_bLimitReached = true;
    if (oneFolderFull)
        m_bOneFolderFull = true;
    // The free space and the picture limit pause (the queue is kept); the
    // one-folder limit alone aborts.
    m_run.StopForLimit(diskShort || pictureLimit ? RunStatus::PAUSING : RunStatus::ABORTING, check);
}

bool RunDiskShort(int64_t freeMB)
{
    // The pause that a short disk makes writes the pause files: their room
    // is kept, in whole megabytes, so that they too leave the free space the
    // user asked for.
    constexpr int64_t kMB = int64_t(1) << 20;
    const int64_t reserve = theLinkBase.IsStopped() ? 0 : (theLinkBase.PauseFilesSize() + kMB - 1) / kMB;
    return freeMB - reserve < int64_t(theOptions.freeSpace) || reserve > freeMB;
}
