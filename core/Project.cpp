#include "core/Project.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CoreUi.h"
#include "core/ProjectErrors.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectReadOnly.h"
#include "core/TaskRecordV0.h"
#include "core/TaskRecordV2.h"
#include "platform/fields/LeFields.h"
#include "platform/text/Text.h"

CProject theProject;

namespace {

// Offsets of the header fields shared by every version.
constexpr size_t kLastIdAt = 7;
constexpr size_t kFirstTaskRecordSizeAt = 11;
constexpr size_t kFirstTaskRecordOffsetAt = 15;
constexpr size_t kPasswordFlagAt = 19;
constexpr size_t kDigestAt = 20;
constexpr size_t kTitleAt = 51;
constexpr size_t kTitleField = 63;
constexpr size_t kCreationTimeAt = 114;
constexpr size_t kNamingModeAt = 118;
constexpr size_t kFolderModeAt = 122;
constexpr size_t kHeadSize = 126;
constexpr size_t kFolderField = 255;
constexpr size_t kMaxFolder = kFolderField - 1;

const char kTemplateMessage[] =
    "Found error in filename customize string and disabled, please redefine in main menu->Project->Properties";

// Header task options of a new project: every byte zero.
TaskOptions ZeroOptions()
{
    TaskOptions o;
    o.pageScope = 0;
    o.pictureScope = 0;
    o.depth = 0;
    o.scriptSupport = 0;
    return o;
}

// Text into a field that may be filled to its last byte (no terminator
// needed), as the title and template fields of the file are.
void PutFullText(uint8_t* rec, size_t off, size_t size, std::string_view text)
{
    std::memset(rec + off, 0, size);
    const std::string_view cut = kv::CutToFieldSize(text, size);
    std::memcpy(rec + off, cut.data(), cut.size());
}

std::string ResolvedPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out(real);
    std::free(real);
    return out;
}

} // namespace

enum RecordKind { RECORD_V0, RECORD_V2, RECORD_CURRENT };

struct CProject::Layout {
    const char* magic;
    int64_t templateAt;  // -1: none
    int64_t optionsAt;
    bool currentOptions;  // TaskOptions, else TaskOptionsV0
    int64_t folderAt;     // -1: none
    RecordKind recordKind;
    size_t recordSize;
    int64_t firstRecordAt;
};

const CProject::Layout CProject::kLayouts[kVersionCount] = {
    {"KVF0110", -1, 126, false, -1, RECORD_V0, TaskRecordV0::kSize, 2254},
    {"KVF0140", -1, 126, false, 2254, RECORD_V0, TaskRecordV0::kSize, 2509},
    {"KVF0145", -1, 126, false, 2254, RECORD_V2, TaskRecordV2::kSize, 2509},
    {"KVF0147", 126, 637, false, 2765, RECORD_V2, TaskRecordV2::kSize, 3020},
    {"KVF0160", 126, 637, true, 6861, RECORD_CURRENT, TaskRecord::kSize, 7116},
};

static_assert(637 + TaskOptions::kSize == 6861 && 6861 + 255 == 7116);
static_assert(126 + TaskOptionsV0::kSize == 2254 && 2254 + 255 == 2509 && 637 + TaskOptionsV0::kSize == 2765);

CProject::CProject()
    : m_headerOptions(ZeroOptions())
{
}

CProject::~CProject() = default;

int CProject::Fail(int error)
{
    m_nLastError = error;
    return 0;
}

int CProject::FailAndReset(int error)
{
    Reset();
    m_nLastError = error;
    return 0;
}

int CProject::FailOpen(int fault, int error)
{
    m_openReport.fault = fault;
    return FailAndReset(error);
}

std::string CProject::DataFolderOf(std::string_view projectPath)
{
    const size_t slash = projectPath.rfind('/');
    const size_t dot = projectPath.rfind('.');
    std::string_view stem = projectPath;
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        stem = projectPath.substr(0, dot);
    return std::string(stem) + ".files/";
}

