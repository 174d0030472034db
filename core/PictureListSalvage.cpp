#include "core/PictureListSalvage.h"

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <utility>

#include "core/KestInfoFormat.h"
#include "platform/file/CoreFile.h"

namespace kv {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The widest unique string's line a writer makes: its tags, 20 characters
// and the bytes its field runs on into.
constexpr size_t kMostUniqueLine = 3 + PictureRecord::kUniqueLength + kUniqueRunBytes + 4;

// The elements a record must hold: all 17 but "p", which is always empty.
constexpr uint32_t kAllElements = (uint32_t(1) << kRecordElements) - 1;
constexpr uint32_t kOptionalElements = uint32_t(1) << ('p' - 'a');

// A line of nothing but spaces, tabs and carriage returns, or none at all.
bool IsBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The picture and task ids ("e" and "f") identify a record: without them it
// is damaged.
constexpr int kPictureIdElement = 'e' - 'a';
constexpr int kUniqueElement = 'n' - 'a';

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
        if (tag == 'r' || (tag >= 'a' && tag < 'a' + kRecordElements))
            return false;
    }
    return RecordElementIndex(line) < 0 && line != "<r>";
}

// The picture id of an element line outside any record, when it is an "e"
// line as the writer makes it; -1 otherwise.
int32_t OrphanPictureId(int index, std::string_view line)
{
    int32_t id = -1;
    if (index == kPictureIdElement && IsWellFormedElement(index, line))
        ReadNumber(ElementText(line), id);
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

} // namespace

// --- the damage tally ---------------------------------------------------------

void DamageTally::BeginRecord()
{
    runLast_ = -1;
    recordIds_.clear();
}

void DamageTally::Junk()
{
    noticed_ = true;
    open_.doubtful = true;
}

void DamageTally::OrphanElement(int index, int32_t id)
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

void DamageTally::OrphanEnd()
{
    noticed_ = true;
    if (runLast_ < 0)
        ++open_.pieces;
    runLast_ = -1;
}

void DamageTally::Piece(int32_t records, bool junk)
{
    noticed_ = true;
    open_.pieces += records;
    open_.doubtful = open_.doubtful || junk || records > 1;
    ids_.insert(ids_.end(), recordIds_.begin(), recordIds_.end());
    recordIds_.clear();
}

void DamageTally::Good(int32_t id)
{
    recordIds_.clear();
    Close(true, id, false);
    havePrev_ = true;
    prevId_ = id;
}

void DamageTally::End(int32_t lastId, bool closed)
{
    const bool counter = lastId >= 0 && lastId < INT32_MAX;
    const int32_t prev = havePrev_ ? prevId_ : 0;
    const bool cutShort = !closed && (!counter || lastId > prev);
    noticed_ = noticed_ || cutShort;
    Close(counter && lastId >= prev, counter ? lastId + 1 : 0, cutShort);
}

void DamageTally::Count(const std::vector<int32_t>& keptIds)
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

void DamageTally::Close(bool haveNext, int32_t next, bool cut)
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

// --- reading the list's lines ---------------------------------------------------

PictureListSalvage::PictureListSalvage(CoreFile& file, std::string defaultFolder, bool headOk)
    : reader_(file, 0),
      defaultFolder_(std::move(defaultFolder)),
      endOffset_(headOk ? static_cast<int64_t>(kHeadLinesSize) : 0)
{
    // A record takes some 300 bytes of the file: room for all at once.
    records_.reserve(static_cast<size_t>(std::max<int64_t>(file.Size(), 0) / 256));
}

void PictureListSalvage::ReadLines()
{
    std::string_view line;
    int64_t lineOffset = 0;
    bool complete = false;
    bool first = true;
    while (NextLine(line, lineOffset, complete)) {
        if (!complete)
            line = KestInfoLineReader::WithoutCrs(line);  // the file ends between CR and LF
        if (!complete && inRecord_ && std::string_view("</r>").substr(0, line.size()) == line) {
            CloseRecord(false);  // the file ends in the record's last line
            break;
        }
        if (first) {
            first = false;
            if (StartsWith(line, "<?xml"))
                continue;  // the XML declaration
        }
        if (closed_ && IsBlank(line))
            continue;  // a line end or spaces behind the closing line
        if (whole_) {
            // Something follows the closing line: damage, though the file
            // was not cut. The list is written anew without it.
            whole_ = false;
            tally_.Junk();
            TouchLast();
        }
        if (line.size() > 3 && line.substr(line.size() - 3) == "<r>") {
            // Junk run into a record's first line: the junk is damage, the
            // record that begins behind it is not.
            JunkBeforeRecord(line.substr(0, line.size() - 3));
            lineOffset += static_cast<int64_t>(line.size() - 3);
            line = line.substr(line.size() - 3);
        }
        if (!ReadLine(line, lineOffset, complete))
            break;
    }
    if (inRecord_)
        CloseRecord(false);  // the file ends inside it
}

