#pragma once
// The open project: its file (".kvp"), header settings, task list, picture
// database and file-name template. The process has one, theProject.
//
// The project file (little-endian, texts zero-terminated in fixed fields):
//   0 magic (7)        7 last task id     11 3500 (int32)   15 2254 (int32)
//     (3500 and 2254: kFirstTaskRecordSize and kFirstTaskRecordAt)
//  19 password flag   20 digest (31, the first 16 bytes used)
//  51 title (63)     114 creation time   118 naming mode (int32)
// 122 folder mode    123 file-time flag  124 keep-duplicates flag  125 spare
// then, by version: template (511), header task options, picture folder
// (255), task records to the end of the file (see the layout table in
// Project.cpp). Only the newest version, "KVF0160", is written; older ones
// are read and upgraded.
//
// While a project is open for update its file is held with an advisory lock,
// so a second instance (or a file without owner-write permission) opens it
// read-only. A save writes the whole file beside the old one and renames it
// over, keeping the lock, so a crash never leaves a half-written project.
//
// Threads: everything runs on the user-interface thread except
// FormatFileName and UndoSequenceNumber, which the download workers call;
// they and the template parts of Save share the project lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/FNameCustomize.h"
#include "core/PictureDatabase.h"
#include "core/TaskList.h"
#include "core/TaskOptions.h"
#include "platform/fields/FixedText.h"
#include "platform/file/BeneathFile.h"
#include "platform/file/CoreFile.h"

class CImageInfo;

class CProject {
public:
    static constexpr int kVersionCount = 5;
    static constexpr int kCurrentVersion = 4;
    // The two layout constants at bytes 11 and 15 of every version: the task
    // record size of the first versions and where their first record begins.
    static constexpr int32_t kFirstTaskRecordSize = 3500;
    static constexpr int32_t kFirstTaskRecordAt = 2254;
    static constexpr size_t kDigestSize = 16;
    static constexpr size_t kDigestField = 31;
    static constexpr size_t kTemplateField = 511;

    enum NamingMode : int32_t { NAME_UNIQUE = 0, NAME_SITE_AND_UNIQUE = 1, NAME_SITE = 2, NAME_TEMPLATE = 3 };
    enum FolderMode : uint8_t { FOLDER_BY_UNIQUE = 0, FOLDER_ONE = 1, FOLDER_BY_TASK = 2, FOLDER_BY_SITE = 3 };

    CProject();
    ~CProject();
    CProject(const CProject&) = delete;
    CProject& operator=(const CProject&) = delete;

    // Opens an existing project; 1, or 0 with the last error (11001 to 11005,
    // 11003 also when the file ends before its first whole task record; the
    // error is unchanged when the password prompt was cancelled). A failed
    // open leaves no project. GetOpenReport says what was wrong; a file
    // whose end makes no whole task opens with the tasks before it, after a
    // copy of it was kept.
    int Open(const std::string& path);
    // Creates a new project file from the header fields already set (the
    // caller then adds the default record and saves). 1 or 0.
    int Create(const std::string& path);
    // Writes the project when it is dirty; 1 when written or nothing needed
    // writing, 0 with the last error.
    int Save();
    // Closes the files and clears every header field and the task list.
    void Reset();
    // Closes the project file and the picture database; returns 1.
    int CloseFiles();
    // Stores the password at once: flag "1" and the digest when `text` is not
    // empty, else flag "0". Changes neither the dirty flag nor the in-memory
    // flag. 1, or 0 with 11006.
    int WritePassword(std::string_view text, const uint8_t* digest);

    // Worker threads, under the project lock: expands the template for one
    // picture (advancing its sequence number, which the header then shows
    // and which makes the project dirty); empty when the expansion fails.
    std::string FormatFileName(const FileNameUrl& picture, std::string_view referrer, const CImageInfo& info,
                               std::string_view note, std::string_view taskName, std::string_view projectName,
                               std::string_view fileDate);
    // Gives back the last sequence number, for a picture that was not kept.
    void UndoSequenceNumber();
    // True when the parsed template holds a sequence number.
    bool TemplateHasSequence();

