#include "core/PictureDatabase.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <exception>

#include "core/AppOptions.h"
#include "core/KestInfoFormat.h"
#include "core/PictureListSalvage.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/image/ImageFormat.h"

namespace {

using kv::CoreFile;
using kv::FileError;

// The folder a list file lies in, as it is now.
kv::KnownFolder FolderOfList(const std::string& path)
{
    const std::string folder = kv::FolderOf(path);
    return kv::KnownFolder(folder.empty() ? "." : folder);
}

int32_t NowSeconds()
{
    // Stored times are 32-bit seconds.
    return static_cast<int32_t>(std::time(nullptr));
}

// True when the first bytes of the file are the four head lines as the
// database writes them, so that rewriting them in place touches nothing else.
bool IsHeadLines(std::string_view bytes)
{
    static const std::string model = kv::FormatHeadLines(0);
    constexpr size_t kDigits = 91;  // offset of the eight digits of the counter
    if (bytes.size() < kv::kHeadLinesSize)
        return false;
    if (bytes.substr(0, kDigits) != std::string_view(model).substr(0, kDigits))
        return false;
    for (size_t i = kDigits; i < kDigits + 8; ++i)
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    return bytes.substr(kDigits + 8, kv::kHeadLinesSize - kDigits - 8) ==
           std::string_view(model).substr(kDigits + 8);
}

// The repair of a damaged list runs while the project opens, without a
// dialog of its own.
class NoProgress final : public kv::IProgress {
public:
    void Begin(int32_t) override {}
    void Step(int) override {}
    void PumpPending(int) override {}
    bool Cancelled() const override { return false; }
};

PictureRecord RecordOf(const NewPicture& p)
{
    PictureRecord r;
    r.pictureId = p.pictureId;
    r.taskId = p.taskId;
    r.localName = p.localName.view();
    r.localFolder = p.localFolder.view();
    r.sourceName = p.sourceName.view();
    r.notes = p.notes.view();
    r.uniqueString = p.uniqueString;
    r.referrer = p.referrer.view();
    r.fileTime = p.fileTime;
    r.downloadTime = p.downloadTime;
    r.fileSize = p.fileSize;
    r.width = p.width;
    r.height = p.height;
    r.resolution = p.resolution;
    r.colorDepth = p.colorDepth;
    r.frames = p.frames;
    r.mediaType = p.mediaType;
    r.thumbOffset = p.thumbOffset;
    r.state = PICSTATE_NORMAL;
    r.rating = PictureRecord::kRatingDownloaded;
    return r;
}

} // namespace

CPictureDatabase::~CPictureDatabase()
{
    CloseFiles();
}

int CPictureDatabase::Fail(int error)
{
    m_nLastError = error;
    return 0;
}

int CPictureDatabase::FailOpen(int error)
{
    m_list.Clear();
    m_listFile.Close();
    m_nCount = 0;
    return Fail(error);
}

void CPictureDatabase::CloseFiles()
{
    m_listFile.Close();
    m_thumbFile.Close();
    m_bHeadOk = false;
}

void CPictureDatabase::Close()
{
    std::lock_guard lock(m_lock);
    CloseFiles();
}

std::string CPictureDatabase::EscapeXml(std::string_view text)
{
    return kv::EscapeXml(text);
}

std::string CPictureDatabase::DecodeXml(std::string_view text)
{
    return kv::DecodeXml(text);
}

// --- create and open ----------------------------------------------------------

int CPictureDatabase::Create(const std::string& path)
{
    std::lock_guard lock(m_lock);
    CloseFiles();
    m_strPath = path;
    m_folder = FolderOfList(path);
    m_nLastId = 0;
    m_nThumbCount = 0;
    m_nForm = FORM_XML;
    if (!m_listFile.Open(path, CoreFile::Mode::Create))
        return Fail(PRJERR_OPEN);
    if (!WriteNewListFile())
        return 0;

    const std::string thumbPath = kv::FolderOf(path) + std::string(kv::kThumbnailName);
    if (m_thumbFile.Open(thumbPath, CoreFile::Mode::Create)) {
        if (!m_thumbFile.WriteAt(kv::ThumbnailHeader(0), 0) || !m_thumbFile.Flush())
            m_thumbFile.Close();
    }
    return 1;
}