// NextLine, ReadLine and ElementLine are inline: every line of the list
// passes through them, and the open of a large list keeps its speed.
inline bool PictureListSalvage::NextLine(std::string_view& line, int64_t& lineOffset, bool& complete)
{
    if (heldNext_ > 0) {
        if (heldNext_ < held_.size()) {
            const HeldLine& h = held_[heldNext_++];
            line = h.bytes;
            lineOffset = h.offset;
            complete = h.complete;
            return true;
        }
        held_.clear();
        heldNext_ = 0;
    }
    if (!reader_.Next(line, lineOffset, complete))
        return false;
    // A unique string's line that stops behind its 20 characters, short of
    // its end tag.
    if (complete && line.size() >= 3 + PictureRecord::kUniqueLength && line.size() < kMostUniqueLine &&
        line[1] == 'n' && line[0] == '<' && line[2] == '>' && line.substr(line.size() - 4) != "</n>")
        JoinUniqueLine(line, lineOffset);
    return true;
}

inline bool PictureListSalvage::ReadLine(std::string_view line, int64_t lineOffset, bool complete)
{
    if (line == "</root>") {
        if (inRecord_)
            CloseRecord(false);
        whole_ = closed_ = true;
        closingOffset_ = lineOffset;
        return true;
    }
    if (StartsWith(line, "<r>"))
        return BeginRecord(line, lineOffset);
    if (StartsWith(line, "</r>")) {
        EndLine(line, complete);
        return true;
    }
    const int index = RecordElementIndex(line);
    if (inRecord_)
        ElementLine(index, line);
    else
        LineOutside(index, line);
    return true;
}

// The bytes a unique string's field runs on into may hold a LF (a padding
// or pointer byte, a byte of an offset, a time or a size), which breaks its
// line in the file. The lines behind a line that stops short of its end tag
// are joined to it, with the line ends the reader took off them, as long as
// the whole can still be the start of a unique string's line a writer made:
// no longer than the widest, no zero byte and no end tag but the last. At
// most kUniqueRunBytes lines are read ahead so. They make one line only when
// it is whole and, inside a record, its run is one the record's writer can
// have printed (IsUniqueRunOf, with the elements read so far: a writer puts
// all it needs before the unique string). A copy that made every line end
// CR LF (and so CR CR LF) put a CR before each LF of the run too: the run
// is also judged with one CR fewer before each LF. Otherwise the pieces are
// handed out one by one as read, and judged as any other line.
void PictureListSalvage::JoinUniqueLine(std::string_view& line, int64_t lineOffset)
{
    joined_.clear();
    size_t breaks = 0;  // the line ends joined_ holds
    std::string fewer;  // joined_ with one CR fewer before each LF
    auto oneCrFewer = [&] {
        fewer.clear();
        for (size_t i = 0; i < joined_.size(); ++i)
            if (!(joined_[i] == '\r' && i + 1 < joined_.size() && joined_[i + 1] == '\n'))
                fewer += joined_[i];  // of the CRs before a LF, the last goes
        return std::string_view(fewer);
    };
    auto isWriters = [&](std::string_view whole) {
        return IsWellFormedElement(kUniqueElement, whole) &&
               (!inRecord_ || IsUniqueRunOf(ElementText(whole).substr(PictureRecord::kUniqueLength), open_.r));
    };
    std::string_view piece = line;
    int64_t offset = lineOffset;
    bool complete = true;
    for (;;) {
        const int64_t end = reader_.Position();
        held_.push_back({std::string(piece), offset, end, complete});
        if (!complete || joined_.size() + piece.size() > kMostUniqueLine + breaks)
            break;
        joined_ += piece;
        if (held_.size() > 1 && piece.size() >= 4 && piece.substr(piece.size() - 4) == "</n>") {
            const bool asRead = isWriters(joined_);
            if (asRead || isWriters(oneCrFewer())) {
                if (!asRead)
                    joined_.swap(fewer);
                line = joined_;  // at the first piece's offset
                held_.clear();
                return;
            }
        }
        // The CRs and the LF the reader took off the piece.
        joined_.append(static_cast<size_t>(end - offset) - piece.size() - 1, '\r');
        joined_ += '\n';
        ++breaks;
        if (!(IsWellFormedElement(kUniqueElement, joined_, true) ||
              IsWellFormedElement(kUniqueElement, oneCrFewer(), true)) ||
            !reader_.Next(piece, offset, complete))
            break;
    }
    // Not one line: the pieces as read, the first of them now.
    line = held_[heldNext_++].bytes;
}

void PictureListSalvage::JunkBeforeRecord(std::string_view junk)
{
    if (inRecord_) {
        open_.damaged = open_.junkIn = true;  // the record it ends is not kept
        return;
    }
    // Outside a record, a record's first line among the junk is all that
    // is left of that record.
    if (StartsWith(junk, "<r>")) {
        tally_.BeginRecord();
        tally_.Piece(1, true);
    } else {
        tally_.Junk();
    }
    TouchLast();
}

