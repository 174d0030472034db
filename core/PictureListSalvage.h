#pragma once
// The reader of the picture list's XML form (KestInfo.dat, see
// KestInfoFormat.h), which keeps what a damaged list still holds and tells
// what the damage lost. A record is the lines from one "<r>" to the next
// "</r>"; it is kept only when every line of it is as the writer makes it and
// every element is there once, so that junk never runs two records into one.
// A list read as it was written reads the same, with nothing to tell.
//
// It owns the records read until the database takes them, the counter line's
// id, where new records go, and the damage tally (DamageTally below); a
// second copy of a record is dropped when the read is finished. It reads the
// list file through positioned reads and never writes it: keeping the damaged
// bytes and writing the list anew are the database's (PictureDatabase.h).
//
// Threads: made, read and dropped within one open of the database, on the
// thread that opens it, while the database lock is held.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/KestInfoFormat.h"
#include "core/KestInfoLineReader.h"
#include "core/PictureRecord.h"

namespace kv {

class CoreFile;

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
    void BeginRecord();
    // The id read in the record being read.
    void RecordId(int32_t id) { recordIds_.push_back(id); }
    // A line that is none of ours.
    void Junk();
    // An element line outside any record: the rest of one whose start was
    // lost; `id` is the picture id it holds (an "e" line), else -1.
    void OrphanElement(int index, int32_t id);
    // A "</r>" outside any record: the end of the run, or all that is left of one.
    void OrphanEnd();
    // The record begun is not kept: the pieces of `records` records (more
    // than one where its lines start over), `junk` when a line in it is none
    // of ours.
    void Piece(int32_t records, bool junk);
    // Damage that lost no record (a missing end line, a repeated record).
    void Notice() { noticed_ = true; }
    // Anything damaged since the last record read.
    bool StretchDamaged() const { return open_.pieces > 0 || open_.doubtful || runLast_ >= 0; }
    // A record read: the stretch before it ends.
    void Good(int32_t id);
    // The end of the file. `lastId` is the counter line's id (-1 none).
    // A file that lacks only its closing line lost nothing; one cut where
    // the counter gave out ids after the last record read, or whose counter
    // cannot tell, may have lost records with the cut.
    void End(int32_t lastId, bool closed);
    // Works out the count once the list keeps the records in `keptIds`
    // (ascending picture ids).
    void Count(const std::vector<int32_t>& keptIds);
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
    void Close(bool haveNext, int32_t next, bool cut);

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

class PictureListSalvage {
public:
    // Reads `file` from its first byte; `defaultFolder` is a record's folder
    // where it names none. With `headOk` (the file begins with head lines
    // that can be rewritten in place) new records go behind the head lines
    // until a complete record is read, else at the start.
    PictureListSalvage(CoreFile& file, std::string defaultFolder, bool headOk);

    // Reads every line of the list. Throws what storing the records throws.
    void ReadLines();
    // The list file could not be read to its end: nothing read counts.
    bool ReadFailed() const { return reader_.Failed(); }
    // After ReadLines: the damage at the end of the file counted, the second
    // copies of records dropped and the records lost worked out.
    void Finish();

    // The records kept, in the file's order.
    std::vector<PictureRecord>& Records() { return records_; }
    // Of them, those not marked deleted.
    int32_t Count() const { return count_; }
    // The counter line's id; -1 when there is none or the head line cannot
    // hold it (after Finish).
    int32_t LastId() const { return lastId_; }
    // The highest id any record holds, damaged ones' too, that the counter
    // line can hold: no new picture may take it.
    int32_t HighestId() const { return highestId_; }
    // The closing line was read, and no record after it.
    bool Closed() const { return closed_; }
    // Where new records go: behind the last complete record, or the closing
    // line when it ends the list (after Finish).
    int64_t EndOffset() const { return endOffset_; }
    // The damage found, and the records it lost (after Finish).
    const DamageTally& Tally() const { return tally_; }

private:
    // The record being read.
    struct OpenRecord {
        PictureRecord r;
        bool damaged = false;
        bool junkIn = false;    // a line of it is none of ours
        int32_t records = 1;    // records whose lines it holds: its lines start over for each further one
        int lastIndex = -1;     // the element of its last element line
        uint32_t seen = 0;      // the elements read, a bit each
        // What its unique string's line holds past the 20 characters, judged
        // against the whole record when it ends.
        std::array<char, kUniqueRunBytes> run{};
        uint8_t runSize = 0;
    };

    // The next line as the reader hands it out, but for a unique string's
    // line broken by a LF among the bytes its field runs on into: its pieces
    // are handed out as one line when together they make one a writer can
    // have made of the record being read, else one by one as they were read.
    bool NextLine(std::string_view& line, int64_t& lineOffset, bool& complete);
    void JoinUniqueLine(std::string_view& line, int64_t lineOffset);
    // One line, with junk run into a record's first line taken off it; false
    // when the records end here.
    bool ReadLine(std::string_view line, int64_t lineOffset, bool complete);
    // Junk run into a record's first line, before its "<r>".
    void JunkBeforeRecord(std::string_view junk);
    bool BeginRecord(std::string_view line, int64_t lineOffset);
    void EndLine(std::string_view line, bool complete);
    void ElementLine(int index, std::string_view line);
    // Keeps what the record's unique string's line holds past its 20
    // characters, to judge once the record is read.
    void KeepUniqueRun(std::string_view run);
    // A line outside any record that is not one of a record's bounds.
    void LineOutside(int index, std::string_view line);
    // The record being read ends: kept, or counted as pieces.
    void CloseRecord(bool hasEnd);
    // Damage follows the last record read.
    void TouchLast()
    {
        if (!touched_.empty())
            touched_.back() = 1;
    }

    // A line read ahead of the one handed out.
    struct HeldLine {
        std::string bytes;
        int64_t offset = 0;
        int64_t end = 0;  // behind its line end
        bool complete = true;
    };

    KestInfoLineReader reader_;
    std::vector<HeldLine> held_;  // the pieces of a broken line that were not one, to hand out
    size_t heldNext_ = 0;         // held_ is handed out up to here (0: none held)
    std::string joined_;          // a broken line's pieces joined
    std::string defaultFolder_;
    std::vector<PictureRecord> records_;
    std::vector<uint8_t> touched_;  // per record read: damage stands beside it (the worse copy of an id read twice)
    DamageTally tally_;
    OpenRecord open_;
    bool inRecord_ = false;
    int32_t lastId_ = -1;
    int32_t highestId_ = 0;
    int32_t count_ = 0;
    bool whole_ = false;         // the last line read that is not blank is the closing line
    bool closed_ = false;        // the closing line was read, and no record after it
    int64_t closingOffset_ = 0;  // where that line begins
    int64_t endOffset_ = 0;
};

} // namespace kv