void CProject::SetPictureFolder(std::string_view folder)
{
    m_strPictureFolder.assign(kv::CutToFieldSize(folder, kMaxFolder));
    if (IsOpen())
        OpenPictureFolder();
}

void CProject::OpenPictureFolder()
{
    if (!theProjectReadOnly)
        kv::CreateDirs(m_strPictureFolder);
    m_pictureFolderOpened = kv::KnownFolder(m_strPictureFolder);
}

std::string CProject::GetTemplate()
{
    std::lock_guard lock(m_lock);
    return m_strTemplate;
}

void CProject::SetTemplate(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_strTemplate.assign(kv::CutToFieldSize(text, kTemplateField));
    // The workers expand the new text from now on: the old items must not
    // write their sequence number back over it. A text that does not parse
    // expands to nothing until the next save reports it.
    m_custom.SetTemplate(m_strTemplate);
    if (!m_custom.Parse())
        m_custom = CFNameCustomize();
}

int32_t CProject::AddTask(const TaskRecord& record)
{
    const int32_t id = m_taskList.AddTask(record);
    if (id == -1)
        m_nLastError = m_taskList.LastError();
    return id;
}

int32_t CProject::DeleteTask(int32_t id)
{
    return m_taskList.DeleteTask(id);
}

// --- Closing and resetting ----------------------------------------------------

int CProject::CloseFiles()
{
    m_file.Close();  // also gives up the lock
    m_pictureDB.Close();
    return 1;
}

void CProject::Reset()
{
    CloseFiles();
    theProjectReadOnly = false;
    m_taskList.Clear();
    m_passwordFlag = 0;
    m_digest.fill(0);
    m_title.Clear();
    m_nCreationTime = 0;
    m_nNamingMode = 0;
    m_nFolderMode = 0;
    m_bFileTime = 0;
    m_bKeepDuplicates = 0;
    m_spare = 0;
    {
        std::lock_guard lock(m_lock);
        m_strTemplate.clear();
        m_custom = CFNameCustomize();
    }
    m_headerOptions = ZeroOptions();
    m_strPictureFolder.clear();
    m_pictureFolderOpened = kv::KnownFolder();
    m_strPath.clear();
    m_strFilePath.clear();
    m_bDirty = false;
    m_nVersion = -1;
}

// --- Open -------------------------------------------------------------------

int CProject::OpenFile(const std::string& path)
{
    // A save of another instance may rename a new file over the path between
    // our open and our lock: the lock must be on the file the path names.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!m_file.Open(path, kv::CoreFile::Mode::Update)) {
            if (m_file.LastError() != kv::FileError::AccessDenied)
                return FailToOpenFile();
            break;  // not writable: read-only
        }
        if (!m_file.TryLockExclusive()) {
            if (m_file.LastErrno() == EWOULDBLOCK)
                break;  // open for update elsewhere: read-only
            return 1;   // no locks on this file system: go on without one
        }
        if (m_file.IsSameFileAs(path))
            return 1;
        m_file.Close();
    }
    m_file.Close();
    if (!m_file.Open(path, kv::CoreFile::Mode::Read))
        return FailToOpenFile();
    theProjectReadOnly = true;
    return 1;
}

int CProject::FailToOpenFile()
{
    const bool missing = m_file.LastError() == kv::FileError::NotFound;
    m_openReport.fault = missing ? OPEN_NOT_FOUND : OPEN_CANNOT_OPEN;
    m_openReport.error = m_file.LastErrno();
    return Fail(PRJERR_OPEN);
}

bool CProject::ParseTemplateLocked()
{
    if (m_strTemplate.empty()) {
        m_custom = CFNameCustomize();
        return true;
    }
    m_custom.SetTemplate(m_strTemplate);
    if (m_custom.Parse())
        return true;
    m_nNamingMode = NAME_UNIQUE;
    return false;
}