    // The project password: MD5 of the password's bytes. A stored digest also
    // matches the digest of the password's Windows-1252 form, so projects
    // protected by the Windows program still open.
    static std::array<uint8_t, kDigestSize> MakePasswordDigest(std::string_view password);
    static bool PasswordMatches(const uint8_t* digest, std::string_view password);

    // The data folder beside a project file: its path up to the extension's
    // "." plus ".files/" (Cats.kvp -> Cats.files/).
    static std::string DataFolderOf(std::string_view projectPath);
    std::string DataFolder() const { return DataFolderOf(m_strPath); }

    // Task list (see CTaskList); failures set the last error.
    int32_t AddTask(const TaskRecord& record);
    int UpdateTask(int32_t id, const TaskRecord& record) { return m_taskList.UpdateTask(id, record); }
    TaskRecord* FindTask(int32_t id) { return m_taskList.FindTask(id); }
    const TaskRecord* FindTask(int32_t id) const { return m_taskList.FindTask(id); }
    int32_t DeleteTask(int32_t id);
    void SortTasks(int column, bool ascending) { m_taskList.SortTasks(column, ascending); }
    CTaskList& GetTaskList() { return m_taskList; }
    const CTaskList& GetTaskList() const { return m_taskList; }

    // Header fields. The setters do not mark the project dirty: the
    // properties dialog's caller does, with SetDirty.
    const std::string& GetPath() const { return m_strPath; }
    std::string GetTitle() const { return m_title.str(); }
    void SetTitle(std::string_view title) { m_title = title; }
    int32_t GetCreationTime() const { return m_nCreationTime; }
    int32_t GetNamingMode() const { return m_nNamingMode; }
    void SetNamingMode(int32_t mode) { m_nNamingMode = mode; }
    uint8_t GetFolderMode() const { return m_nFolderMode; }
    void SetFolderMode(uint8_t mode) { m_nFolderMode = mode; }
    bool GetFileTimeFlag() const { return m_bFileTime != 0; }
    void SetFileTimeFlag(bool on) { m_bFileTime = on ? 1 : 0; }
    bool GetKeepDuplicates() const { return m_bKeepDuplicates != 0; }
    void SetKeepDuplicates(bool on) { m_bKeepDuplicates = on ? 1 : 0; }
    std::string GetTemplate();
    void SetTemplate(std::string_view text);
    const std::string& GetPictureFolder() const { return m_strPictureFolder; }
    // While a project is open, a new picture folder is made (the project
    // writable) and taken as the project's, as an open takes it.
    void SetPictureFolder(std::string_view folder);
    // The picture folder as the project opened it (or last set it while
    // open): the only one whose files Optimize project data and the
    // partial-file cleanup delete. A picture folder that is a link is the
    // folder it led to then.
    const kv::KnownFolder& OpenedPictureFolder() const { return m_pictureFolderOpened; }
    const TaskOptions& GetHeaderOptions() const { return m_headerOptions; }
    bool HasPassword() const { return m_passwordFlag == '1'; }
    const uint8_t* GetPasswordDigest() const { return m_digest.data(); }