// Writes the head lines and "</root>" into the freshly made, empty list file
// and empties the list to match it.
bool CPictureDatabase::WriteNewListFile()
{
    std::string content = kv::FormatHeadLines(0);
    content.append(kv::kRootEndLine);
    if (!m_listFile.WriteAt(content, 0)) {
        m_listFile.Close();
        Fail(PRJERR_WRITE);
        return false;
    }
    m_nEndOffset = static_cast<int64_t>(kv::kHeadLinesSize);
    m_bHeadOk = true;
    m_nLastId = 0;
    m_nCount = 0;
    m_list.Clear();
    return true;
}

int CPictureDatabase::Open(const std::string& path)
{
    std::lock_guard lock(m_lock);
    m_folder = FolderOfList(path);
    return OpenLocked(path);
}

int CPictureDatabase::OpenOrCreate(const std::string& path)
{
    std::lock_guard lock(m_lock);
    m_folder = FolderOfList(path);
    if (OpenLocked(path))
        return 1;
    if (theProjectReadOnly)
        return 0;
    const bool unreadable = m_nLastError == PRJERR_MAGIC || m_nLastError == PRJERR_FORMAT;
    if (unreadable || m_bListEmpty) {
        // Damaged beyond reading: its bytes are kept aside, out of the way
        // of the new list. An empty one has nothing to keep.
        OpenDamage damage;
        damage.kind = m_bListEmpty ? DAMAGE_EMPTY : DAMAGE_UNREADABLE;
        damage.dropped = -1;
        if (m_bListEmpty) {
            if (!kv::DeleteFile(path))
                return 0;
        } else {
            damage.keptAs = kv::KeepDamagedFile(path, false);
            if (damage.keptAs.empty())
                return 0;  // never made over the bytes
        }
        m_damage = damage;
    } else if (m_nLastError != PRJERR_OPEN || !m_bListMissing) {
        return 0;
    }
    // KestInfo.dat does not exist: make an empty one. The file is created
    // without truncating, so one that appeared meanwhile is opened instead.
    if (!m_listFile.Open(path, CoreFile::Mode::OpenOrCreate))
        return Fail(PRJERR_OPEN);
    if (m_listFile.Size() != 0) {
        m_listFile.Close();
        const OpenDamage damage = m_damage;
        const int opened = OpenLocked(path);
        if (damage.kind != DAMAGE_NONE && m_damage.kind == DAMAGE_NONE)
            m_damage = damage;
        return opened;
    }
    m_nForm = FORM_XML;
    if (!WriteNewListFile())
        return 0;
    OpenThumbnailFile();
    return 1;
}

int CPictureDatabase::OpenLocked(const std::string& path)
{
    m_strPath = path;
    CloseFiles();
    m_nLastId = 0;
    m_nThumbCount = 0;
    m_bListMissing = false;
    m_bListEmpty = false;
    m_damage = OpenDamage();

    const bool readOnly = theProjectReadOnly;
    if (!m_listFile.Open(path, readOnly ? CoreFile::Mode::Read : CoreFile::Mode::Update)) {
        const FileError err = m_listFile.LastError();
        if (readOnly || err != FileError::AccessDenied) {
            m_bListMissing = err == FileError::NotFound;
            return Fail(PRJERR_OPEN);
        }
        if (!m_listFile.Open(path, CoreFile::Mode::Read))
            return Fail(PRJERR_OPEN);
        theProjectReadOnly = true;
    }

    if (m_listFile.Size() == 0) {
        // An empty file holds no picture, but it once held the head lines:
        // the project's open says that its list was lost and makes a new one.
        m_listFile.Close();
        m_bListEmpty = true;
        return Fail(PRJERR_OPEN);
    }
    char magic[7] = {};
    if (!m_listFile.ReadExactAt(magic, sizeof magic, 0)) {
        m_listFile.Close();
        return Fail(PRJERR_MAGIC);
    }
    const std::string_view m(magic, sizeof magic);
    if (m == "KVD0110")
        return OpenRecordBased(FORM_KVD0110);
    if (m == "KVD0140")
        return OpenRecordBased(FORM_KVD0140);
    // A beginning that is not ours may be junk over the head of a list
    // whose records are still there: they are read when there are any.
    return OpenXml(m != kv::kXmlMagic);
}