int CProject::ReadHeader(bool* plainPassword)
{
    uint8_t head[kHeadSize] = {};
    if (!m_file.Seek(0))
        return Fail(PRJERR_OPEN);
    const int64_t got = m_file.Read(head, kHeadSize);
    m_nVersion = -1;
    if (got >= 7)
        for (int v = 0; v < kVersionCount; ++v)
            if (std::memcmp(head, kLayouts[v].magic, 7) == 0)
                m_nVersion = v;
    if (m_nVersion < 0) {
        m_openReport.fault = got == 0 ? OPEN_EMPTY : OPEN_NOT_PROJECT;
        return Fail(PRJERR_MAGIC);
    }
    if (got < static_cast<int64_t>(kHeadSize)) {
        m_openReport.fault = OPEN_CUT_HEADER;
        return Fail(PRJERR_FORMAT);
    }
    if (kv::GetI32(head, kFirstTaskRecordSizeAt) != kFirstTaskRecordSize ||
        kv::GetI32(head, kFirstTaskRecordOffsetAt) != kFirstTaskRecordAt) {
        m_openReport.fault = OPEN_LAYOUT;
        return Fail(PRJERR_FORMAT);
    }

    const Layout& layout = kLayouts[m_nVersion];
    m_taskList.SetLastTaskId(kv::GetI32(head, kLastIdAt));
    m_passwordFlag = head[kPasswordFlagAt];
    std::memcpy(m_digest.data(), head + kDigestAt, kDigestField);
    m_title = kv::GetText(head, kTitleAt, kTitleField);
    m_nCreationTime = kv::GetI32(head, kCreationTimeAt);
    m_nNamingMode = kv::GetI32(head, kNamingModeAt);
    m_nFolderMode = head[kFolderModeAt];
    m_bFileTime = head[kFolderModeAt + 1];
    m_bKeepDuplicates = head[kFolderModeAt + 2];
    m_spare = head[kFolderModeAt + 3];

    // The whole head region: template, options and picture folder.
    std::vector<uint8_t> region(static_cast<size_t>(layout.firstRecordAt));
    std::memcpy(region.data(), head, kHeadSize);
    if (!m_file.ReadExact(region.data() + kHeadSize, region.size() - kHeadSize)) {
        m_openReport.fault = OPEN_CUT_HEADER;
        return Fail(PRJERR_READ);
    }

    bool templateOk = true;
    if (layout.templateAt >= 0) {
        std::lock_guard lock(m_lock);
        m_strTemplate = kv::GetText(region.data(), static_cast<size_t>(layout.templateAt), kTemplateField);
        templateOk = ParseTemplateLocked();
    }
    if (!templateOk)
        theCoreUi().ShowMessage(kTemplateMessage);
    if (m_nNamingMode < 0 || m_nNamingMode > 3)
        m_nNamingMode = 0;
    if (m_nFolderMode > 3)
        m_nFolderMode = 0;

    bool plain = false;
    if (layout.currentOptions) {
        m_headerOptions.Read(region.data() + layout.optionsAt, &plain);
    } else {
        TaskOptionsV0 old;
        old.Read(region.data() + layout.optionsAt, &plain);
        m_headerOptions.Upgrade(old);
    }
    *plainPassword = *plainPassword || plain;

    std::string folder;
    if (layout.folderAt >= 0)
        folder = kv::GetText(region.data(), static_cast<size_t>(layout.folderAt), kFolderField);
    // Older versions, an empty folder and a folder that is not a path of this
    // system (a "C:\..." of a project made on Windows) use the data folder.
    if (m_nVersion < 3 || folder.empty() || folder.front() != '/')
        folder = DataFolder();
    else if (folder.back() != '/')
        folder.push_back('/');
    // Taken as the project's only once the open has got past the password.
    m_strPictureFolder.assign(kv::CutToFieldSize(folder, kMaxFolder));
    return 1;
}