    // What the last open found: why it failed, or the damage it opened past.
    // It outlives the reset that a failed open ends with, so that the
    // message can name the file.
    enum OpenFault : int {
        OPEN_OK = 0,
        OPEN_CANCELLED,     // the password prompt was cancelled: nothing to tell
        OPEN_NOT_FOUND,     // the project file does not exist
        OPEN_CANNOT_OPEN,   // it cannot be opened (`error` holds the errno)
        OPEN_EMPTY,         // it is empty
        OPEN_NOT_PROJECT,   // its beginning is no project file's
        OPEN_LAYOUT,        // its layout values are wrong
        OPEN_CUT_HEADER,    // it ends inside its header
        OPEN_NO_TASK,       // it ends before its first whole task
        OPEN_NO_MEMORY,     // its tasks could not be held
        OPEN_CANNOT_KEEP,   // it is damaged and no copy of it could be kept
        OPEN_PICTURE_LIST,  // the picture list file failed (`error` holds its last error)
    };
    struct OpenReport {
        std::string file;          // the project file as given to open
        std::string listFile;      // its picture list file
        int fault = OPEN_OK;
        int error = 0;
        // Opened: bytes at the end of the file that make no whole task; they
        // are not read, and a copy of the file was kept as `keptAs` first.
        int64_t droppedBytes = 0;
        std::string keptAs;
        // Opened: what the picture list file was found with.
        CPictureDatabase::OpenDamage listDamage;
    };
    const OpenReport& GetOpenReport() const { return m_openReport; }

    CPictureDatabase& GetPictureDatabase() { return m_pictureDB; }
    int GetLastError() const { return m_nLastError; }
    int GetVersion() const { return m_nVersion; }
    bool IsDirty() const { return m_bDirty || m_taskList.IsDirty(); }
    void SetDirty() { m_bDirty = true; }
    bool IsOpen() const { return m_file.IsOpen(); }

private:
    struct Layout;
    static const Layout kLayouts[kVersionCount];

    int Fail(int error);
    int FailAndReset(int error);
    // A failed open: the fault for the report, then FailAndReset(error).
    int FailOpen(int fault, int error);
    // Opens the project file for update with its lock, or read-only when the
    // lock is held elsewhere or the file cannot be written; 0 with 11001.
    int OpenFile(const std::string& path);
    // OpenFile's failure: the report tells a missing file from another fault.
    int FailToOpenFile();
    int ReadHeader(bool* plainPassword);
    int ReadTasks(const Layout& layout, bool* plainPassword);
    // Parses the header template; a template that does not parse is told to
    // the user and turns template naming off. Project lock held; false when
    // the template does not parse.
    bool ParseTemplateLocked();
    // Writes `bytes` as the whole project file: beside it, then renamed over
    // it, with the lock taken on the new file before it appears.
    bool ReplaceFile(const std::string& bytes);
    // Makes the picture folder when the project is writable, and takes it
    // as the project's (OpenedPictureFolder).
    void OpenPictureFolder();
    // Header bytes 0-125 as the file holds them now.
    bool ReadFileHead(uint8_t* head);
    // Puts the header fields that create and save both write into the head
    // region `b` of the current version: magic, last task id, naming mode,
    // folder mode and the three flag bytes, template, header task options
    // and picture folder. Bytes 11 to 117 are create's alone. Project lock held.
    void PutHeaderFieldsLocked(uint8_t* b) const;

    std::string m_strPath;      // as given to open or create
    std::string m_strFilePath;  // the file itself (links resolved)
    int32_t m_nCreationTime = 0;
    int32_t m_nNamingMode = 0;
    uint8_t m_passwordFlag = 0;
    std::array<uint8_t, kDigestField> m_digest{};
    kv::FixedText<64> m_title;
    uint8_t m_nFolderMode = 0;
    uint8_t m_bFileTime = 0;
    uint8_t m_bKeepDuplicates = 0;
    uint8_t m_spare = 0;
    std::string m_strTemplate;  // at most 511 bytes; under the project lock
    TaskOptions m_headerOptions;
    CTaskList m_taskList;
    CPictureDatabase m_pictureDB;
    std::string m_strPictureFolder;  // at most 254 bytes
    kv::KnownFolder m_pictureFolderOpened;
    int m_nLastError = 0;
    std::atomic<bool> m_bDirty{false};
    int m_nVersion = -1;
    CFNameCustomize m_custom;   // under the project lock
    kv::CoreFile m_file;
    std::mutex m_lock;          // the project lock
    OpenReport m_openReport;
};

extern CProject theProject;