int CPictureDatabase::OpenXml(bool salvage)
{
    m_nForm = FORM_XML;
    char head[kv::kHeadLinesSize];
    m_bHeadOk = m_listFile.ReadExactAt(head, sizeof head, 0) && IsHeadLines(std::string_view(head, sizeof head));

    kv::PictureListSalvage list(m_listFile, kv::FolderOf(m_strPath), m_bHeadOk);
    try {
        list.ReadLines();
    } catch (const std::exception&) {
        return FailOpen(PRJERR_LIST);
    }
    if (list.ReadFailed()) {
        m_listFile.Close();
        return Fail(PRJERR_OPEN);
    }
    if (salvage && list.Records().empty()) {
        // Not a picture list at all.
        m_listFile.Close();
        return Fail(PRJERR_MAGIC);
    }
    list.Finish();
    OpenDamage damage;
    if (!KeepListDamage(list, damage)) {
        m_listFile.Close();
        return Fail(PRJERR_WRITE);
    }
    return TakeList(list, damage);
}

bool CPictureDatabase::KeepListDamage(const kv::PictureListSalvage& list, OpenDamage& damage)
{
    // Head lines that cannot be rewritten in place, or a counter below the
    // stored ids, are damage too: the list is written anew with them right.
    const bool headDamaged = !m_bHeadOk || list.LastId() < list.HighestId();
    const kv::DamageTally& tally = list.Tally();
    if (!tally.Noticed() && !headDamaged)
        return true;
    damage.kind = list.Closed() ? DAMAGE_RECORDS : DAMAGE_CUT;
    damage.dropped = static_cast<int32_t>(std::min<int64_t>(tally.Lost(), INT32_MAX));
    damage.atLeast = tally.Unsure();
    // The damaged bytes are kept before anything writes over them.
    if (!theProjectReadOnly) {
        damage.keptAs = kv::KeepDamagedFile(m_strPath, true);
        if (damage.keptAs.empty())
            return false;
    }
    return true;
}

int CPictureDatabase::TakeList(kv::PictureListSalvage& list, const OpenDamage& damage)
{
    // A damaged counter line must not make new pictures repeat stored ids.
    m_nLastId = std::max({list.LastId(), list.HighestId(), 0});
    m_nEndOffset = list.EndOffset();
    m_nCount = list.Count();
    try {
        m_list.Assign(std::move(list.Records()));
    } catch (const std::exception&) {
        return FailOpen(PRJERR_LIST);
    }
    if (!damage.keptAs.empty() && !m_bRepairing) {
        // The list is written anew without its damage, so that the damage
        // is told once, and read again for the new record offsets.
        m_bRepairing = true;
        NoProgress progress;
        WriteXmlLocked(progress);
        const int opened = OpenLocked(m_strPath);
        m_bRepairing = false;
        m_damage = damage;
        return opened;
    }
    if (damage.kind != DAMAGE_NONE)
        m_damage = damage;
    OpenThumbnailFile();
    return 1;
}