int CProject::ReadTasks(const Layout& layout, bool* plainPassword)
{
    std::vector<TaskRecord>& tasks = m_taskList.Tasks();
    tasks.clear();
    std::vector<uint8_t> rec(layout.recordSize);
    if (!m_file.Seek(layout.firstRecordAt))
        return Fail(PRJERR_READ);
    try {
        for (;;) {
            // A partial record at the end of the file is dropped.
            size_t have = 0;
            while (have < rec.size()) {
                const int64_t n = m_file.Read(rec.data() + have, rec.size() - have);
                if (n < 0)
                    return Fail(PRJERR_READ);
                if (n == 0)
                    break;
                have += static_cast<size_t>(n);
            }
            if (have < rec.size()) {
                m_openReport.droppedBytes = static_cast<int64_t>(have);
                break;
            }
            TaskRecord task;
            bool plain = false;
            if (layout.recordKind == RECORD_V0) {
                TaskRecordV0 old;
                old.Read(rec.data(), &plain);
                task.UpgradeV0(old);
            } else if (layout.recordKind == RECORD_V2) {
                TaskRecordV2 old;
                old.Read(rec.data(), &plain);
                task.UpgradeV2(old);
            } else {
                task.Read(rec.data(), &plain);
            }
            *plainPassword = *plainPassword || plain;
            tasks.push_back(std::move(task));
        }
    } catch (const std::bad_alloc&) {
        m_openReport.fault = OPEN_NO_MEMORY;
        return Fail(PRJERR_LIST);
    }
    m_taskList.SetTaskCount(static_cast<int32_t>(tasks.size()));
    m_taskList.SetDirty(false);
    if (!tasks.empty())
        m_title = tasks.front().name.view();
    return 1;
}

int CProject::Open(const std::string& path)
{
    Reset();
    m_nLastError = 0;
    m_openReport = OpenReport();
    m_openReport.file = path;
    m_openReport.listFile = DataFolderOf(path) + kv::kKestInfoName;
    m_strPath = path;
    m_strFilePath = ResolvedPath(path);
    if (!OpenFile(m_strFilePath)) {
        m_strPath.clear();
        return 0;
    }
    bool plainPassword = false;
    if (!ReadHeader(&plainPassword) || !ReadTasks(kLayouts[m_nVersion], &plainPassword))
        return FailAndReset(m_nLastError);
    if (m_taskList.Tasks().empty()) {
        // Every project holds its default record: a file that ends before
        // its first whole record is cut short.
        return FailOpen(OPEN_NO_TASK, PRJERR_FORMAT);
    }
    if (HasPassword() && !theCoreUi().AskPassword(m_digest.data())) {
        Reset();
        m_openReport.fault = OPEN_CANCELLED;
        return 0;
    }
    if (m_openReport.droppedBytes > 0 && !theProjectReadOnly) {
        // The next save cuts the file behind its last whole task: its bytes
        // are kept first.
        m_openReport.keptAs = kv::KeepDamagedFile(m_strFilePath, true);
        if (m_openReport.keptAs.empty())
            return FailOpen(OPEN_CANNOT_KEEP, PRJERR_WRITE);
    }

    const bool readOnly = theProjectReadOnly;
    if (!readOnly) {
        // An older version is written at once in the current one. A site
        // password that an older program stored as plain text is written
        // back protected at the next save.
        if (m_nVersion < kCurrentVersion) {
            m_bDirty = true;
            Save();
            m_bDirty = false;
            m_taskList.SetDirty(false);
        }
        if (plainPassword)
            m_bDirty = true;
        kv::CreateDirs(DataFolder());
    }
    OpenPictureFolder();

    const std::string listPath = DataFolder() + kv::kKestInfoName;
    if (readOnly && kv::FileSizeOf(listPath) <= 0) {
        // Nothing may be made in a read-only project: it is browsed with no pictures.
        m_pictureDB.Close();
        m_pictureDB.GetPictureList().Clear();
        return 1;
    }
    if (!m_pictureDB.OpenOrCreate(listPath)) {
        const int error = m_pictureDB.GetLastError();
        m_openReport.error = error;
        return FailOpen(error == PRJERR_CANCELLED ? OPEN_CANCELLED : OPEN_PICTURE_LIST, error);
    }
    m_openReport.listDamage = m_pictureDB.GetOpenDamage();
    return 1;
}

