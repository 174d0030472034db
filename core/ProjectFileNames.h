#pragma once
// The files the program makes in a project under names of its own, in one
// table: the code that writes them takes their names from here, and the
// picture maintenance tells them from pictures by it, so that a file added
// to the project is known to both at once.
//
// Each is made in one folder: the project file in the folder the user chose
// for it (any name, the extension ".kvp"), the others in the project data
// folder. From each name the program makes others: an atomic write's work
// file and a damaged copy kept aside with its work file (the suffixes in
// platform/file/CoreFile.h), and SQLite's journal.
#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr char kProjectFileExtension[] = ".kvp";

inline constexpr char kKestInfoName[] = "KestInfo.dat";         // the picture list
inline constexpr char kKestInfoXmlName[] = "KestInfo.xml";      // an old list's upgrade
inline constexpr char kKestInfoWorkName[] = "KestInfo.tmp";     // a maintenance pass's new list
inline constexpr char kKestInfoBackupName[] = "KestInfo.bak";   // the old list while the new one goes in
inline constexpr char kThumbnailName[] = "Thumbnail.dat";
inline constexpr char kThumbnailWorkName[] = "Thumbnail.tmp";
inline constexpr char kThumbnailBackupName[] = "Thumbnail.bak";
inline constexpr char kErrorLogName[] = "Project.log";          // the error database of the last run
inline constexpr char kScheduleName[] = "kestsche.dat";
// The pause files: the data folder, kPauseBaseName, then one extension.
inline constexpr char kPauseBaseName[] = "Pause";
inline constexpr char kPauseVisitedExtension[] = ".m01";   // the links already visited
inline constexpr char kPauseQueueExtension[] = ".m02";     // the links still to download
inline constexpr char kPausePartialsExtension[] = ".m03";  // the partial pictures a stop kept

inline constexpr char kJournalSuffix[] = "-journal";  // SQLite's, beside its database

// A name the program makes in the data folder: `base` followed by `extension`.
struct DataFolderFileName {
    std::string_view base;
    std::string_view extension = {};
};
inline constexpr DataFolderFileName kDataFolderFileNames[] = {
    {kKestInfoName},
    {kKestInfoXmlName},
    {kKestInfoWorkName},
    {kKestInfoBackupName},
    {kThumbnailName},
    {kThumbnailWorkName},
    {kThumbnailBackupName},
    {kErrorLogName},
    {kScheduleName},
    {kPauseBaseName, kPauseVisitedExtension},
    {kPauseBaseName, kPauseQueueExtension},
    {kPauseBaseName, kPausePartialsExtension},
};

enum class ProjectFolder {
    Data,         // the project data folder
    ProjectFile,  // the folder that holds the project file
};

// When `name` is one the program makes in `folder` (a name of the table, or
// one made from it), the name as the program spells it; none otherwise.
// Compared without case, as the folder's disk may ignore it: the caller
// tells by the spelling whether it is that file. A project file is spelled
// as it stands, since the user names it.
std::optional<std::string> ProjectFileSpelling(std::string_view name, ProjectFolder folder);

} // namespace kv
