#pragma once
// The picture search: its criteria (kept in settings section SEARCH), the
// text patterns, the rating test and the pass over the project's pictures
// that fills theSearchPictureList. No user interface here: the criteria
// dialog and the progress dialog sit on top (browser/qt).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PictureRecord.h"
#include "core/ProfileRecord.h"
#include "platform/regex/Regex.h"

class CPictureList;
class PictureFilter;

namespace kv {

class SettingsStore;

// What the user asked for. The dates are seconds since 1970 UTC of local
// midnight at the start of the chosen day; a date counts only with its flag.
struct SearchCriteria {
    static constexpr const char* kSection = "SEARCH";
    static constexpr size_t kMaxText = 256;  // characters of each text

    std::string name;       // the picture's source file name
    std::string localName;  // the name it was saved under
    std::string url;        // the referrer
    std::string note;
    int profileIndex = 0;   // the selection of the profile box
    int32_t profileId = -1; // the chosen profile's id, -1 for none (not stored)
    int ratingMethod = 0;   // 0 none, 1..7 (RatingPasses)
    int startRating = 0;    // 0..5
    int endRating = 0;
    bool createAfterOn = false, createBeforeOn = false;
    bool downAfterOn = false, downBeforeOn = false;
    int64_t createAfter = 0, createBefore = 0, downAfter = 0, downBefore = 0;
    bool onlyChecked = false;

    // Reads section SEARCH; a stored date above 0 sets its flag.
    void Load(SettingsStore& store);
    // Writes section SEARCH; a date whose flag is clear is written as 0.
    void Save(SettingsStore& store) const;
    // True when nothing was entered that the dialog counts as a criterion:
    // no text, no date flag, the first profile offered or none (an empty
    // profile box) and only-checked clear. The rating method does not count.
    bool NothingEntered() const;
};

// Seconds since 1970 UTC of local midnight at the start of the day (month
// 1..12), whatever daylight saving time does that day.
int64_t LocalMidnight(int year, int month, int day);

// One text criterion: the text split at ";" into at most 100 pieces, each a
// caseless Perl-syntax regular expression searched anywhere in a record text.
class SearchPattern {
public:
    static constexpr size_t kMaxPieces = 100;

    // Splits and compiles `text`. After the 99th piece the rest of the text,
    // semicolons included, is the 100th. A text ending in ";" gives its last
    // piece twice, without and with the ";" ("a;b;" gives a, b and b;).
    void Set(std::string_view text);
    static std::vector<std::string> Split(std::string_view text);

    bool IsEmpty() const { return empty_; }
    // An empty criterion passes; else an empty text fails, and the pieces
    // are tried in order: the first that matches passes, a piece that does
    // not compile or whose search fails (match limits) ends it as failed.
    bool Matches(std::string_view text) const;

    struct Error {
        std::string piece;
        std::string message;
        size_t offset = 0;
    };
    // The first piece that does not compile, if any.
    std::optional<Error> FirstError() const;
    size_t PieceCount() const { return pieces_.size(); }

private:
    struct Piece {
        std::string text;
        Regex regex;
    };
    bool empty_ = true;
    std::vector<Piece> pieces_;
};

// The record's rating as a number: '1'..'5' give 1..5, anything else 0.
int RatingNumber(char rating);
// The rating test of method 1..7 (is, is not, <, <=, >, >=, between a and
// b inclusive) against the first rating a and the second b. A method below
// 1 or above 7 fails.
bool RatingPasses(int method, int r, int a, int b);

// The criteria compiled for one pass.
class PictureMatcher {
public:
    // `profile` is the chosen profile, or null for none.
    PictureMatcher(const SearchCriteria& criteria, const ProfileRecord* profile);
    ~PictureMatcher();

    // The first criterion text whose pattern does not compile: its field's
    // index (0 file name, 1 local file name, 2 referrer, 3 notes) and error.
    std::optional<std::pair<int, SearchPattern::Error>> FirstError() const;
    // Whether the record matches; a deleted record never does.
    bool Matches(const PictureRecord& record) const;

private:
    SearchCriteria criteria_;
    // Holds a copy of the chosen profile; the record's facts are filled in
    // for each test (one matcher serves one pass on one thread).
    std::unique_ptr<PictureFilter> filter_;
    SearchPattern name_, localName_, url_, note_;
};

// What the pass reports to its progress dialog.
class ISearchProgress {
public:
    virtual ~ISearchProgress() = default;
    virtual void SetTotal(int64_t count) = 0;
    // 0 for a match, 1 otherwise.
    virtual void Step(int notMatched) = 0;
    // Serves the user interface; true when the user cancelled.
    virtual bool Cancelled() = 0;
};

// The pass: empties `results`, walks the project's records as they were at
// the start (pictures that arrive meanwhile are not searched; records that
// change places meanwhile start the pass again) and gives `results` the
// matching ones at its end. The progress is asked about Cancel every few
// thousand records. On cancel `results` stays empty. True when all records
// were walked, false when cancelled.
bool RunPictureSearch(const CPictureList& project, const SearchCriteria& criteria,
                      const ProfileRecord* profile, CPictureList& results, ISearchProgress* progress);

} // namespace kv