// --- Create -----------------------------------------------------------------

int CProject::Create(const std::string& path)
{
    CloseFiles();
    theProjectReadOnly = false;
    m_nLastError = 0;

    // Never replace a project that another instance has open, nor a
    // write-protected file.
    if (kv::IsWriteProtected(path))
        return FailAndReset(PRJERR_OPEN);
    {
        kv::CoreFile probe;
        if (probe.Open(path, kv::CoreFile::Mode::Read) && !probe.TryLockExclusive() &&
            probe.LastErrno() == EWOULDBLOCK)
            return FailAndReset(PRJERR_OPEN);
    }

    m_strPath = path;
    m_strFilePath = ResolvedPath(path);
    m_nCreationTime = static_cast<int32_t>(std::time(nullptr));

    const Layout& layout = kLayouts[kCurrentVersion];
    std::string bytes(static_cast<size_t>(layout.firstRecordAt), '\0');
    auto* b = reinterpret_cast<uint8_t*>(bytes.data());
    kv::PutI32(b, kFirstTaskRecordSizeAt, kFirstTaskRecordSize);
    kv::PutI32(b, kFirstTaskRecordOffsetAt, kFirstTaskRecordAt);
    b[kPasswordFlagAt] = m_passwordFlag;
    std::memcpy(b + kDigestAt, m_digest.data(), kDigestField);
    PutFullText(b, kTitleAt, kTitleField, m_title.view());
    kv::PutI32(b, kCreationTimeAt, m_nCreationTime);
    {
        std::lock_guard lock(m_lock);
        PutHeaderFieldsLocked(b);
    }

    if (!ReplaceFile(bytes))
        return FailAndReset(PRJERR_WRITE);
    m_nVersion = kCurrentVersion;

    kv::CreateDirs(DataFolder());
    OpenPictureFolder();
    if (!m_pictureDB.Create(DataFolder() + kv::kKestInfoName)) {
        const int error = m_pictureDB.GetLastError();
        return FailAndReset(error ? error : PRJERR_OPEN);
    }
    return 1;
}

// --- Save -------------------------------------------------------------------

void CProject::PutHeaderFieldsLocked(uint8_t* b) const
{
    const Layout& layout = kLayouts[kCurrentVersion];
    std::memcpy(b, layout.magic, 7);
    kv::PutI32(b, kLastIdAt, m_taskList.LastTaskId());
    kv::PutI32(b, kNamingModeAt, m_nNamingMode);
    b[kFolderModeAt] = m_nFolderMode;
    b[kFolderModeAt + 1] = m_bFileTime;
    b[kFolderModeAt + 2] = m_bKeepDuplicates;
    b[kFolderModeAt + 3] = m_spare;
    PutFullText(b, static_cast<size_t>(layout.templateAt), kTemplateField, m_strTemplate);
    m_headerOptions.Write(b + layout.optionsAt);
    kv::PutText(b, static_cast<size_t>(layout.folderAt), kFolderField, m_strPictureFolder);
}

bool CProject::ReadFileHead(uint8_t* head)
{
    return m_file.IsOpen() && m_file.Seek(0) && m_file.ReadExact(head, kHeadSize);
}

bool CProject::ReplaceFile(const std::string& bytes)
{
    std::string temp = m_strFilePath + kv::kWorkFileSuffix;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        // Nothing can be made beside the project (its folder is not
        // writable, the file is): write it in place, checking every step.
        const int64_t size = static_cast<int64_t>(bytes.size());
        return m_file.IsOpen() && !theProjectReadOnly && m_file.Seek(0) && m_file.Write(bytes) &&
               m_file.Truncate(size) && m_file.Flush();
    }
    ::close(fd);
    struct stat st {};
    ::chmod(temp.c_str(), ::stat(m_strFilePath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);

    // The new file is locked before it takes the project's name, so no other
    // instance can find the name unlocked.
    kv::CoreFile file;
    const bool ok = file.Open(temp, kv::CoreFile::Mode::Update) && file.TryLockExclusive() && file.Write(bytes) &&
                    file.Flush() && kv::RenameOver(temp, m_strFilePath);
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const std::string folder = kv::FolderOf(m_strFilePath);
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    m_file = std::move(file);  // the old file and its lock are let go
    return true;
}

