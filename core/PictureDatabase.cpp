#include "core/PictureDatabase.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <exception>
#include <unordered_set>

#include "core/AppOptions.h"
#include "core/KestInfoFormat.h"
#include "core/KestInfoLineReader.h"
#include "core/ProjectErrors.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"
#include "platform/image/ImageFormat.h"

namespace {

using kv::CoreFile;
using kv::FileError;

int32_t NowSeconds()
{
    // Stored times are 32-bit seconds.
    return static_cast<int32_t>(std::time(nullptr));
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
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

// The elements a record must hold: all 17 but "p", which is always empty.
constexpr uint32_t kAllElements = (uint32_t(1) << kv::kRecordElements) - 1;
constexpr uint32_t kOptionalElements = uint32_t(1) << ('p' - 'a');

// A line of nothing but spaces, tabs and carriage returns, or none at all.
bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The picture and task ids ("e" and "f") identify a record: without them it
// is damaged.
constexpr int kPictureIdElement = 'e' - 'a';

bool IsIdElement(int index)
{
    return index == 'e' - 'a' || index == 'f' - 'a';
}

// A line of markup this version does not know ("<extra/>", "<x>1</x>"):
// skipped, not damage. Two of our lines run together begin with one of our
// tags, or end with one of our closing tags ("...</l>"): those are damage.
bool IsForeignElement(std::string_view line)
{
    if (line.size() < 3 || line[0] != '<' || line.back() != '>' || line.find('\0') != std::string_view::npos)
        return false;
    const char c = line[1];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        return false;
    if (line.size() >= 4 && line.substr(line.size() - 4, 2) == "</") {
        const char tag = line[line.size() - 2];
        if (tag == 'r' || (tag >= 'a' && tag < 'a' + kv::kRecordElements))
            return false;
    }
    return kv::RecordElementIndex(line) < 0 && line != "<r>";
}

// Counts the records a damaged list lost. The damage between two records
// that were read (a stretch) shows pieces of records that could not be: a
// record begun and not kept, a run of lines of one whose start was lost,
// and, inside either, element lines that start over in the writer's order,
// which are a further record's. Each piece is a record lost, but for one
// whose id it shows when a record of that id was kept after all: a range of
// the file written twice leaves pieces of records read whole elsewhere.
//
// A stretch of nothing but whole lines of ours holds only those records, so
// its count is sure. Junk in a stretch (a line that is none of ours) may
// stand where whole records were, which leave nothing to see; lines that
// start over may be repeated ones. Where the records either side stand in
// the order the database writes them (ascending ids), only the ids between
// them can have stood there: the pieces count no more than those, and when
// they are no fewer the count is sure. Where they stand the other way, a
// piece that shows no id may be a piece of a repeated record read whole
// elsewhere and proves nothing. Either way an unsure count is the least
// that was lost, and told so. The ids between never count by themselves:
// they may be apart because Optimize removed pictures or an earlier repair
// left damage out. At the end the counter line plays the next record's
// part; a file cut where the counter gave out ids after the last record
// read may have lost any of them. Junk that holds no piece of a record
// lost none.
class DamageTally {
public:
    // A record begins: a run of lines without a start ends before it.
    void BeginRecord()
    {
        runLast_ = -1;
        recordIds_.clear();
    }
    // The id read in the record being read.
    void RecordId(int32_t id) { recordIds_.push_back(id); }
    // A line that is none of ours.
    void Junk()
    {
        noticed_ = true;
        open_.doubtful = true;
    }
    // An element line outside any record: the rest of one whose start was
    // lost; `id` is the picture id it holds (an "e" line), else -1.
    void OrphanElement(int index, int32_t id)
    {
        noticed_ = true;
        if (runLast_ < 0 || index <= runLast_) {
            open_.doubtful = open_.doubtful || runLast_ >= 0;
            ++open_.pieces;
        }
        runLast_ = index;
        if (id >= 0)
            ids_.push_back(id);
    }
    // A "</r>" outside any record: the end of the run, or all that is left of one.
    void OrphanEnd()
    {
        noticed_ = true;
        if (runLast_ < 0)
            ++open_.pieces;
        runLast_ = -1;
    }
    // The record begun is not kept: the pieces of `records` records (more
    // than one where its lines start over), `junk` when a line in it is none
    // of ours.
    void Piece(int32_t records, bool junk)
    {
        noticed_ = true;
        open_.pieces += records;
        open_.doubtful = open_.doubtful || junk || records > 1;
        ids_.insert(ids_.end(), recordIds_.begin(), recordIds_.end());
        recordIds_.clear();
    }
    // Damage that lost no record (a missing end line, a repeated record).
    void Notice() { noticed_ = true; }
    // Anything damaged since the last record read.
    bool StretchDamaged() const { return open_.pieces > 0 || open_.doubtful || runLast_ >= 0; }
    // A record read: the stretch before it ends.
    void Good(int32_t id)
    {
        recordIds_.clear();
        Close(true, id, false);
        havePrev_ = true;
        prevId_ = id;
    }
    // The end of the file. `lastId` is the counter line's id (-1 none).
    // A file that lacks only its closing line lost nothing; one cut where
    // the counter gave out ids after the last record read, or whose counter
    // cannot tell, may have lost records with the cut.
    void End(int32_t lastId, bool closed)
    {
        const bool counter = lastId >= 0 && lastId < INT32_MAX;
        const int32_t prev = havePrev_ ? prevId_ : 0;
        const bool cutShort = !closed && (!counter || lastId > prev);
        noticed_ = noticed_ || cutShort;
        Close(counter && lastId >= prev, counter ? lastId + 1 : 0, cutShort);
    }
    // Works out the count once the list keeps the records in `keptIds`
    // (ascending picture ids).
    void Count(const std::vector<int32_t>& keptIds)
    {
        lost_ = 0;
        unsure_ = false;
        std::unordered_set<int32_t> counted;  // lost ids counted, each once
        auto kept = [&](int32_t id) { return std::binary_search(keptIds.begin(), keptIds.end(), id); };
        for (const Stretch& s : stretches_) {
            std::vector<int32_t> ids(ids_.begin() + static_cast<std::ptrdiff_t>(s.idsBegin),
                                     ids_.begin() + static_cast<std::ptrdiff_t>(s.idsEnd));
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            // Pieces whose record shows its id are that record: lost only
            // when no record of that id was kept.
            const int64_t unnamed = std::max<int64_t>(s.pieces - static_cast<int64_t>(ids.size()), 0);
            int64_t named = 0;
            int64_t namedBetween = 0;
            for (int32_t id : ids) {
                if (kept(id) || !counted.insert(id).second)
                    continue;
                ++named;
                namedBetween += id > s.prev && id < s.next ? 1 : 0;
            }
            lost_ += named;
            if (!s.haveNext) {
                lost_ += unnamed;
                unsure_ = unsure_ || s.doubtful || s.cut;
            } else if (s.next > s.prev) {
                const int64_t free = int64_t(s.next) - s.prev - 1 - namedBetween;
                lost_ += std::min(unnamed, std::max<int64_t>(free, 0));
                unsure_ = unsure_ || ((s.doubtful || s.cut) && unnamed < free);
            } else {
                unsure_ = unsure_ || s.doubtful || unnamed > 0;
            }
        }
    }
    bool Noticed() const { return noticed_ || lost_ > 0 || unsure_; }
    int64_t Lost() const { return lost_; }
    bool Unsure() const { return unsure_; }

private:
    struct Stretch {
        int32_t prev = 0;      // the id of the record read before it (0: none)
        int32_t next = 0;      // the id of the one after it, when haveNext
        bool haveNext = false;
        bool cut = false;      // the file was cut short behind it
        int64_t pieces = 0;    // records seen in pieces in it
        bool doubtful = false; // it holds junk, or lines that start over inside a piece
        size_t idsBegin = 0;   // the ids its pieces show, in ids_
        size_t idsEnd = 0;
    };
    void Close(bool haveNext, int32_t next, bool cut)
    {
        runLast_ = -1;
        if (open_.pieces > 0 || cut) {
            open_.prev = havePrev_ ? prevId_ : 0;
            open_.next = next;
            open_.haveNext = haveNext;
            open_.cut = cut;
            open_.idsEnd = ids_.size();
            stretches_.push_back(open_);
        } else {
            ids_.resize(open_.idsBegin);
        }
        open_ = Stretch();
        open_.idsBegin = ids_.size();
    }

    int32_t prevId_ = 0;
    bool havePrev_ = false;
    Stretch open_;                   // the stretch since the last record read
    std::vector<Stretch> stretches_; // the stretches that lost records or may have
    std::vector<int32_t> ids_;       // the ids the pieces show, stretch by stretch
    std::vector<int32_t> recordIds_; // the ids read in the record being read
    int runLast_ = -1;               // the element of the last line of a run without a start; -1 no run
    bool noticed_ = false;
    int64_t lost_ = 0;
    bool unsure_ = false;
};

// The junk on a record's first line, before its "<r>", outside a record:
// a record's first line among it is all that is left of that record.
void JunkBeforeRecord(std::string_view junk, DamageTally& tally, std::vector<uint8_t>& touched)
{
    if (StartsWith(junk, "<r>")) {
        tally.BeginRecord();
        tally.Piece(1, true);
    } else {
        tally.Junk();
    }
    if (!touched.empty())
        touched.back() = 1;
}

// The picture id of an element line outside any record, when it is an "e"
// line as the writer makes it; -1 otherwise.
int32_t OrphanPictureId(int index, std::string_view line)
{
    int32_t id = -1;
    if (index == kPictureIdElement && kv::IsWellFormedElement(index, line))
        kv::ReadNumber(kv::ElementText(line), id);
    return id;
}

std::vector<int32_t> SortedIds(const std::vector<PictureRecord>& records)
{
    std::vector<int32_t> ids;
    ids.reserve(records.size());
    for (const PictureRecord& r : records)
        ids.push_back(r.pictureId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// How good a copy of a record each record read is, should its id be read
// twice: 0 best. Worst is one with damage beside it (`touched`); then one
// that does not stand in ascending order between the nearest records of
// other ids either side; then one that holds the unique string or the
// thumbnail of such a neighbour. A piece of the file written twice can join
// the head of one record to the tail of another into a whole record, which
// stands out of its place, or beside the record whose tail it took.
std::vector<uint8_t> CopyRanks(const std::vector<PictureRecord>& records, const std::vector<uint8_t>& touched)
{
    const size_t n = records.size();
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> before(n, kNone), after(n, kNone);  // nearest record of another id
    for (size_t i = 1; i < n; ++i)
        before[i] = records[i - 1].pictureId == records[i].pictureId ? before[i - 1] : i - 1;
    for (size_t i = n - 1; i-- > 0;)
        after[i] = records[i + 1].pictureId == records[i].pictureId ? after[i + 1] : i + 1;
    auto echoes = [&](size_t i, size_t j) {
        const PictureRecord& a = records[i];
        const PictureRecord& b = records[j];
        return (!a.UniqueString().empty() && a.UniqueString() == b.UniqueString()) ||
               (a.thumbOffset > PictureRecord::kNoOffset && a.thumbOffset == b.thumbOffset);
    };
    std::vector<uint8_t> ranks(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int32_t id = records[i].pictureId;
        const bool outOfPlace = (before[i] != kNone && records[before[i]].pictureId > id) ||
                                (after[i] != kNone && records[after[i]].pictureId < id);
        const bool echo = (before[i] != kNone && echoes(i, before[i])) || (after[i] != kNone && echoes(i, after[i]));
        ranks[i] = uint8_t((i < touched.size() && touched[i] != 0 ? 4 : 0) + (outOfPlace ? 2 : 0) + (echo ? 1 : 0));
    }
    return ranks;
}

// Drops every record whose task and picture id another one has, and lowers
// `count` (the records not deleted) to match; the number dropped. Of the
// records of one id the one kept is the best copy (CopyRanks), the first of
// those equally good.
size_t DropCopies(std::vector<PictureRecord>& records, const std::vector<uint8_t>& touched, int32_t& count)
{
    // The list is written in ascending picture ids: a list read as it was
    // written repeats no record, and needs no sort to show it.
    bool ascending = true;
    for (size_t i = 1; i < records.size() && ascending; ++i)
        ascending = records[i - 1].pictureId < records[i].pictureId;
    if (ascending)
        return 0;
    const std::vector<uint8_t> ranks = CopyRanks(records, touched);
    struct Key {
        uint64_t id;
        uint8_t rank;
        uint32_t index;
        bool operator<(const Key& o) const
        {
            return id != o.id ? id < o.id : rank != o.rank ? rank < o.rank : index < o.index;
        }
    };
    std::vector<Key> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        keys.push_back({(uint64_t(uint32_t(records[i].taskId)) << 32) | uint32_t(records[i].pictureId), ranks[i],
                        static_cast<uint32_t>(i)});
    std::sort(keys.begin(), keys.end());
    std::vector<uint8_t> drop;
    for (size_t j = 1; j < keys.size(); ++j) {
        if (keys[j].id != keys[j - 1].id)
            continue;
        if (drop.empty())
            drop.assign(records.size(), 0);
        drop[keys[j].index] = 1;
    }
    if (drop.empty())
        return 0;
    size_t kept = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (drop[i] != 0) {
            count -= records[i].IsDeleted() ? 0 : 1;
            continue;
        }
        if (kept != i)
            records[kept] = std::move(records[i]);
        ++kept;
    }
    const size_t copies = records.size() - kept;
    records.resize(kept);
    return copies;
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
    return OpenLocked(path);
}

int CPictureDatabase::OpenOrCreate(const std::string& path)
{
    std::lock_guard lock(m_lock);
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
    const std::string defaultFolder = kv::FolderOf(m_strPath);

    char head[kv::kHeadLinesSize];
    m_bHeadOk = m_listFile.ReadExactAt(head, sizeof head, 0) && IsHeadLines(std::string_view(head, sizeof head));

    std::vector<PictureRecord> records;
    // A record takes some 300 bytes of the file: room for all at once.
    records.reserve(static_cast<size_t>(std::max<int64_t>(m_listFile.Size(), 0) / 256));
    // Per record read: damage stands beside it (see DropCopies).
    std::vector<uint8_t> touched;
    int32_t lastId = -1;
    int32_t highestId = 0;
    int32_t count = 0;
    DamageTally tally;
    bool whole = false;         // the last line read that is not blank is the closing line
    bool closed = false;        // the closing line was read, and no record after it
    int64_t closingOffset = 0;  // where that line begins
    // New records go behind the last complete one, or behind the head lines.
    int64_t endOffset = m_bHeadOk ? static_cast<int64_t>(kv::kHeadLinesSize) : 0;

    kv::KestInfoLineReader reader(m_listFile, 0);
    std::string_view line;
    int64_t lineOffset = 0;
    bool complete = false;
    bool first = true;
    try {
        // A record is the lines from one "<r>" to the next "</r>"; its
        // elements are known by their tags. A record is kept only when every
        // line of it is as the writer makes it and every element is there
        // once: a junk line may have run the start of one record into the
        // end of another, and such a record must not pass for either. The
        // next "<r>" always begins a new record, so a damaged one never takes
        // its neighbours along; a record that lacks only its "</r>" is kept.
        PictureRecord r;
        bool inRecord = false;
        bool damaged = false;
        bool junkIn = false;     // a line of it is none of ours
        int32_t inRecords = 1;   // records whose lines it holds: its lines start over for each further one
        int lastIndex = -1;      // the element of its last element line
        uint32_t seen = 0;
        // Marks the last record read: damage follows it.
        auto touchLast = [&] {
            if (!touched.empty())
                touched.back() = 1;
        };
        auto closeRecord = [&](bool hasEnd) {
            inRecord = false;
            // An id the counter line cannot hold is damage too: written
            // back, it would spoil the head lines at every open.
            if (damaged || (seen | kOptionalElements) != kAllElements || r.pictureId > kv::kMaxHeadPictureId) {
                tally.Piece(inRecords, junkIn);
                touchLast();
                return;
            }
            if (!hasEnd)
                tally.Notice();
            const bool beside = tally.StretchDamaged() || !hasEnd;
            tally.Good(r.pictureId);
            if (!r.IsDeleted())
                ++count;
            records.push_back(std::move(r));
            touched.push_back(beside ? 1 : 0);
        };
        while (reader.Next(line, lineOffset, complete)) {
            if (!complete)
                line = kv::KestInfoLineReader::WithoutCrs(line);  // the file ends between CR and LF
            if (!complete && inRecord && std::string_view("</r>").substr(0, line.size()) == line) {
                closeRecord(false);  // the file ends in the record's last line
                break;
            }
            if (first) {
                first = false;
                if (StartsWith(line, "<?xml"))
                    continue;  // the XML declaration
            }
            if (closed && IsBlank(line))
                continue;  // a line end or spaces behind the closing line
            if (whole) {
                // Something follows the closing line: damage, though the file
                // was not cut. The list is written anew without it.
                whole = false;
                tally.Junk();
                touchLast();
            }
            if (line.size() > 3 && line.substr(line.size() - 3) == "<r>") {
                // Junk run into a record's first line: the junk is damage,
                // the record that begins behind it is not.
                if (inRecord)
                    damaged = junkIn = true;  // the record it ends is not kept
                else
                    JunkBeforeRecord(line.substr(0, line.size() - 3), tally, touched);
                lineOffset += static_cast<int64_t>(line.size() - 3);
                line = line.substr(line.size() - 3);
            }
            if (line == "</root>") {
                if (inRecord)
                    closeRecord(false);
                whole = closed = true;
                closingOffset = lineOffset;
                continue;
            }
            if (StartsWith(line, "<r>")) {
                if (inRecord)
                    closeRecord(false);
                closed = false;  // records go on: an earlier closing line was not the end
                if (lineOffset > INT32_MAX) {
                    // A record offset must fit its 32-bit field. The records
                    // from here on are not listed, and no new one may be
                    // written over them.
                    whole = closed = true;
                    closingOffset = lineOffset;
                    break;
                }
                tally.BeginRecord();
                r = PictureRecord();
                r.recordOffset = static_cast<int32_t>(lineOffset);
                inRecord = true;
                damaged = junkIn = line.size() != 3;
                inRecords = 1;
                lastIndex = -1;
                seen = 0;
                continue;
            }
            if (StartsWith(line, "</r>")) {
                if (!inRecord) {
                    tally.OrphanEnd();  // the end of a record whose start was lost
                    touchLast();
                    continue;
                }
                // A "</r>" the file ends in has no line end for the next
                // record to follow: the list is written anew.
                if (line.size() != 4)
                    damaged = junkIn = true;
                else if (!complete)
                    tally.Notice();
                closeRecord(true);
                endOffset = reader.Position();
                continue;
            }
            const int index = kv::RecordElementIndex(line);
            if (inRecord) {
                if (index < 0 && IsForeignElement(line))
                    continue;  // an element this version does not know
                if (index < 0 ||
                    !kv::IsWellFormedElement(index, line, line.size() >= kv::KestInfoLineReader::kMaxLine)) {
                    damaged = junkIn = true;
                    continue;
                }
                if (index <= lastIndex)
                    ++inRecords;  // the lines start over: in a damaged record, another record's
                lastIndex = index;
                const uint32_t bit = uint32_t(1) << index;
                if ((seen & bit) != 0) {
                    damaged = true;
                    continue;
                }
                seen |= bit;
                kv::ParseRecordElement(index, line, defaultFolder, r);
                // No new picture may take a stored id, not even a damaged
                // record's, as far as the counter line can hold it.
                if (IsIdElement(index) && r.pictureId <= kv::kMaxHeadPictureId)
                    highestId = std::max(highestId, r.pictureId);
                if (index == kPictureIdElement)
                    tally.RecordId(r.pictureId);
                continue;
            }
            if (index >= 0) {
                tally.OrphanElement(index, OrphanPictureId(index, line));  // the rest of a record whose start was lost
                touchLast();
                continue;
            }
            if (StartsWith(line, "<pictures>")) {
                kv::ReadNumber(line.substr(10), lastId);
                continue;
            }
            if (line.empty() || line == "<root>" || StartsWith(line, "<version>"))
                continue;
            if (IsForeignElement(line))
                continue;  // an element this version does not know
            tally.Junk();
            touchLast();
        }
        if (inRecord)
            closeRecord(false);  // the file ends inside it
    } catch (const std::exception&) {
        return FailOpen(PRJERR_LIST);
    }
    if (reader.Failed()) {
        m_listFile.Close();
        return Fail(PRJERR_OPEN);
    }
    if (salvage && records.empty()) {
        // Not a picture list at all.
        m_listFile.Close();
        return Fail(PRJERR_MAGIC);
    }
    if (whole)
        endOffset = closingOffset;
    // A counter the head line cannot hold is damage; the stored ids give
    // the next one instead.
    if (lastId > kv::kMaxHeadPictureId)
        lastId = -1;
    tally.End(lastId, closed);
    // A second copy of a record (the same task and picture id) is dropped.
    if (const size_t copies = DropCopies(records, touched, count); copies > 0)
        tally.Notice();
    tally.Count(SortedIds(records));
    // Head lines that cannot be rewritten in place, or a counter below the
    // stored ids, are damage too: the list is written anew with them right.
    const bool headDamaged = !m_bHeadOk || lastId < highestId;
    OpenDamage damage;
    if (tally.Noticed() || headDamaged) {
        damage.kind = closed ? DAMAGE_RECORDS : DAMAGE_CUT;
        damage.dropped = static_cast<int32_t>(std::min<int64_t>(tally.Lost(), INT32_MAX));
        damage.atLeast = tally.Unsure();
        // The damaged bytes are kept before anything writes over them.
        if (!theProjectReadOnly) {
            damage.keptAs = kv::KeepDamagedFile(m_strPath, true);
            if (damage.keptAs.empty()) {
                m_listFile.Close();
                return Fail(PRJERR_WRITE);
            }
        }
    }

    // A damaged counter line must not make new pictures repeat stored ids.
    m_nLastId = std::max({lastId, highestId, 0});
    m_nEndOffset = endOffset;
    m_nCount = count;
    try {
        m_list.Assign(std::move(records));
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
