// The record-based forms of the picture list file ("KVD0110" and "KVD0140"):
// reading them, the one-time repair of the oldest form, and the upgrade into
// the XML form.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "core/CoreUi.h"
#include "core/KestInfoFormat.h"
#include "core/PictureDatabase.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"

namespace {

using kv::CoreFile;

// Header: magic (7), last picture id, record size, the constant 19 (the
// header's own size). Records follow to the end of the file.
constexpr size_t kOldHeaderSize = 19;
constexpr int32_t kOldHeaderConstant = 19;
// Records are read and written 1024 at a time, so one kForm1 chunk is 1024 × 592 = 606,208 bytes.
constexpr size_t kRecordsPerChunk = 1024;
// WriteXmlLocked writes its text buffer out once the buffer holds 1 MiB (1,048,576 bytes), and
// once more at the end.
constexpr size_t kWriteChunk = 1 << 20;

// Field offsets of one record form (task id at 0, picture id at 4 and notes
// at 8, 64 bytes, in both).
struct OldForm {
    // Bytes per record, and also the value the header must give at offset 11.
    size_t recordSize;
    size_t localNameAt, localNameSize;
    size_t sourceAt, sourceSize;
    size_t fileTimeAt, downloadTimeAt;
    size_t referrerAt, referrerSize;
    size_t uniqueAt;
    size_t framesAt, thumbAt, widthAt, heightAt, resolutionAt, depthAt, sizeAt;
    size_t mediaAt, ratingAt, stateAt;
};

// Offsets in the order of OldForm's fields. In this form the referrer spans bytes 214 to 385 and
// ends exactly where the unique string starts at 386, and the repair relies on that.
constexpr OldForm kForm0 = {436, 72, 27, 99, 65, 164, 168, 172, 214, 386, 406, 408, 412, 416, 420, 424, 428, 432, 433, 434};
constexpr OldForm kForm1 = {592, 72, 256, 328, 56, 384, 388, 392, 150, 542, 562, 564, 568, 572, 576, 580, 584, 588, 589, 590};

// Builds one PictureRecord from a record's raw bytes. offset is the record's place in the file,
// kept as recordOffset, and folder becomes localFolder. Frames, colour depth, media type and state
// are single unsigned bytes, while rating is one byte taken as a char.
PictureRecord ReadOldRecord(const OldForm& f, const uint8_t* rec, int64_t offset, const std::string& folder)
{
    PictureRecord r;
    r.recordOffset = static_cast<int32_t>(offset);
    r.taskId = kv::GetI32(rec, 0);
    r.pictureId = kv::GetI32(rec, 4);
    r.notes = kv::GetText(rec, 8, 64);  // cut to the record's 40 characters
    r.localName = kv::GetText(rec, f.localNameAt, f.localNameSize);
    r.localFolder = folder;
    r.sourceName = kv::GetText(rec, f.sourceAt, f.sourceSize);  // cut to 55
    r.fileTime = kv::GetI32(rec, f.fileTimeAt);
    r.downloadTime = kv::GetI32(rec, f.downloadTimeAt);
    r.referrer = kv::GetText(rec, f.referrerAt, f.referrerSize);
    r.SetUniqueString(kv::GetText(rec, f.uniqueAt, PictureRecord::kUniqueLength));
    r.frames = rec[f.framesAt];
    r.thumbOffset = kv::GetI32(rec, f.thumbAt);
    r.width = kv::GetI32(rec, f.widthAt);
    r.height = kv::GetI32(rec, f.heightAt);
    r.resolution = kv::GetI32(rec, f.resolutionAt);
    r.colorDepth = rec[f.depthAt];
    r.fileSize = kv::GetI32(rec, f.sizeAt);
    r.mediaType = rec[f.mediaAt];
    r.rating = static_cast<char>(rec[f.ratingAt]);
    r.state = rec[f.stateAt];
    return r;
}

} // namespace

int CPictureDatabase::FixOldRecords()
{
    std::lock_guard lock(m_lock);
    return FixOldRecordsLocked();
}