int CProject::Save()
{
    if (!IsDirty())
        return 1;
    if (theProjectReadOnly)
        return Fail(PRJERR_WRITE);

    const Layout& layout = kLayouts[kCurrentVersion];
    const std::vector<TaskRecord>& tasks = m_taskList.Tasks();
    std::string bytes;
    try {
        bytes.assign(static_cast<size_t>(layout.firstRecordAt) + tasks.size() * TaskRecord::kSize, '\0');
    } catch (const std::bad_alloc&) {
        return Fail(PRJERR_WRITE);
    }
    auto* b = reinterpret_cast<uint8_t*>(bytes.data());

    // Bytes 11 to 117 (constants, password, title, creation time) stay as
    // the file holds them.
    if (!ReadFileHead(b))
        return Fail(PRJERR_WRITE);

    bool badTemplate = false;
    {
        // The workers advance the template's sequence number under this lock.
        std::lock_guard lock(m_lock);
        PutHeaderFieldsLocked(b);
        badTemplate = !ParseTemplateLocked();
        m_bDirty = false;  // a number given out from here on makes it dirty again
    }
    if (badTemplate)
        theCoreUi().ShowMessage(kTemplateMessage);

    for (size_t i = 0; i < tasks.size(); ++i)
        tasks[i].Write(b + layout.firstRecordAt + i * TaskRecord::kSize);

    if (!ReplaceFile(bytes)) {
        m_bDirty = true;
        return Fail(PRJERR_WRITE);
    }
    m_nVersion = kCurrentVersion;
    m_taskList.SetDirty(false);
    if (!m_pictureDB.Flush())
        return Fail(PRJERR_WRITE);
    return 1;
}

// --- Password ---------------------------------------------------------------

int CProject::WritePassword(std::string_view text, const uint8_t* digest)
{
    if (!m_file.IsOpen() || theProjectReadOnly || !m_file.Seek(kPasswordFlagAt))
        return Fail(PRJERR_WRITE);
    uint8_t field[1 + kDigestSize];
    size_t size = 1;
    if (!text.empty()) {
        field[0] = '1';
        std::memcpy(field + 1, digest, kDigestSize);
        size += kDigestSize;
    } else {
        field[0] = '0';
    }
    if (!m_file.Write(field, size) || !m_file.Flush())
        return Fail(PRJERR_WRITE);
    return 1;
}

// --- Template, for the workers --------------------------------------------------

std::string CProject::FormatFileName(const FileNameUrl& picture, std::string_view referrer, const CImageInfo& info,
                                     std::string_view note, std::string_view taskName,
                                     std::string_view projectName, std::string_view fileDate)
{
    std::lock_guard lock(m_lock);
    try {
        std::string name = m_custom.Format(picture, referrer, info, note, taskName, projectName, fileDate);
        if (m_custom.HasSequence()) {
            m_strTemplate.assign(kv::CutToFieldSize(m_custom.GetTemplate(), kTemplateField));
            m_bDirty = true;
        }
        return name;
    } catch (...) {
        return std::string();
    }
}

void CProject::UndoSequenceNumber()
{
    std::lock_guard lock(m_lock);
    try {
        if (m_custom.UndoSequence()) {
            m_strTemplate.assign(kv::CutToFieldSize(m_custom.GetTemplate(), kTemplateField));
            m_bDirty = true;
        }
    } catch (...) {
    }
}

bool CProject::TemplateHasSequence()
{
    std::lock_guard lock(m_lock);
    return m_custom.HasSequence();
}
