#pragma once
// The project's picture database: the picture list file "KestInfo.dat" and
// the thumbnail file "Thumbnail.dat" in the project data folder, and the list
// of every record, deleted ones included (see KestInfoFormat.h for the bytes).
//
// The database lock serialises adding, updating and reading thumbnails,
// which the user-interface thread and the picture views' thumbnail loaders
// do at once. While holding it, the database takes a picture list's lock:
// the database lock always comes first. Open, create and close run on the
// user-interface thread while no loader runs.
//
// Both files are used with positioned reads and writes, so appends and reads
// on the shared thumbnail file never disturb each other's file position.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/NewPicture.h"
#include "core/PictureList.h"
#include "core/PictureRecord.h"
#include "core/ThumbBmp.h"
#include "platform/file/BeneathFile.h"
#include "platform/file/CoreFile.h"
#include "platform/progress/IProgress.h"

namespace kv {
class PictureListSalvage;
}

class CPictureDatabase {
public:
    // The forms of the picture list file that an open can read.
    enum Form : int {
        FORM_KVD0110 = 0,
        FORM_KVD0140 = 1,
        FORM_XML = 2,
    };

    CPictureDatabase() = default;
    ~CPictureDatabase();
    CPictureDatabase(const CPictureDatabase&) = delete;
    CPictureDatabase& operator=(const CPictureDatabase&) = delete;

    // Makes a new, empty database at `path` (KestInfo.dat; Thumbnail.dat goes
    // beside it), replacing files that are there, and empties the list. 0 only
    // when KestInfo.dat cannot be written; without a thumbnail file the
    // database goes on without thumbnails.
    int Create(const std::string& path);
    // Opens the database at `path`: 1, or 0 with the last error (11001 the
    // list file cannot be opened or is empty, 11002 unknown magic, 11005 the
    // list failed).
    // Never writes to KestInfo.dat; a file that cannot be opened for writing
    // because access is denied is opened for reading and sets
    // theProjectReadOnly.
    int Open(const std::string& path);
    // The project's open: Open, and only when KestInfo.dat does not exist and
    // the project is writable, a new database in its place (an existing
    // Thumbnail.dat is kept). A list file that is empty, or whose beginning
    // is not one of ours, is damaged: in a writable project it is moved
    // aside (see KeepDamagedFile) and a new database made in its place, and
    // GetOpenDamage says so. Any other failure is Open's.
    int OpenOrCreate(const std::string& path);

    // What the last open found wrong with the picture list file. Only
    // records whose every line is as the database writes them are kept, so
    // that junk never runs two records into one; the others are dropped. A
    // writable database first keeps a copy of the damaged file, so that its
    // bytes are never lost, and then writes the list anew without the damage.
    enum DamageKind : int {
        DAMAGE_NONE = 0,
        DAMAGE_RECORDS,     // damage in a whole file: records dropped, or none (a duplicate, a lost end line)
        DAMAGE_CUT,         // the file ends early (no closing line)
        DAMAGE_EMPTY,       // the file was empty; a new one took its place
        DAMAGE_UNREADABLE,  // its beginning is not a picture list; a new one took its place
    };
    struct OpenDamage {
        int kind = DAMAGE_NONE;
        // Records lost: those whose pieces the damage shows (a record
        // begun and not finished, lines of one whose start was lost) and
        // that were not read whole elsewhere, no more than the ids between
        // the records read either side where those stand in ascending ids.
        // Ids missing before the damage never count. -1 when it cannot be
        // known (an empty or unreadable file).
        int32_t dropped = 0;
        // The damage may hide whole records beyond those counted (junk where
        // they stood, a cut after the last record read): `dropped` is the
        // least that was lost, 0 when records may be lost but none surely is.
        bool atLeast = false;
        std::string keptAs;  // where the damaged bytes were kept; "" when nothing was kept
    };
    const OpenDamage& GetOpenDamage() const { return m_damage; }
    // Closes both files; the list keeps its records.
    void Close();

