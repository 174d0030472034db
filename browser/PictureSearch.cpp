/*
 * Keeps the picture search criteria in the settings store, compiles their text fields into
 * semicolon-separated caseless regular expressions, and runs the search over a picture list.
 * RunPictureSearch builds one PictureMatcher from the criteria and an optional profile. The
 * matcher tests each record for deletion, the checked flag, the four text patterns, the date
 * limits and the rating, and with a profile it also runs a PictureFilter filled with the record's
 * facts. The pass walks the project in stretches, reports progress between them and restarts when
 * the list's layout changes. It hands the matches to the results list only at its end.
 */
#include "browser/PictureSearch.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "core/ImageTypes.h"
#include "core/PictureList.h"
#include "engine/PictureFilter.h"
#include "platform/settings/SettingsStore.h"

namespace kv {

namespace {

int64_t ReadTime(SettingsStore& store, const char* key)
{
    // A missing key reads as "0". Text that does not parse, or is out of range for long long, also
    // gives 0, so a broken entry simply turns its date off. Digits followed by other text, such as
    // "12abc", read as 12.
    const std::string text = store.GetString(SearchCriteria::kSection, key, "0");
    // errno is cleared first so that ERANGE from this strtoll call can be told apart from an older
    // error.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str())
        return 0;
    return value;
}

void WriteTime(SettingsStore& store, const char* key, bool on, int64_t value)
{
    // A date whose flag is off is written as 0, which Load reads back as off.
    const int64_t stored = on ? value : 0;
    // Values that fit an int go through WriteInt. Larger ones, such as 3000000000, are written as
    // decimal text.
    if (stored >= INT_MIN && stored <= INT_MAX)
        store.WriteInt(SearchCriteria::kSection, key, static_cast<int>(stored));
    else
        store.WriteString(SearchCriteria::kSection, key, std::to_string(stored));
}

} // namespace

void SearchCriteria::Load(SettingsStore& store)
{
    url = store.GetString(kSection, "URL");
    note = store.GetString(kSection, "NOTE");
    localName = store.GetString(kSection, "LOCALNAME");
    name = store.GetString(kSection, "NAME");
    profileIndex = store.GetInt(kSection, "PROFILE", 0);
    ratingMethod = store.GetInt(kSection, "RATINGMETHOD", 0);
    startRating = store.GetInt(kSection, "STARTRATING", 0);
    endRating = store.GetInt(kSection, "ENDRATING", 0);
    createAfter = ReadTime(store, "CREATEAFTER");
    createBefore = ReadTime(store, "CREATEBEFORE");
    downAfter = ReadTime(store, "DOWNAFTER");
    downBefore = ReadTime(store, "DOWNBEFORE");
    // The flags are not stored on their own: a date above 0 means on. A date at or before 1970 UTC
    // therefore always loads as off.
    createAfterOn = createAfter > 0;
    createBeforeOn = createBefore > 0;
    downAfterOn = downAfter > 0;
    downBeforeOn = downBefore > 0;
    // profileId is not read here and keeps whatever value it had.
    onlyChecked = store.GetInt(kSection, "ONLYCHECKED", 0) != 0;
}

void SearchCriteria::Save(SettingsStore& store) const
{
    store.WriteString(kSection, "URL", url);
    store.WriteString(kSection, "NOTE", note);
    store.WriteString(kSection, "LOCALNAME", localName);
    store.WriteString(kSection, "NAME", name);
    store.WriteInt(kSection, "PROFILE", profileIndex);
    store.WriteInt(kSection, "RATINGMETHOD", ratingMethod);
    store.WriteInt(kSection, "STARTRATING", startRating);
    store.WriteInt(kSection, "ENDRATING", endRating);
    WriteTime(store, "CREATEAFTER", createAfterOn, createAfter);
    WriteTime(store, "CREATEBEFORE", createBeforeOn, createBefore);
    WriteTime(store, "DOWNAFTER", downAfterOn, downAfter);
    WriteTime(store, "DOWNBEFORE", downBeforeOn, downBefore);
    store.WriteInt(kSection, "ONLYCHECKED", onlyChecked ? 1 : 0);
}

bool SearchCriteria::NothingEntered() const
{
    // The rating method is left out of this test, and a profileIndex of 0 counts as nothing
    // entered, just like -1.
    return name.empty() && localName.empty() && url.empty() && note.empty() && !createAfterOn &&
           !createBeforeOn && !downAfterOn && !downBeforeOn && profileIndex <= 0 && !onlyChecked;
}

int64_t LocalMidnight(int year, int month, int day)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // tm_isdst -1 lets mktime decide whether daylight saving time applies that day, so the result
    // is local midnight either way. mktime also normalises out-of-range days: day 32 of month 1
    // gives 1 February.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// --- text patterns ----------------------------------------------------------

std::vector<std::string> SearchPattern::Split(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t pos = 0;
    // At most 99 pieces are cut at semicolons, and whatever remains becomes the 100th piece.
    while (pieces.size() < kMaxPieces - 1) {
        const size_t semi = text.find(';', pos);
        if (semi == std::string_view::npos)
            break;
        // Two adjacent semicolons give an empty piece: "a;;b" gives a, an empty piece and b.
        pieces.emplace_back(text.substr(pos, semi - pos));
        pos = semi + 1;
    }
    const std::string_view rest = text.substr(pos);
    // A text with no semicolon gives itself as the single piece. When nothing follows the last
    // semicolon, the last piece is repeated with ";" appended, so a text of just ";" gives an
    // empty piece and ";".
    if (!rest.empty())
        pieces.emplace_back(rest);
    else if (!pieces.empty())
        pieces.push_back(pieces.back() + ";");  // the text ended in ";"
    return pieces;
}

void SearchPattern::Set(std::string_view text)
{
    pieces_.clear();
    // An empty text holds no pieces and makes the criterion pass every record.
    empty_ = text.empty();
    if (empty_)
        return;
    for (std::string& piece : Split(text)) {
        Piece p;
        // A piece that fails to compile is still kept, so FirstError can report it.
        p.regex.Compile(piece, Regex::Caseless);
        // The text is moved only after Compile has used it.
        p.text = std::move(piece);
        pieces_.push_back(std::move(p));
    }
}

bool SearchPattern::Matches(std::string_view text) const
{
    if (empty_)
        return true;
    // An empty record text fails any non-empty criterion, even a pattern that would match the
    // empty string.
    if (text.empty())
        return false;
    for (const Piece& piece : pieces_) {
        const int rc = piece.regex.Match(text);
        // A result above 0 is a hit, below 0 ends the test as failed, and 0 moves on to the next
        // piece.
        if (rc > 0)
            return true;
        if (rc < 0)
            return false;
    }
    return false;
}

std::optional<SearchPattern::Error> SearchPattern::FirstError() const
{
    for (const Piece& piece : pieces_)
        if (!piece.regex.IsValid())
            return Error{piece.text, piece.regex.ErrorText(), piece.regex.ErrorOffset()};
    return std::nullopt;
}

// --- rating -----------------------------------------------------------------

int RatingNumber(char rating)
{
    // Ratings '1'..'5' map to 1..5 by subtracting '0'; '0' and every other character give 0.
    return rating >= '1' && rating <= '5' ? rating - '0' : 0;
}

bool RatingPasses(int method, int r, int a, int b)
{
    switch (method) {
    case 1: return r == a;
    case 2: return r != a;
    case 3: return r < a;
    case 4: return r <= a;
    case 5: return r > a;
    case 6: return r >= a;
    // Between is inclusive at both ends, and with a above b no rating passes.
    case 7: return a <= r && r <= b;
    default: return false;
    }
}

// --- matcher ----------------------------------------------------------------

PictureMatcher::PictureMatcher(const SearchCriteria& criteria, const ProfileRecord* profile)
    : criteria_(criteria)
{
    // The filter exists only with a profile and holds a copy of it, so the profile need not
    // outlive the matcher.
    if (profile) {
        filter_ = std::make_unique<PictureFilter>();
        filter_->m_profile.CopyFrom(*profile);
    }
    // Each text field is compiled once here, not once per record.
    name_.Set(criteria.name);
    localName_.Set(criteria.localName);
    url_.Set(criteria.url);
    note_.Set(criteria.note);
}

PictureMatcher::~PictureMatcher() = default;

std::optional<std::pair<int, SearchPattern::Error>> PictureMatcher::FirstError() const
{
    // The order fixes the returned indices: 0 name, 1 local name, 2 URL, 3 note.
    const SearchPattern* patterns[] = {&name_, &localName_, &url_, &note_};
    for (int i = 0; i < 4; ++i)
        if (auto error = patterns[i]->FirstError())
            return std::make_pair(i, *error);
    return std::nullopt;
}

bool PictureMatcher::Matches(const PictureRecord& r) const
{
    if (r.IsDeleted())
        return false;
    // The cheap flag tests come before the regular expressions.
    if (criteria_.onlyChecked && r.state != PICSTATE_CHECKED)
        return false;
    if (!localName_.Matches(r.localName) || !name_.Matches(r.sourceName.view()) || !url_.Matches(r.referrer) ||
        !note_.Matches(r.notes.view()))
        return false;
    // The date limits are strict: a file time equal to createAfter or createBefore fails.
    if (criteria_.createAfterOn && !(r.fileTime > criteria_.createAfter))
        return false;
    if (criteria_.createBeforeOn && !(r.fileTime < criteria_.createBefore))
        return false;
    if (criteria_.downAfterOn && !(r.downloadTime > criteria_.downAfter))
        return false;
    if (criteria_.downBeforeOn && !(r.downloadTime < criteria_.downBefore))
        return false;
    // Rating method 0 means no rating test. A record without a digit rating counts as 0.
    if (criteria_.ratingMethod != 0 &&
        !RatingPasses(criteria_.ratingMethod, RatingNumber(r.rating), criteria_.startRating, criteria_.endRating))
        return false;
    if (filter_) {
        // The record's facts replace the previous record's facts in the shared filter before
        // Accepts runs.
        PictureFilter& filter = *filter_;
        filter.m_info.m_nFileSize = r.fileSize;
        filter.m_info.m_nFrames = r.frames;
        filter.m_info.m_nHeight = r.height;
        filter.m_info.m_nWidth = r.width;
        filter.m_info.m_nResolution = r.resolution;
        filter.m_info.m_nColorDepth = r.colorDepth;
        filter.m_info.m_nType = static_cast<int16_t>(TypeFromMediaType(r.mediaType));
        if (!filter.Accepts())
            return false;
    }
    return true;
}

// --- the pass ---------------------------------------------------------------

bool RunPictureSearch(const CPictureList& project, const SearchCriteria& criteria, const ProfileRecord* profile,
                      CPictureList& results, ISearchProgress* progress)
{
    // The project's records are walked in place, a stretch at a time under
    // the list's lock, and only the matches are copied; the user interface
    // is served between stretches. Pictures appended meanwhile are not part
    // of the pass. When the records change places meanwhile (a view sorts the
    // list), the positions walked so far no longer hold: the pass starts again.
    constexpr size_t kStretch = 2048;
    const PictureMatcher matcher(criteria, profile);
    // Results are cleared first, so a cancelled pass leaves them empty.
    results.Clear();
    std::vector<PictureRecord> found;
    size_t total = 0;
    size_t done = 0;
    uint64_t startLayout = 0;
    bool restart = true;
    std::vector<uint8_t> matched;  // of the stretch just walked
    matched.reserve(kStretch);
    for (;;) {
        if (restart) {
            restart = false;
            found.clear();
            done = 0;
            // The count is taken once per start, so records appended later lie beyond total and
            // are not visited.
            total = project.Size();
            // Room for every record: the matches are copied once, never
            // moved to a larger vector, and pages of the room that no match
            // needs are never touched.
            found.reserve(total);
            if (progress)
                progress->SetTotal(static_cast<int64_t>(total));
        }
        // Cancel is checked before each stretch, and on cancel the matches found so far are
        // discarded.
        if (progress && progress->Cancelled())
            return false;
        if (done >= total)
            break;
        uint64_t layout = 0;
        matched.clear();
        // Each call walks at most 2048 records from position done: 5000 records take stretches of
        // 2048, 2048 and 904.
        const size_t visited =
            project.VisitStretch(done, std::min(kStretch, total - done), [&](const PictureRecord& r) {
                const bool match = matcher.Matches(r);
                if (match)
                    found.push_back(r);
                matched.push_back(match);
            }, layout);
        // The layout seen by the first stretch is the baseline that every later stretch is
        // compared with.
        if (done == 0)
            startLayout = layout;
        if (layout != startLayout || visited == 0) {
            restart = true;  // moved, or fewer records than at the start
            continue;
        }
        // Progress is reported only for a stretch that passed the layout check.
        if (progress)
            for (const uint8_t match : matched)
                progress->Step(match ? 0 : 1);
        done += visited;
    }
    // The matches are moved into results only after every record was walked.
    results.Assign(std::move(found));
    return true;
}

} // namespace kv