// Returns 1 when the file is repaired or needs nothing, and otherwise what Fail gives. The header
// must begin with "KVD" and give kForm0's record size, so only the oldest form passes.
int CPictureDatabase::FixOldRecordsLocked()
{
    uint8_t head[kOldHeaderSize];
    if (!m_listFile.IsOpen() || !m_listFile.ReadExactAt(head, sizeof head, 0) || std::memcmp(head, "KVD", 3) != 0 ||
        kv::GetI32(head, 11) != static_cast<int32_t>(kForm0.recordSize) ||
        kv::GetI32(head, 15) != kOldHeaderConstant)
        return Fail(PRJERR_FORMAT);
    const size_t size = kForm0.recordSize;
    const int64_t fileSize = m_listFile.Size();
    // Counts whole records after the header. A 1,327-byte file gives (1327 − 19) / 436 = 3, and a
    // partial record at the end is not counted.
    const int64_t count = fileSize < static_cast<int64_t>(kOldHeaderSize)
                              ? 0
                              : (fileSize - static_cast<int64_t>(kOldHeaderSize)) / static_cast<int64_t>(size);
    if (count == 0)
        return m_listFile.Flush() ? 1 : Fail(PRJERR_WRITE);

    // A first record whose unique string is set marks a repaired file.
    uint8_t marker = 0;
    // Reads the first byte of record 0's unique string, at 19 + 386 = 405.
    if (!m_listFile.ReadExactAt(&marker, 1, kOldHeaderSize + kForm0.uniqueAt))
        return Fail(PRJERR_WRITE);
    if (marker != 0)
        return 1;

    // Each record: end the referrer before its last byte and take the unique
    // string from the unique name the record was saved under. The first
    // record, the marker, is written last and only once every other record
    // is on disk, so an interrupted repair is simply done again.
    auto repair = [&](int64_t first, int64_t n) {
        std::vector<uint8_t> chunk(static_cast<size_t>(n) * size);
        const int64_t at = static_cast<int64_t>(kOldHeaderSize) + first * static_cast<int64_t>(size);
        if (!m_listFile.ReadExactAt(chunk.data(), chunk.size(), at))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            uint8_t* rec = chunk.data() + static_cast<size_t>(i) * size;
            // Byte 385 is the referrer field's last byte. Zeroing it keeps the referrer text from
            // running into the unique string written just after it.
            rec[kForm0.uniqueAt - 1] = 0;
            std::memmove(rec + kForm0.uniqueAt, rec + kForm0.localNameAt, PictureRecord::kUniqueLength);
        }
        return m_listFile.WriteAt(chunk.data(), chunk.size(), at);
    };
    // Starts at record 1. With 2,500 records the chunks are 1–1024, 1025–2048 and 2049–2499, which
    // is 451 records.
    for (int64_t first = 1; first < count; first += kRecordsPerChunk)
        if (!repair(first, std::min<int64_t>(kRecordsPerChunk, count - first)))
            return Fail(PRJERR_WRITE);
    // Flushing before record 0 puts every other record out before the marker is written. The final
    // flush pushes the marker out too.
    if (!m_listFile.Flush() || !repair(0, 1) || !m_listFile.Flush())
        return Fail(PRJERR_WRITE);
    return 1;
}