void CPictureDatabase::OpenThumbnailFile()
{
    m_thumbFile.Close();
    m_nThumbCount = 0;
    const std::string path = kv::FolderOf(m_strPath) + std::string(kv::kThumbnailName);
    bool readOnly = theProjectReadOnly;
    if (readOnly) {
        if (!m_thumbFile.Open(path, CoreFile::Mode::Read))
            return;
    } else if (!m_thumbFile.Open(path, CoreFile::Mode::Update)) {
        const FileError err = m_thumbFile.LastError();
        if (err == FileError::NotFound) {
            if (m_thumbFile.Open(path, CoreFile::Mode::OpenOrCreate) && m_thumbFile.Size() == 0 &&
                m_thumbFile.WriteAt(kv::ThumbnailHeader(0), 0) && m_thumbFile.Flush())
                return;
            m_thumbFile.Close();
            return;
        }
        if (err != FileError::AccessDenied || !m_thumbFile.Open(path, CoreFile::Mode::Read))
            return;  // the database goes on without thumbnails
        theProjectReadOnly = true;
        readOnly = true;
    }

    uint8_t header[kv::kThumbHeaderSize] = {};
    const int64_t got = m_thumbFile.ReadAt(header, sizeof header, 0);
    if (got < 0) {
        m_thumbFile.Close();
        return;
    }
    if (got >= 7 || readOnly) {
        if (got < 7 || std::string_view(reinterpret_cast<const char*>(header), 7) != kv::kThumbMagic) {
            m_thumbFile.Close();  // another magic: not ours to use
            return;
        }
        if (got >= static_cast<int64_t>(kv::kThumbHeaderSize))
            m_nThumbCount = kv::GetI32(header, 7);
        else if (!readOnly && !(m_thumbFile.WriteAt(kv::ThumbnailHeader(0), 0) && m_thumbFile.Flush()))
            m_thumbFile.Close();  // the header must be whole before anything is appended
        return;
    }
    // Fewer than 7 bytes in a writable file: a fresh header.
    if (!m_thumbFile.WriteAt(kv::ThumbnailHeader(0), 0) || !m_thumbFile.Flush())
        m_thumbFile.Close();
}

// --- thumbnails ---------------------------------------------------------------

std::string CPictureDatabase::EncodeThumbnail(const CThumbBmp* thumb)
{
    std::string jpeg;
    if (thumb == nullptr || !theOptions.saveThumb || !thumb->m_image.IsValid())
        return jpeg;
    if (thumb->m_image.GetJpegQuality() == kv::kThumbnailJpegQuality) {
        if (!thumb->m_image.Encode(kv::ImageFormatJpg, jpeg))
            jpeg.clear();
        return jpeg;
    }
    kv::ImageKit image(thumb->m_image);
    image.SetJpegQuality(kv::kThumbnailJpegQuality);
    if (!image.Encode(kv::ImageFormatJpg, jpeg))
        jpeg.clear();
    return jpeg;
}

int32_t CPictureDatabase::AppendThumbnail(const std::string& jpeg)
{
    // A thumbnail no reader would accept is not stored at all.
    if (!m_thumbFile.IsOpen() || jpeg.empty() || jpeg.size() > static_cast<size_t>(kv::kMaxThumbnailBytes))
        return 0;
    const int64_t end = m_thumbFile.Size();
    if (end < static_cast<int64_t>(kv::kThumbHeaderSize) ||
        end > INT32_MAX - 4 - static_cast<int64_t>(jpeg.size()))
        return 0;
    std::string entry(4, '\0');
    kv::PutI32(reinterpret_cast<uint8_t*>(entry.data()), 0, static_cast<int32_t>(jpeg.size()));
    entry.append(jpeg);
    if (!m_thumbFile.WriteAt(entry, end)) {
        m_thumbFile.Truncate(end);  // leave no partial entry behind
        return 0;
    }
    return static_cast<int32_t>(end);
}

