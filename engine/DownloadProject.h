#pragma once
// What the HTTP client needs of the open project while it saves pictures:
// the picture folder, the folder and naming modes, the flags, the duplicate
// test of the project's picture list and the file-name template. The shell
// hands the clients one (over the open project); tests hand their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/TakeName.h"

class CURLParser;
class CImageInfo;
class CNumberedNames;
struct stat;

class IDownloadProject {
public:
    virtual ~IDownloadProject() = default;

    // The picture folder (the save root).
    virtual std::string PictureFolder() const = 0;
    // 0 one subfolder per first character of the unique string, 1 none,
    // 2 one per task, 3 the site's own folders.
    virtual int FolderMode() const = 0;
    // 0 unique name, 1 site name with the unique string, 2 site name,
    // 3 file-name template.
    virtual int NamingMode() const = 0;
    virtual bool RestoreFileTime() const = 0;
    virtual bool KeepDuplicates() const = 0;
    virtual bool TemplateUsesSequence() const = 0;
    // True when the project's picture list already holds the picture.
    // Called by workers: takes the list's lock.
    virtual bool HasUniqueString(const std::string& uniqueString) = 0;
    // The copies of one picture that links fetch at once. A picture is
    // recorded in the list only after its download has ended, so two links
    // to it would both pass the list's test. Each link downloads its own
    // copy and none waits for another's transfer: the first copy to arrive
    // whole is recorded, and the others end as duplicates once it is.
    //
    // ClaimPicture, at a copy's decision: Known when the list holds the
    // picture or a copy of it was recorded; otherwise Taken: `owner` is one
    // of the picture's copies in flight, and `recorded` is called (on the
    // recording thread, under the claims' lock: it may only set a flag and
    // wake a transfer) once another copy is recorded. A claim taken again by
    // its owner stays one claim.
    enum class Claim { Taken, Known, Stopped };
    virtual Claim ClaimPicture(const std::string& uniqueString, const void* /*owner*/,
                               std::function<void()> /*recorded*/)
    {
        return HasUniqueString(uniqueString) ? Claim::Known : Claim::Taken;
    }
    // The file the copy of `owner` writes (its full path).
    virtual void CopyWrites(const std::string& /*uniqueString*/, const void* /*owner*/, const JudgedFile& /*file*/) {}
    // A copy arrived whole: Taken when it is the one to record the picture,
    // Known when another copy was recorded. While another whole copy is being
    // recorded (a step on the disk, not a transfer), waits for its outcome;
    // Stopped when `stop` is set meanwhile. Taken gives the files the other
    // copies in flight write (CopyWrites), which end once this one is
    // recorded.
    virtual Claim RecordPicture(const std::string& /*uniqueString*/, const void* /*owner*/,
                                const std::atomic<int>& /*stop*/, std::vector<JudgedFile>& /*otherFiles*/)
    {
        return Claim::Taken;
    }
    // The copy of `owner` was recorded (every other copy is told), or ended
    // without a record (another copy may still be recorded).
    virtual void PictureSaved(const std::string& /*uniqueString*/, const void* /*owner*/) {}
    virtual void ReleasePicture(const std::string& /*uniqueString*/, const void* /*owner*/) {}
    // Forgets every claim; called when a run starts.
    virtual void ClearPictureClaims() {}
    // True when a record of the project names the file at `path` (status
    // `st`): by that path, or as the same file by another. Such a file is a
    // stored picture, never a part of another. Called by workers: takes the
    // picture list's lock.
    virtual bool RecordsFile(const std::string& /*path*/, const struct stat& /*st*/) { return false; }
    // The numbered names the run's workers share (see NumberedNames.h), or
    // none: each picture then walks its numbered names plainly.
    virtual CNumberedNames* NumberedNames() { return nullptr; }
    // The template expanded for one picture (the project adds its own name),
    // or "" when it fails. Called by workers: takes the project's lock.
    virtual std::string FormatFileName(const CURLParser& url, const std::string& referrer, const CImageInfo& info,
                                       const std::string& note, const std::string& taskName,
                                       const std::string& fileDate) = 0;
};