bool PictureListSalvage::BeginRecord(std::string_view line, int64_t lineOffset)
{
    if (inRecord_)
        CloseRecord(false);
    closed_ = false;  // records go on: an earlier closing line was not the end
    if (lineOffset > INT32_MAX) {
        // A record offset must fit its 32-bit field. The records from here
        // on are not listed, and no new one may be written over them.
        whole_ = closed_ = true;
        closingOffset_ = lineOffset;
        return false;
    }
    tally_.BeginRecord();
    open_ = OpenRecord();
    open_.r.recordOffset = static_cast<int32_t>(lineOffset);
    open_.damaged = open_.junkIn = line.size() != 3;
    inRecord_ = true;
    return true;
}

void PictureListSalvage::EndLine(std::string_view line, bool complete)
{
    if (!inRecord_) {
        tally_.OrphanEnd();  // the end of a record whose start was lost
        TouchLast();
        return;
    }
    // A "</r>" the file ends in has no line end for the next record to
    // follow: the list is written anew.
    if (line.size() != 4)
        open_.damaged = open_.junkIn = true;
    else if (!complete)
        tally_.Notice();
    CloseRecord(true);
    endOffset_ = heldNext_ > 0 ? held_[heldNext_ - 1].end : reader_.Position();
}

inline void PictureListSalvage::ElementLine(int index, std::string_view line)
{
    if (index < 0 && IsForeignElement(line))
        return;  // an element this version does not know
    if (index < 0 || !IsWellFormedElement(index, line, line.size() >= KestInfoLineReader::kMaxLine)) {
        open_.damaged = open_.junkIn = true;
        return;
    }
    if (index <= open_.lastIndex)
        ++open_.records;  // the lines start over: in a damaged record, another record's
    open_.lastIndex = index;
    const uint32_t bit = uint32_t(1) << index;
    if ((open_.seen & bit) != 0) {
        open_.damaged = true;
        return;
    }
    open_.seen |= bit;
    PictureRecord& r = open_.r;
    ParseRecordElement(index, line, defaultFolder_, r);
    if (index == kUniqueElement && line.size() > 7 + PictureRecord::kUniqueLength)
        KeepUniqueRun(ElementText(line).substr(PictureRecord::kUniqueLength));
    // No new picture may take a stored id, not even a damaged record's, as
    // far as the counter line can hold it.
    if (IsIdElement(index) && r.pictureId <= kMaxHeadPictureId)
        highestId_ = std::max(highestId_, r.pictureId);
    if (index == kPictureIdElement)
        tally_.RecordId(r.pictureId);
}

void PictureListSalvage::KeepUniqueRun(std::string_view run)
{
    open_.runSize = static_cast<uint8_t>(std::min(run.size(), open_.run.size()));
    std::copy_n(run.begin(), open_.runSize, open_.run.begin());
}

void PictureListSalvage::LineOutside(int index, std::string_view line)
{
    if (index >= 0) {
        tally_.OrphanElement(index, OrphanPictureId(index, line));  // the rest of a record whose start was lost
        TouchLast();
        return;
    }
    if (StartsWith(line, "<pictures>")) {
        ReadNumber(line.substr(10), lastId_);
        return;
    }
    if (line.empty() || line == "<root>" || StartsWith(line, "<version>"))
        return;
    if (IsForeignElement(line))
        return;  // an element this version does not know
    tally_.Junk();
    TouchLast();
}

void PictureListSalvage::CloseRecord(bool hasEnd)
{
    inRecord_ = false;
    PictureRecord& r = open_.r;
    // A unique string that runs on into bytes that are not its record's own
    // is two lines run together: the record holds another's lines.
    if (open_.runSize > 0 && !IsUniqueRunOf(std::string_view(open_.run.data(), open_.runSize), r))
        open_.damaged = open_.junkIn = true;
    // An id the counter line cannot hold is damage too: written back, it
    // would spoil the head lines at every open.
    if (open_.damaged || (open_.seen | kOptionalElements) != kAllElements || r.pictureId > kMaxHeadPictureId) {
        tally_.Piece(open_.records, open_.junkIn);
        TouchLast();
        return;
    }
    if (!hasEnd)
        tally_.Notice();
    const bool beside = tally_.StretchDamaged() || !hasEnd;
    tally_.Good(r.pictureId);
    if (!r.IsDeleted())
        ++count_;
    records_.push_back(std::move(r));
    touched_.push_back(beside ? 1 : 0);
}

void PictureListSalvage::Finish()
{
    if (whole_)
        endOffset_ = closingOffset_;
    // A counter the head line cannot hold is damage; the stored ids give the
    // next one instead.
    if (lastId_ > kMaxHeadPictureId)
        lastId_ = -1;
    tally_.End(lastId_, closed_);
    // A second copy of a record (the same task and picture id) is dropped.
    if (const size_t copies = DropCopies(records_, touched_, count_); copies > 0)
        tally_.Notice();
    tally_.Count(SortedIds(records_));
}

} // namespace kv
