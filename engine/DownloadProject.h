#pragma once
// What the HTTP client needs of the open project while it saves pictures:
// the picture folder, the folder and naming modes, the flags, the duplicate
// test of the project's picture list and the file-name template. The shell
// hands the clients one (over the open project); tests hand their own.
#include <atomic>
#include <cstdint>
#include <string>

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
    // Takes a picture for the download about to save it. A picture is
    // recorded in the list only after its download has ended, so two
    // downloads of the same picture under two names at once would both pass
    // the list's test: the first claim wins. A claim is in flight until its
    // download saved the picture (PictureSaved) or gave it up
    // (ReleasePicture). Known when the list holds the picture or a download
    // saved it; while another download (not `owner`) holds it in flight,
    // waits for that download's end, so that a picture whose first download
    // fails is saved by the second; Stopped when `stop` is set meanwhile.
    enum class Claim { Taken, Known, Stopped };
    virtual Claim ClaimPicture(const std::string& uniqueString, const void* /*owner*/,
                               const std::atomic<int>& /*stop*/)
    {
        return HasUniqueString(uniqueString) ? Claim::Known : Claim::Taken;
    }
    virtual void PictureSaved(const std::string& /*uniqueString*/) {}
    virtual void ReleasePicture(const std::string& /*uniqueString*/) {}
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
