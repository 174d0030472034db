#include "core/KestInfoFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/fields/LeFields.h"
#include "platform/text/Text.h"

namespace kv {
namespace {

constexpr std::string_view kCrLf = "\r\n";

void AppendInt(std::string& out, int64_t v)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// printf's "%0<width>ld": zeros after the sign up to the full width.
void AppendZeroPadded(std::string& out, int64_t v, size_t width)
{
    char digits[24];
    const uint64_t mag = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    const auto res = std::to_chars(digits, digits + sizeof digits, mag);
    const size_t n = static_cast<size_t>(res.ptr - digits);
    size_t used = n;
    if (v < 0) {
        out.push_back('-');
        ++used;
    }
    if (used < width)
        out.append(width - used, '0');
    out.append(digits, n);
}

// A text as "%s" writes it: up to its first zero byte.
std::string_view CString(std::string_view s)
{
    const size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

// A value written unescaped: CR and LF would end the line, so they become "_".
void AppendRaw(std::string& out, std::string_view s)
{
    s = CString(s);
    const size_t start = out.size();
    out.append(s);
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = '_';
}

void AppendElement(std::string& out, char tag, std::string_view text)
{
    out.push_back('<');
    out.push_back(tag);
    out.push_back('>');
    out.append(text);
    out.append("</");
    out.push_back(tag);
    out.push_back('>');
    out.append(kCrLf);
}

void AppendNumberElement(std::string& out, char tag, int64_t v)
{
    out.push_back('<');
    out.push_back(tag);
    out.push_back('>');
    AppendInt(out, v);
    out.append("</");
    out.push_back(tag);
    out.push_back('>');
    out.append(kCrLf);
}

// The escaped notes cut to the field's width: never inside an entity nor a
// UTF-8 sequence, then padded with blanks to exactly 79 bytes.
std::string FixedNotes(std::string_view notes)
{
    std::string esc = EscapeXml(CString(notes));
    if (esc.size() > kNotesWidth) {
        size_t cut = CutToFieldSize(esc, kNotesWidth).size();
        const size_t amp = esc.rfind('&', cut - 1);
        if (amp != std::string::npos && esc.find(';', amp) >= cut)
            cut = amp;
        esc.resize(cut);
    }
    esc.append(kNotesWidth - esc.size(), ' ');
    return esc;
}

// The notes a read gives back of `notes` written: cut as the writer cuts
// them, without the blanks at their end.
std::string NotesAsStored(std::string_view notes)
{
    std::string fixed = FixedNotes(notes);
    while (!fixed.empty() && fixed.back() == ' ')
        fixed.pop_back();
    return DecodeXml(fixed);
}

char RatingToWrite(char rating)
{
    // A zero byte or a line end cannot stand in the one-character field.
    return (rating == '\0' || rating == '\r' || rating == '\n') ? PictureRecord::kRatingNone : rating;
}

// The characters a unique string holds: the analysis writes its digest in
// Base64 with "-" for "/"; an old form's repair copied the start of the
// unique name the picture was saved under, whose extension follows a "."
// when the name is short; our writer puts "_" for any other character (a
// line end would break the line). Anything else is no unique string's.
constexpr auto kUniqueCharacters = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                        c == '+' || c == '-' || c == '.' || c == '_';
    return table;
}();

bool IsUniqueCharacter(char c)
{
    return kUniqueCharacters[static_cast<uint8_t>(c)];
}

// A unique string as a reader takes it: a character no unique string holds
// (a record of a damaged old form may have any) is written as "_".
std::string_view UniqueToWrite(const PictureRecord& r, char (&buf)[PictureRecord::kUniqueLength])
{
    const std::string_view u = r.UniqueString();
    for (size_t i = 0; i < u.size(); ++i)
        buf[i] = IsUniqueCharacter(u[i]) ? u[i] : '_';
    return std::string_view(buf, u.size());
}

} // namespace

std::string EscapeXml(std::string_view text)
{
    size_t extra = 0;
    for (char c : text) {
        switch (c) {
        case '&': extra += 4; break;
        case '<':
        case '>': extra += 3; break;
        case '\'':
        case '"': extra += 5; break;
        default: break;
        }
    }
    std::string out;
    out.reserve(text.size() + extra);
    for (char c : text) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '\'': out.append("&apos;"); break;
        case '"': out.append("&quot;"); break;
        case '\r':
        case '\n': out.push_back(' '); break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::string DecodeXml(std::string_view text)
{
    struct Entity {
        std::string_view name;
        char c;
    };
    static constexpr Entity kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'},
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp;
        bool decoded = false;
        for (const Entity& e : kEntities) {
            if (text.substr(i, e.name.size()) == e.name) {
                out.push_back(e.c);
                i += e.name.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

std::string FormatHeadLines(int32_t lastPictureId)
{
    std::string out;
    out.reserve(kHeadLinesSize);
    out.append("<?xml version=\"1.0\" encoding=\"Windows-1252\" ?>\r\n");
    out.append("<root>\r\n");
    out.append("<version>1.50</version>\r\n");
    out.append("<pictures>");
    AppendZeroPadded(out, lastPictureId, 8);
    out.append("</pictures>\r\n");
    return out;
}

// A record's lines 1 to 5 with `rating` in its field.
static std::string RecordHead(const PictureRecord& r, char rating)
{
    std::string out;
    out.reserve(kRecordHeadSize);
    out.append("<r>\r\n");
    AppendNumberElement(out, 'a', r.state);
    out.append("<b>");
    out.push_back(rating);
    out.append("</b>\r\n");
    out.append("<c>");
    AppendZeroPadded(out, r.thumbOffset, 12);
    out.append("</c>\r\n");
    AppendElement(out, 'd', FixedNotes(r.notes.view()));
    return out;
}

std::string FormatRecordHead(const PictureRecord& r)
{
    // An update writes a rating byte 0 as it is (the Shift range's "no
    // rating"); the reader stops a line only at its CR LF.
    return RecordHead(r, r.rating == '\0' ? '\0' : RatingToWrite(r.rating));
}

void AppendRecordLines(std::string& out, const PictureRecord& r)
{
    out.append(RecordHead(r, RatingToWrite(r.rating)));
    AppendNumberElement(out, 'e', r.pictureId);
    AppendNumberElement(out, 'f', r.taskId);
    AppendNumberElement(out, 'g', r.mediaType);
    AppendNumberElement(out, 'h', r.downloadTime);
    AppendNumberElement(out, 'i', r.fileTime);
    out.append("<j>");
    AppendInt(out, r.width);
    out.push_back('X');
    AppendInt(out, r.height);
    out.push_back('X');
    AppendInt(out, r.resolution);
    out.push_back('X');
    AppendInt(out, r.colorDepth);
    out.push_back('X');
    AppendInt(out, r.frames);
    out.append("</j>\r\n");
    out.append("<k>");
    AppendRaw(out, r.localFolder);
    out.append("</k>\r\n");
    out.append("<l>");
    AppendRaw(out, r.localName);
    out.append("</l>\r\n");
    AppendNumberElement(out, 'm', r.fileSize);
    char unique[PictureRecord::kUniqueLength];
    AppendElement(out, 'n', UniqueToWrite(r, unique));
    AppendElement(out, 'o', EscapeXml(CString(r.referrer)));
    out.append("<p></p>\r\n");
    AppendElement(out, 'q', EscapeXml(r.sourceName.view()));
    out.append("</r>\r\n");
}

bool IsRecordHead(std::string_view b)
{
    // <r>\r\n  <a>D</a>\r\n  <b>C</b>\r\n  <c>DDDDDDDDDDDD</c>\r\n  <d>79</d>\r\n
    return b.size() == kRecordHeadSize && b.substr(0, 8) == "<r>\r\n<a>" && b.substr(9, 6) == "</a>\r\n" &&
           b.substr(15, 3) == "<b>" && b.substr(19, 6) == "</b>\r\n" && b.substr(25, 3) == "<c>" &&
           b.substr(40, 6) == "</c>\r\n" && b.substr(46, 3) == "<d>" && b.substr(128, 6) == "</d>\r\n";
}

int RecordElementIndex(std::string_view line)
{
    if (line.size() < 3 || line[0] != '<' || line[2] != '>')
        return -1;
    const char tag = line[1];
    if (tag < 'a' || tag >= 'a' + kRecordElements)
        return -1;
    return tag - 'a';
}

namespace {

// A number as "%ld" or "%d" writes a value of lo..hi: an optional minus and
// digits, no leading zero, no "-0".
bool IsWrittenNumber(std::string_view t, int64_t lo, int64_t hi)
{
    const bool negative = !t.empty() && t.front() == '-';
    const std::string_view digits = negative ? t.substr(1) : t;
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        (digits.front() == '0' && (digits.size() > 1 || negative)))
        return false;
    int64_t v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    v = negative ? -v : v;
    return v >= lo && v <= hi;
}

bool IsWrittenInt32(std::string_view t)
{
    return IsWrittenNumber(t, INT32_MIN, INT32_MAX);
}

bool IsWrittenByte(std::string_view t)
{
    return IsWrittenNumber(t, 0, 255);
}

// "%012ld" of a 32-bit value: zeros after the sign up to twelve characters.
bool IsWrittenThumbOffset(std::string_view t)
{
    const bool negative = !t.empty() && t.front() == '-';
    const std::string_view digits = t.substr(negative ? 1 : 0);
    if (t.size() != 12 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    int64_t v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return negative ? v > 0 && -v >= INT32_MIN : v <= INT32_MAX;
}

// The notes field as a writer fills it: 79 characters padded with blanks.
// Notes hold at most 40 characters, so without an entity no more of them
// stand before the padding; with entities the escaped text may have been cut
// at 79 inside one, which reads back as text.
bool IsWrittenNotes(std::string_view text)
{
    if (text.size() != kNotesWidth || text.find_first_of(std::string_view("\0<>", 3)) != std::string_view::npos)
        return false;
    std::string_view notes = text;
    while (!notes.empty() && notes.back() == ' ')
        notes.remove_suffix(1);
    return notes.find('&') != std::string_view::npos ||
           notes.size() <= decltype(PictureRecord::notes)::kMaxLength;
}

// The escaped source file name of a record: no more than the record holds.
bool IsWrittenSourceName(std::string_view text)
{
    if (text.find_first_of(std::string_view("\0<>", 3)) != std::string_view::npos)
        return false;
    constexpr size_t most = decltype(PictureRecord::sourceName)::kMaxLength;
    if (text.find('&') == std::string_view::npos)
        return text.size() <= most;
    return DecodeXml(text).size() <= most;
}

// The unique string's field has no terminator: "%s" prints its 20 bytes and
// runs on through the record's bytes behind it, up to the first zero byte;
// which bytes those can be only the whole record tells (IsUniqueRunOf).
bool IsWrittenUniqueString(std::string_view text)
{
    const std::string_view chars = text.substr(0, PictureRecord::kUniqueLength);
    if (!std::all_of(chars.begin(), chars.end(), IsUniqueCharacter))
        return false;
    if (text.size() <= PictureRecord::kUniqueLength)
        return true;
    const std::string_view run = text.substr(PictureRecord::kUniqueLength);
    return run.size() <= kUniqueRunBytes && run.find('\0') == std::string_view::npos &&
           run.find("</n") == std::string_view::npos;
}

// What stands in the bytes behind the unique string's field in a stored
// record; the bytes no span covers (padding, a pointer) may hold anything.
enum class RunField : uint8_t {
    Frames, Depth, Media, Width, Height, Resolution, FileSize, FileTime, DownloadTime,
    Thumb,   // rewritten in place since: the offset written then, never above the one written now
    State,   // rewritten in place since: a state, or the one written now
    Rating,  // rewritten in place since: a rating, or the one written now
};
struct RunSpan {
    uint8_t at;
    uint8_t size;
    RunField field;
};

// The picture a worker hands over (NewPicture), from the field on: frames,
// 3 padding bytes, thumbnail offset, width, height, resolution, depth, 3
// padding bytes, file size, media type, rating, state, a padding byte.
constexpr RunSpan kNewPictureRun[] = {
    {0, 1, RunField::Frames}, {4, 4, RunField::Thumb},  {8, 4, RunField::Width},   {12, 4, RunField::Height},
    {16, 4, RunField::Resolution}, {20, 1, RunField::Depth}, {24, 4, RunField::FileSize}, {28, 1, RunField::Media},
    {29, 1, RunField::Rating}, {30, 1, RunField::State},
};
constexpr size_t kNewPictureRunSize = 32;
// A list's record (PictureRecord), from the field on: 3 padding bytes up to
// the referrer's pointer, the pointer, file time, download time, file size,
// width, height, resolution, depth, frames, state, rating, media type, 3
// padding bytes.
constexpr RunSpan kPictureRecordRun[] = {
    {7, 4, RunField::FileTime}, {11, 4, RunField::DownloadTime}, {15, 4, RunField::FileSize},
    {19, 4, RunField::Width},   {23, 4, RunField::Height},       {27, 4, RunField::Resolution},
    {31, 1, RunField::Depth},   {32, 1, RunField::Frames},       {33, 1, RunField::State},
    {34, 1, RunField::Rating},  {35, 1, RunField::Media},
};
constexpr size_t kPictureRecordRunSize = 39;
static_assert(kUniqueRunBytes == std::max(kNewPictureRunSize, kPictureRecordRunSize));

// The low `n` bytes of `value`, little-endian, are `seen`.
bool LowBytesAre(uint32_t value, const uint8_t* seen, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (((value >> (8 * i)) & 0xFF) != seen[i])
            return false;
    return true;
}

// True when the field can hold `seen`, its first `n` bytes as the run
// shows them (the byte it stops at given as zero).
bool FieldCanHold(RunField field, const uint8_t* seen, size_t n, const PictureRecord& r)
{
    switch (field) {
    case RunField::Frames: return LowBytesAre(r.frames, seen, n);
    case RunField::Depth: return LowBytesAre(r.colorDepth, seen, n);
    case RunField::Media: return LowBytesAre(r.mediaType, seen, n);
    case RunField::Width: return LowBytesAre(static_cast<uint32_t>(r.width), seen, n);
    case RunField::Height: return LowBytesAre(static_cast<uint32_t>(r.height), seen, n);
    case RunField::Resolution: return LowBytesAre(static_cast<uint32_t>(r.resolution), seen, n);
    case RunField::FileSize: return LowBytesAre(static_cast<uint32_t>(r.fileSize), seen, n);
    case RunField::FileTime: return LowBytesAre(static_cast<uint32_t>(r.fileTime), seen, n);
    case RunField::DownloadTime: return LowBytesAre(static_cast<uint32_t>(r.downloadTime), seen, n);
    case RunField::Thumb: {
        // A thumbnail stored again goes behind the old one: the offset
        // written with the line is the one now or a smaller one.
        if (LowBytesAre(static_cast<uint32_t>(r.thumbOffset), seen, n))
            return true;
        uint32_t least = 0;
        for (size_t i = 0; i < n; ++i)
            least |= uint32_t(seen[i]) << (8 * i);
        return r.thumbOffset >= 0 && least <= static_cast<uint32_t>(r.thumbOffset);
    }
    case RunField::State:
        return seen[0] <= PICSTATE_DELETED || seen[0] == r.state;
    case RunField::Rating: {
        const char c = static_cast<char>(seen[0]);
        return c == '\0' || c == PictureRecord::kRatingDownloaded || (c >= '0' && c <= '5') || c == r.rating;
    }
    }
    return false;
}

bool RunFitsLayout(std::string_view run, const RunSpan* spans, size_t count, size_t size, const PictureRecord& r)
{
    if (run.size() > size)
        return false;
    for (size_t s = 0; s < count && spans[s].at <= run.size(); ++s) {
        // The field's bytes the run covers, and the zero it stops at.
        const RunSpan& span = spans[s];
        const size_t n = std::min<size_t>(span.size, run.size() - span.at + 1);
        uint8_t seen[4] = {};
        for (size_t i = 0; i < n && span.at + i < run.size(); ++i)
            seen[i] = static_cast<uint8_t>(run[span.at + i]);
        if (!FieldCanHold(span.field, seen, n, r))
            return false;
    }
    return true;
}

} // namespace

bool IsUniqueRunOf(std::string_view run, const PictureRecord& r)
{
    return RunFitsLayout(run, kNewPictureRun, std::size(kNewPictureRun), kNewPictureRunSize, r) ||
           RunFitsLayout(run, kPictureRecordRun, std::size(kPictureRecordRun), kPictureRecordRunSize, r);
}

// Every field is judged by what a writer can put there, printing the
// record's fields with the line's format: a field none can have written is
// the mark of damage, often of two lines run together. What each line can
// hold between its tags:
//   a state, g media type   "%d" of a byte: 0 to 255
//   b rating                "%c": one byte
//   c thumbnail offset      "%012ld" of 32 bits: twelve characters
//   d notes                 escaped and padded with blanks to 79; the notes
//                           (40 bytes) stand whole before the padding, unless
//                           escaping made them longer and the cut at 79 fell
//                           in them
//   e f h i m               "%ld" of 32 bits
//   j                       "%ldX%ldX%ldX%dX%d": three 32-bit numbers, two bytes
//   k folder, l name        not escaped: any bytes but zero
//   n unique string         up to 20 characters of a unique string's own
//                           (Base64 with "-" for "/", what an old form's
//                           repair copied from a unique name: "." too, and
//                           our writer's "_" for a line end); the 20-byte
//                           field has no terminator, so a writer printing a
//                           record straight from memory runs on through the
//                           bytes behind the field up to the first zero,
//                           which is the record's own: a worker's picture
//                           (frames, 3 padding, thumbnail offset, width,
//                           height, resolution, depth, 3 padding, file size,
//                           media type, rating, state, padding: 32 bytes) or
//                           a list's record (3 padding, the referrer's
//                           pointer, file time, download time, file size,
//                           width, height, resolution, depth, frames, state,
//                           rating, media type, 3 padding: 39 bytes), 32-bit
//                           aligned. Padding and pointer bytes may be
//                           anything; every other byte is the field of the
//                           same record (c, j, m, g, h, i; a, b and c as
//                           they were written, as updates rewrite them in
//                           place), and the run stops at a byte that can be
//                           zero or at the layout's end. The line is judged
//                           here, the run against its record once the record
//                           is read (IsUniqueRunOf). Never the line's own
//                           end tag; a LF among the run's bytes breaks the
//                           line in the file, and the list's reader joins
//                           its pieces only into a line its record passes
//   o referrer              escaped: no "<" or ">"
//   p                       empty
//   q source name           escaped: no "<" or ">", 55 bytes once decoded
// No value holds a zero byte (the rating alone may be one) or a CR (the
// writers turn a CR into something else), but the bytes the unique string
// runs on into may be anything else.
bool IsWellFormedElement(int index, std::string_view line, bool cut)
{
    constexpr int kUniqueElement = 'n' - 'a';
    if (index < 0 || index >= kRecordElements || line.size() < 7 ||
        (index != kUniqueElement && line.find('\r') != std::string_view::npos))
        return false;
    const char tag = static_cast<char>('a' + index);
    if (line[0] != '<' || line[1] != tag || line[2] != '>')
        return false;
    const std::string_view close = line.substr(line.size() - 4);
    if (!cut && (close[0] != '<' || close[1] != '/' || close[2] != tag || close[3] != '>'))
        return false;
    const std::string_view text = cut ? line.substr(3) : ElementText(line);
    switch (tag) {
    case 'b':
        return text.size() == 1;
    case 'a':
    case 'g':
        return IsWrittenByte(text);
    case 'c':
        return IsWrittenThumbOffset(text);
    case 'e':
    case 'f':
    case 'h':
    case 'i':
    case 'm':
        return IsWrittenInt32(text);
    case 'j': {
        // width X height X resolution X depth X frames
        std::string_view t = text;
        for (int i = 0; i < 4; ++i) {
            const size_t x = t.find('X');
            if (x == std::string_view::npos || !(i < 3 ? IsWrittenInt32(t.substr(0, x)) : IsWrittenByte(t.substr(0, x))))
                return false;
            t.remove_prefix(x + 1);
        }
        return IsWrittenByte(t);
    }
    case 'd':
        return IsWrittenNotes(text);
    case 'n':
        return IsWrittenUniqueString(text);
    case 'p':
        return text.empty();
    case 'q':
        return IsWrittenSourceName(text);
    case 'o':
        return text.find_first_of(std::string_view("\0<>", 3)) == std::string_view::npos;
    default:
        return text.find('\0') == std::string_view::npos;
    }
}

std::string_view ElementText(std::string_view line)
{
    return line.size() >= 7 ? line.substr(3, line.size() - 7) : std::string_view();
}

bool ReadNumber(std::string_view text, int32_t& value, size_t* end)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t digitsStart = i;
    int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (v <= INT64_C(1) << 40)
            v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (i == digitsStart)
        return false;
    if (negative)
        v = -v;
    value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    if (end != nullptr)
        *end = i;
    return true;
}

void ParseRecordElement(int index, std::string_view line, std::string_view defaultFolder, PictureRecord& r)
{
    const std::string_view after = line.size() > 3 ? line.substr(3) : std::string_view();
    auto number = [&](int32_t& field) {
        int32_t v = 0;
        if (ReadNumber(after, v))
            field = v;
    };
    auto byteNumber = [&](uint8_t& field) {
        int32_t v = 0;
        if (ReadNumber(after, v))
            field = static_cast<uint8_t>(v);
    };
    switch (index) {
    case 0:  // a: state
        byteNumber(r.state);
        break;
    case 1:  // b: rating character
        if (!after.empty())
            r.rating = after.front();
        break;
    case 2:  // c: thumbnail offset
        number(r.thumbOffset);
        break;
    case 3: {  // d: notes, padded with blanks, escaped; 40 characters kept
        std::string_view notes = ElementText(line);
        while (!notes.empty() && notes.back() == ' ')
            notes.remove_suffix(1);
        if (notes.find('&') == std::string_view::npos)
            r.notes = notes;
        else
            r.notes = DecodeXml(notes);
        // Notes another writer made may not fit the field once escaped, or
        // end in a blank once cut: they are kept as they read back when
        // written, so that a list written anew reads as it was read.
        const std::string_view kept = r.notes.view();
        if (!kept.empty() && (kept.back() == ' ' || kept.find_first_of("&<>'\"") != std::string_view::npos))
            r.notes = NotesAsStored(kept);
        break;
    }
    case 4: number(r.pictureId); break;      // e
    case 5: number(r.taskId); break;         // f
    case 6: byteNumber(r.mediaType); break;  // g
    case 7: number(r.downloadTime); break;   // h
    case 8: number(r.fileTime); break;       // i
    case 9: {  // j: width X height X resolution X depth X frames
        std::string_view t = after;
        int32_t v[5] = {};
        int got = 0;
        for (; got < 5; ++got) {
            size_t end = 0;
            if (!ReadNumber(t, v[got], &end))
                break;
            t.remove_prefix(end);
            if (got < 4) {
                if (t.empty() || t.front() != 'X') {
                    ++got;
                    break;
                }
                t.remove_prefix(1);
            }
        }
        if (got > 0) r.width = v[0];
        if (got > 1) r.height = v[1];
        if (got > 2) r.resolution = v[2];
        if (got > 3) r.colorDepth = static_cast<uint8_t>(v[3]);
        if (got > 4) r.frames = static_cast<uint8_t>(v[4]);
        break;
    }
    case 10: {  // k: local folder, not escaped; empty means the database's folder
        const std::string_view folder = ElementText(line);
        r.localFolder.assign(folder.empty() ? defaultFolder : folder);
        break;
    }
    case 11:  // l: local file name, not escaped
        r.localName.assign(ElementText(line));
        break;
    case 12: number(r.fileSize); break;  // m
    case 13:  // n: unique string, 20 characters kept
        r.SetUniqueString(ElementText(line));
        break;
    case 14: {  // o: referrer, escaped
        const std::string_view ref = ElementText(line);
        if (ref.find('&') == std::string_view::npos)
            r.referrer.assign(ref);
        else
            r.referrer = DecodeXml(ref);
        break;
    }
    case 15:  // p: always empty
        break;
    case 16: {  // q: source file name, escaped; 55 characters kept
        const std::string_view src = ElementText(line);
        if (src.find('&') == std::string_view::npos)
            r.sourceName = src;
        else
            r.sourceName = DecodeXml(src);
        break;
    }
    default:
        break;
    }
}

std::string ThumbnailHeader(int32_t count)
{
    std::string out(kThumbMagic);
    uint8_t field[4];
    PutI32(field, 0, count);
    out.append(reinterpret_cast<const char*>(field), 4);
    return out;
}

} // namespace kv