// Repairs the oldest form when writable, loads every record into m_list, then, unless the project
// is read-only, rewrites the list as XML and reopens it. It calls only the Locked helpers.
int CPictureDatabase::OpenRecordBased(int form)
{
    m_nForm = form;
    const bool writable = !theProjectReadOnly;
    if (form == FORM_KVD0110 && writable)
        FixOldRecordsLocked();

    const OldForm& f = form == FORM_KVD0110 ? kForm0 : kForm1;
    uint8_t head[kOldHeaderSize];
    if (!m_listFile.ReadExactAt(head, sizeof head, 0) ||
        kv::GetI32(head, 11) != static_cast<int32_t>(f.recordSize) || kv::GetI32(head, 15) != kOldHeaderConstant) {
        m_listFile.Close();
        return Fail(PRJERR_FORMAT);
    }
    // The last picture id stored in the header. It is combined below with the highest id actually
    // found.
    const int32_t lastId = kv::GetI32(head, 7);
    const std::string folder = kv::FolderOf(m_strPath);

    std::vector<PictureRecord> records;
    int32_t count = 0;
    int32_t highestId = 0;
    try {
        const int64_t fileSize = m_listFile.Size();
        const int64_t total = fileSize < static_cast<int64_t>(kOldHeaderSize)
                                  ? 0
                                  : (fileSize - static_cast<int64_t>(kOldHeaderSize)) /
                                        static_cast<int64_t>(f.recordSize);
        std::vector<uint8_t> chunk;
        for (int64_t first = 0; first < total; first += kRecordsPerChunk) {
            const int64_t n = std::min<int64_t>(kRecordsPerChunk, total - first);
            const int64_t at = static_cast<int64_t>(kOldHeaderSize) + first * static_cast<int64_t>(f.recordSize);
            chunk.resize(static_cast<size_t>(n) * f.recordSize);
            // recordOffset is an int32_t, so reading stops once a chunk would start past
            // INT32_MAX. Records read before that stay in the list.
            if (at > INT32_MAX || !m_listFile.ReadExactAt(chunk.data(), chunk.size(), at))
                break;  // what cannot be read (or addressed) ends the list
            for (int64_t i = 0; i < n; ++i) {
                const int64_t offset = at + i * static_cast<int64_t>(f.recordSize);
                // This break leaves only the current chunk. The next chunk starts further on, so
                // the check on at above then ends the reading.
                if (offset > INT32_MAX)
                    break;
                PictureRecord r = ReadOldRecord(f, chunk.data() + static_cast<size_t>(i) * f.recordSize, offset, folder);
                if (!r.IsDeleted())
                    ++count;
                // Deleted records still count toward the highest id and stay in m_list. Only live
                // ones make up m_nCount.
                highestId = std::max(highestId, r.pictureId);
                records.push_back(std::move(r));
            }
        }
        m_list.Assign(std::move(records));
    } catch (const std::exception&) {
        return FailOpen(PRJERR_LIST);
    }
    // If the header says 40 and the highest record id is 52, the result is 52. Negative values in
    // both give 0.
    m_nLastId = std::max({lastId, highestId, 0});
    m_nCount = count;
    m_nEndOffset = 0;
    m_bHeadOk = false;

    if (!writable) {
        // Browsed as it is.
        OpenThumbnailFile();
        return 1;
    }
    int result;
    {
        // The progress object lives only during the write and is destroyed before OpenLocked
        // reopens the list.
        std::unique_ptr<kv::IProgress> progress = theCoreUi().CreateProgress("Upgrading Project Database...");
        result = WriteXmlLocked(*progress);
    }
    if (result != PASS_DONE) {
        return FailOpen(result == PASS_CANCELLED ? PRJERR_CANCELLED : PRJERR_WRITE);
    }
    // After a successful copy, m_strPath holds the XML text, so reopening reads the new form.
    return OpenLocked(m_strPath);
}

int CPictureDatabase::WriteXml(kv::IProgress& progress)
{
    std::lock_guard lock(m_lock);
    return WriteXmlLocked(progress);
}

// Writes every record of m_list as XML into the list's folder, then copies that file over
// m_strPath. Returns a PASS_ code. m_listFile is closed only after the XML is fully written.
int CPictureDatabase::WriteXmlLocked(kv::IProgress& progress)
{
    if (theProjectReadOnly)
        return PASS_READ_ONLY;
    const std::string xmlPath = kv::FolderOf(m_strPath) + kv::kKestInfoXmlName;
    CoreFile xml;
    if (!xml.Open(xmlPath, CoreFile::Mode::Create))
        return PASS_FAILED;

    std::vector<PictureRecord> records;
    records.reserve(m_list.Size());
    // Works on a copy, so the rating change below alters only what is written, not m_list.
    m_list.ForEach([&](const PictureRecord& r) { records.push_back(r); });

    std::string out = kv::FormatHeadLines(m_nLastId);
    int64_t written = 0;
    auto flushOut = [&] {
        if (!xml.WriteAt(out, written))
            return false;
        written += static_cast<int64_t>(out.size());
        out.clear();
        return true;
    };
    progress.Begin(static_cast<int32_t>(records.size()));
    for (PictureRecord& r : records) {
        progress.PumpPending(5);
        if (progress.Cancelled())
            return PASS_CANCELLED;  // KestInfo.dat is untouched
        if (r.rating == 0)
            r.rating = PictureRecord::kRatingNone;
        kv::AppendRecordLines(out, r);
        // Text builds up in out and is appended at written, the running file offset, each time it
        // reaches kWriteChunk.
        if (out.size() >= kWriteChunk && !flushOut())
            return PASS_FAILED;
        progress.Step(1);
    }
    out.append(kv::kRootEndLine);
    if (!flushOut() || !xml.Flush())
        return PASS_FAILED;
    xml.Close();
    // Closed before the copy, so the list file is not held open while it is replaced.
    m_listFile.Close();
    // KestInfo.xml stays on disk; the copy replaces KestInfo.dat whole or not at all.
    return kv::CopyFileOver(xmlPath, m_strPath) ? PASS_DONE : PASS_FAILED;
}