    // Stores a downloaded picture: gives it the next picture id, the download
    // time and (when thumbnails are stored and `thumb` holds an image) its
    // thumbnail, writes its record and appends it to the list. The stored
    // record, or none with the last error. `picture` gets the id, the time
    // and the thumbnail offset.
    std::optional<PictureRecord> AddPicture(NewPicture& picture, const CThumbBmp* thumb);
    // Stores `record` over the listed record with the same task and picture
    // id (here and in theSearchPictureList) and rewrites its state, rating,
    // thumbnail offset and notes in the file; a given thumbnail is appended
    // first and `record` gets its offset. 1, or 0 with the last error.
    int UpdatePicture(PictureRecord& record, const CThumbBmp* thumb);

    // Field updates: each changes one thing of the record as it is stored now,
    // so that a caller holding an older copy cannot undo another change. Both
    // lists are brought up to date and thePictureListsChanged is set.
    // 1, or 0 with the last error.
    int UpdateThumbnail(int32_t taskId, int32_t pictureId, const CThumbBmp& thumb);
    int SetState(int32_t taskId, int32_t pictureId, uint8_t state);
    int SetRating(int32_t taskId, int32_t pictureId, char rating);
    int SetNotes(int32_t taskId, int32_t pictureId, std::string_view notes);

    // Many state or rating updates at once, as the picture views' walks make
    // them: each one changes its record as SetState or SetRating would, but
    // the records are read and written a stretch of the file at a time, not
    // one by one. A change whose record is not found, or whose stretch could
    // not be read or written, is left out. `applied` (when given) gets 1 for
    // each change that was made, else 0. The number of changes made.
    struct FieldChange {
        enum Field : uint8_t { State, Rating };
        int32_t taskId = 0;
        int32_t pictureId = 0;
        Field field = State;
        char value = 0;  // the state (0, 1, 2) or the rating character
    };
    int32_t ApplyFieldChanges(const std::vector<FieldChange>& changes, std::vector<uint8_t>* applied = nullptr);

    // A copy of the record's stored thumbnail, with the record's full-size
    // width and height and its local file name as both names; none when the
    // record has none or it cannot be read.
    std::unique_ptr<CThumbBmp> LoadThumbnail(const PictureRecord& record);

    // Makes both files durable; 0 when the list file's flush fails.
    int Flush();

    static std::string EscapeXml(std::string_view text);
    static std::string DecodeXml(std::string_view text);

    // --- Older forms and maintenance passes ---------------------------------
    // (PictureDatabaseUpgrade.cpp and PictureDatabaseMaintenance.cpp.) They
    // run on the user-interface thread while no download runs and no loader
    // reads thumbnails. Each pass writes new files beside the old ones and
    // swaps them in only when it has finished; a cancel or a failure leaves
    // the database as it was, open.
    enum PassResult : int { PASS_READ_ONLY = -1, PASS_FAILED = 0, PASS_DONE = 1, PASS_CANCELLED = 2 };
    // Repairs an open "KVD0110" file in place (the unique strings its
    // records lack); 1 done or nothing to do, 0 failed.
    int FixOldRecords();
    // Writes the list as KestInfo.xml and puts it in place of KestInfo.dat.
    int WriteXml(kv::IProgress& progress);
    // Keeps only the thumbnails of pictures not deleted.
    int OptimizeThumbnails(kv::IProgress& progress);
    // Drops deleted pictures from both files, then deletes their picture
    // files: only regular files below `pictureFolder` or the database's own
    // folder, each folder only while it is still the one taken when the
    // project (the database) opened. Tells the user how many pictures were
    // kept.
    int OptimizeData(kv::IProgress& progress, const kv::KnownFolder& pictureFolder = {});
    // Makes every picture's thumbnail again from its file.
    int RebuildThumbnails(kv::IProgress& progress);