std::unique_ptr<CThumbBmp> CPictureDatabase::LoadThumbnail(const PictureRecord& record)
{
    if (record.thumbOffset <= PictureRecord::kNoOffset)
        return nullptr;
    std::string data;
    {
        std::lock_guard lock(m_lock);
        if (!m_thumbFile.IsOpen())
            return nullptr;
        uint8_t field[4];
        if (!m_thumbFile.ReadExactAt(field, sizeof field, record.thumbOffset))
            return nullptr;
        const int32_t length = kv::GetI32(field, 0);
        if (length <= 0 || length > kv::kMaxThumbnailBytes)
            return nullptr;
        data.resize(static_cast<size_t>(length));
        if (!m_thumbFile.ReadExactAt(data.data(), data.size(), int64_t(record.thumbOffset) + 4))
            return nullptr;
    }
    // Decoding needs no lock: the bytes are this call's own.
    auto thumb = std::make_unique<CThumbBmp>();
    try {
        if (!thumb->m_image.LoadMemory(data.data(), data.size(), kv::ImageFormatJpg))
            return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    thumb->m_nWidth = record.width;
    thumb->m_nHeight = record.height;
    thumb->m_strFileName = record.localName;
    thumb->m_strSecondName = record.localName;
    return thumb;
}

// --- adding and updating ------------------------------------------------------

std::optional<PictureRecord> CPictureDatabase::AddPicture(NewPicture& picture, const CThumbBmp* thumb)
{
    // Encoding needs no lock; storing does.
    const std::string jpeg = EncodeThumbnail(thumb);
    std::lock_guard lock(m_lock);
    if (!m_listFile.IsOpen()) {
        Fail(PRJERR_OPEN);
        return std::nullopt;
    }
    // The head lines are rewritten in place: only over head lines of the
    // exact width, and only while the counter keeps its eight digits.
    if (theProjectReadOnly || !m_bHeadOk || m_nLastId >= kv::kMaxHeadPictureId || m_nEndOffset > INT32_MAX) {
        Fail(PRJERR_WRITE);
        return std::nullopt;
    }

    picture.thumbOffset = 0;
    picture.pictureId = m_nLastId + 1;
    picture.downloadTime = NowSeconds();
    PictureRecord record = RecordOf(picture);
    record.recordOffset = static_cast<int32_t>(m_nEndOffset);
    std::string block;
    block.reserve(1024);
    kv::AppendRecordLines(block, record);
    const size_t recordSize = block.size();
    block.append(kv::kRootEndLine);

    // The record goes first; only a written record gets its thumbnail, so
    // a failure leaves no thumbnail that no record points at. Any failure
    // takes the record back out and gives the id back.
    const int64_t oldEnd = m_nEndOffset;
    auto takeBack = [&](int error) {
        if (record.thumbOffset > 0)
            m_thumbFile.Truncate(record.thumbOffset);
        m_listFile.WriteAt(kv::FormatHeadLines(m_nLastId), 0);
        if (m_listFile.WriteAt(kv::kRootEndLine, oldEnd))
            m_listFile.Truncate(oldEnd + static_cast<int64_t>(kv::kRootEndLine.size()));
        Fail(error);
        return std::nullopt;
    };
    if (!m_listFile.WriteAt(kv::FormatHeadLines(picture.pictureId), 0) || !m_listFile.WriteAt(block, oldEnd))
        return takeBack(PRJERR_WRITE);

    if (!jpeg.empty()) {
        // A thumbnail that cannot be stored only leaves the picture without one.
        const int32_t thumbOffset = AppendThumbnail(jpeg);
        if (thumbOffset > 0) {
            record.thumbOffset = thumbOffset;
            if (WriteRecordHead(record, record.recordOffset)) {
                picture.thumbOffset = thumbOffset;
            } else {
                record.thumbOffset = 0;
                m_thumbFile.Truncate(thumbOffset);
            }
        }
    }

    if (!m_list.Add(record))
        return takeBack(PRJERR_LIST);
    m_nLastId = picture.pictureId;
    m_nEndOffset = oldEnd + static_cast<int64_t>(recordSize);
    ++m_nCount;
    return record;
}

bool CPictureDatabase::WriteRecordHead(const PictureRecord& record, int32_t offset)
{
    const std::string head = kv::FormatRecordHead(record);
    if (head.size() != kv::kRecordHeadSize)
        return false;  // would not fit the fixed-width lines
    char current[kv::kRecordHeadSize];
    if (!m_listFile.ReadExactAt(current, sizeof current, offset) ||
        !kv::IsRecordHead(std::string_view(current, sizeof current)))
        return false;  // not a record's first lines: writing would damage the file
    return m_listFile.WriteAt(head, offset);
}

int CPictureDatabase::ChangeStoredRecord(int32_t taskId, int32_t pictureId, const std::string& jpeg,
                                         bool needThumb, const std::function<void(PictureRecord&)>& change,
                                         PictureRecord* result)
{
    if (!m_listFile.IsOpen())
        return Fail(PRJERR_OPEN);
    if (theProjectReadOnly)
        return Fail(PRJERR_WRITE);
    const std::optional<PictureRecord> stored = m_list.FindRecord(taskId, pictureId);
    if (!stored || stored->recordOffset <= PictureRecord::kNoOffset)
        return Fail(PRJERR_LIST);
    PictureRecord updated = *stored;
    change(updated);
    updated.taskId = taskId;
    updated.pictureId = pictureId;
    updated.recordOffset = stored->recordOffset;
    // The thumbnail offset changes only when a thumbnail is appended here.
    updated.thumbOffset = stored->thumbOffset;
    if (!jpeg.empty()) {
        const int32_t offset = AppendThumbnail(jpeg);
        if (offset > 0)
            updated.thumbOffset = offset;
        else if (needThumb)
            return Fail(PRJERR_WRITE);
    }
    if (!WriteRecordHead(updated, stored->recordOffset))
        return Fail(PRJERR_WRITE);
    m_list.ReplacePicture(updated);
    theSearchPictureList.ReplacePicture(updated);
    // The count is of the pictures in the collection: one leaving it (marked
    // deleted) lowers it, one coming back raises it.
    if (stored->IsDeleted() != updated.IsDeleted())
        m_nCount += updated.IsDeleted() ? -1 : 1;
    thePictureListsChanged = true;
    if (result != nullptr)
        *result = updated;
    return 1;
}

int CPictureDatabase::UpdatePicture(PictureRecord& record, const CThumbBmp* thumb)
{
    const std::string jpeg = EncodeThumbnail(thumb);
    std::lock_guard lock(m_lock);
    if (record.recordOffset <= PictureRecord::kNoOffset)
        return Fail(PRJERR_LIST);
    PictureRecord stored;
    const PictureRecord given = record;
    const int ok = ChangeStoredRecord(record.taskId, record.pictureId, jpeg, false,
                                      [&given](PictureRecord& r) { r = given; }, &stored);
    if (ok) {
        record.thumbOffset = stored.thumbOffset;
        record.recordOffset = stored.recordOffset;
    }
    return ok;
}

int CPictureDatabase::UpdateThumbnail(int32_t taskId, int32_t pictureId, const CThumbBmp& thumb)
{
    const std::string jpeg = EncodeThumbnail(&thumb);
    std::lock_guard lock(m_lock);
    if (jpeg.empty())
        return Fail(PRJERR_WRITE);  // thumbnails are not stored, or it cannot be encoded
    return ChangeStoredRecord(taskId, pictureId, jpeg, true, [](PictureRecord&) {}, nullptr);
}

int CPictureDatabase::SetState(int32_t taskId, int32_t pictureId, uint8_t state)
{
    std::lock_guard lock(m_lock);
    return ChangeStoredRecord(taskId, pictureId, {}, false, [state](PictureRecord& r) { r.state = state; }, nullptr);
}

int CPictureDatabase::SetRating(int32_t taskId, int32_t pictureId, char rating)
{
    std::lock_guard lock(m_lock);
    return ChangeStoredRecord(taskId, pictureId, {}, false, [rating](PictureRecord& r) { r.rating = rating; }, nullptr);
}

int CPictureDatabase::SetNotes(int32_t taskId, int32_t pictureId, std::string_view notes)
{
    std::lock_guard lock(m_lock);
    return ChangeStoredRecord(taskId, pictureId, {}, false, [notes](PictureRecord& r) { r.notes = notes; }, nullptr);
}

int32_t CPictureDatabase::ApplyFieldChanges(const std::vector<FieldChange>& changes, std::vector<uint8_t>* applied)
{
    // A stretch read and written at once holds at most this many bytes.
    constexpr int64_t kMaxStretch = 1 << 20;
    if (applied)
        applied->assign(changes.size(), 0);
    std::lock_guard lock(m_lock);
    if (!m_listFile.IsOpen())
        return Fail(PRJERR_OPEN);
    if (theProjectReadOnly)
        return Fail(PRJERR_WRITE);

    // The changed records, in file order; a record changed twice is one.
    struct Pending {
        PictureRecord record;
        bool wasDeleted;
        std::vector<size_t> from;  // the changes it carries
    };
    std::vector<Pending> pending;
    pending.reserve(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        const FieldChange& c = changes[i];
        std::optional<PictureRecord> stored = m_list.FindRecord(c.taskId, c.pictureId);
        if (!stored || stored->recordOffset <= PictureRecord::kNoOffset)
            continue;
        const bool deleted = stored->IsDeleted();
        pending.push_back({std::move(*stored), deleted, {i}});
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.record.recordOffset < b.record.recordOffset; });
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (kept > 0 && pending[kept - 1].record.recordOffset == pending[i].record.recordOffset)
            pending[kept - 1].from.push_back(pending[i].from.front());
        else if (kept != i)
            pending[kept++] = std::move(pending[i]);
        else
            ++kept;
    }
    pending.resize(kept);
    for (Pending& p : pending)
        for (size_t i : p.from) {
            const FieldChange& c = changes[i];
            if (c.field == FieldChange::State)
                p.record.state = static_cast<uint8_t>(c.value);
            else
                p.record.rating = c.value;
        }

    int32_t done = 0;
    std::string stretch;
    for (size_t first = 0; first < pending.size();) {
        const int64_t begin = pending[first].record.recordOffset;
        size_t last = first;
        while (last + 1 < pending.size() &&
               pending[last + 1].record.recordOffset + int64_t(kv::kRecordHeadSize) - begin <= kMaxStretch)
            ++last;
        const int64_t end = pending[last].record.recordOffset + int64_t(kv::kRecordHeadSize);
        stretch.resize(static_cast<size_t>(end - begin));
        std::vector<size_t> written;
        if (m_listFile.ReadExactAt(stretch.data(), stretch.size(), begin)) {
            for (size_t k = first; k <= last; ++k) {
                const size_t at = static_cast<size_t>(pending[k].record.recordOffset - begin);
                const std::string head = kv::FormatRecordHead(pending[k].record);
                // Only over bytes that are a record's first lines, as WriteRecordHead.
                if (head.size() != kv::kRecordHeadSize ||
                    !kv::IsRecordHead(std::string_view(stretch).substr(at, kv::kRecordHeadSize)))
                    continue;
                stretch.replace(at, head.size(), head);
                written.push_back(k);
            }
            if (!written.empty() && !m_listFile.WriteAt(stretch, begin))
                written.clear();
        } else {
            // A damaged offset (past the end) spoils the stretch: one at a time.
            for (size_t k = first; k <= last; ++k)
                if (WriteRecordHead(pending[k].record, pending[k].record.recordOffset))
                    written.push_back(k);
        }
        if (written.size() != last - first + 1)
            m_nLastError = PRJERR_WRITE;
        for (size_t k : written) {
            const Pending& p = pending[k];
            m_list.ReplacePicture(p.record);
            theSearchPictureList.ReplacePicture(p.record);
            if (p.wasDeleted != p.record.IsDeleted())
                m_nCount += p.record.IsDeleted() ? -1 : 1;
            done += static_cast<int32_t>(p.from.size());
            if (applied)
                for (size_t i : p.from)
                    (*applied)[i] = 1;
        }
        first = last + 1;
    }
    if (done > 0)
        thePictureListsChanged = true;
    return done;
}