    CPictureList& GetPictureList() { return m_list; }
    const CPictureList& GetPictureList() const { return m_list; }
    int32_t GetCount() const;           // records not marked deleted
    // Calls `read` with the last picture id while the database lock is held:
    // no picture is added meanwhile, so what it reads of the list agrees
    // with that id. `read` may use the list, not the database.
    void ReadHeld(const std::function<void(int32_t lastId)>& read) const;
    int32_t GetLastPictureId() const;
    int GetLastError() const;
    int GetForm() const;
    int32_t GetThumbCount() const;      // the thumbnail file's count field as read
    const std::string& GetPath() const { return m_strPath; }
    bool IsOpen() const;
    bool HasThumbnailFile() const;

private:
    int Fail(int error);
    // Opening gives up: the list read so far is dropped, the list file
    // closed and the count cleared before Fail(error).
    int FailOpen(int error);
    void CloseFiles();
    int OpenLocked(const std::string& path);
    bool WriteNewListFile();
    // Reads the XML form; `salvage` for a file whose beginning is not the
    // XML form's, which fails with 11002 unless records can be read from it.
    // Its reader is PictureListSalvage.h.
    int OpenXml(bool salvage);
    // The steps of OpenXml once the list is read. What the damage in it lost
    // goes into `damage`, and a writable project first keeps the damaged
    // bytes aside; false when they could not be kept.
    bool KeepListDamage(const kv::PictureListSalvage& list, OpenDamage& damage);
    // The records read become the list and `damage` the open's; a list whose
    // damaged bytes were kept aside is written anew and opened again.
    int TakeList(kv::PictureListSalvage& list, const OpenDamage& damage);
    // The record-based forms "KVD0110" and "KVD0140": read, and upgraded to
    // the XML form when the project is writable. The database lock is held.
    int OpenRecordBased(int form);
    int FixOldRecordsLocked();
    int WriteXmlLocked(kv::IProgress& progress);
    // The common frame of the three passes.
    enum class PassKind { OptimizeThumbnails, OptimizeData, RebuildThumbnails };
    // `pictureFolder`: OptimizeData's, or none.
    int RunPass(PassKind kind, kv::IProgress& progress, const kv::KnownFolder* pictureFolder, int32_t* counted);
    // Puts the finished work files in place of the database files; on any
    // failure the old files are restored. The files are open again after.
    bool SwapInWorkFiles(const std::string& listWork, const std::string& thumbWork);
    void OpenThumbnailFile();
    // Appends a JPEG thumbnail; its offset, or 0 when nothing was stored.
    int32_t AppendThumbnail(const std::string& jpeg);
    // Encodes a thumbnail for storing; empty when thumbnails are not stored
    // or it cannot be encoded.
    static std::string EncodeThumbnail(const CThumbBmp* thumb);
    // Rewrites lines 1 to 5 of `record` at the stored record's place, after
    // checking that the bytes there are such lines.
    bool WriteRecordHead(const PictureRecord& record, int32_t offset);
    // The common part of UpdatePicture and the field updates; the database
    // lock is held. `change` edits a copy of the stored record; `jpeg`, when
    // not empty, is appended as its new thumbnail (with `needThumb`, failing
    // to append it fails the whole change).
    int ChangeStoredRecord(int32_t taskId, int32_t pictureId, const std::string& jpeg, bool needThumb,
                           const std::function<void(PictureRecord&)>& change, PictureRecord* result);

    int32_t m_nLastId = 0;
    int m_nLastError = 0;
    CPictureList m_list;
    int32_t m_nCount = 0;
    int64_t m_nEndOffset = 0;
    int32_t m_nThumbCount = 0;
    std::string m_strPath;
    // The folder of the list file, as Create, Open or OpenOrCreate found it
    // (not retaken when a pass opens the files again).
    kv::KnownFolder m_folder;
    int m_nForm = FORM_XML;
    kv::CoreFile m_listFile;
    kv::CoreFile m_thumbFile;
    bool m_bHeadOk = false;       // the file begins with head lines that can be rewritten in place
    bool m_bListMissing = false;  // the last open failed because KestInfo.dat does not exist
    bool m_bListEmpty = false;    // the last open failed because KestInfo.dat is empty
    OpenDamage m_damage;
    bool m_bRepairing = false;    // a damaged list is being written anew and read again
    mutable std::mutex m_lock;
};