// --- the rest -----------------------------------------------------------------

int CPictureDatabase::Flush()
{
    std::lock_guard lock(m_lock);
    if (m_thumbFile.IsOpen())
        m_thumbFile.Flush();
    if (m_listFile.IsOpen() && !m_listFile.Flush())
        return Fail(PRJERR_WRITE);
    return 1;
}

int32_t CPictureDatabase::GetCount() const
{
    std::lock_guard lock(m_lock);
    return m_nCount;
}

void CPictureDatabase::ReadHeld(const std::function<void(int32_t lastId)>& read) const
{
    std::lock_guard lock(m_lock);
    read(m_nLastId);
}

int32_t CPictureDatabase::GetLastPictureId() const
{
    std::lock_guard lock(m_lock);
    return m_nLastId;
}

int CPictureDatabase::GetLastError() const
{
    std::lock_guard lock(m_lock);
    return m_nLastError;
}

int CPictureDatabase::GetForm() const
{
    std::lock_guard lock(m_lock);
    return m_nForm;
}

int32_t CPictureDatabase::GetThumbCount() const
{
    std::lock_guard lock(m_lock);
    return m_nThumbCount;
}

bool CPictureDatabase::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_listFile.IsOpen();
}

bool CPictureDatabase::HasThumbnailFile() const
{
    std::lock_guard lock(m_lock);
    return m_thumbFile.IsOpen();
}
