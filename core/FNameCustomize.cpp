/*
 * Checks and expands file-name templates. Parse() calls NextToken and then Tokenize to cut the
 * template text into items, and ParseToken turns each item into a FileNameToken. That token holds
 * the keyword index, case mode, separator, numbers and the item's offsets in the text. Format()
 * walks the kept tokens, gets each value from Value() or the sequence counter, then trims, cases
 * and cleans it before SafeRelativePath. The DIGIT counter lives both in its token's param1 and in
 * the template text, so Parse must run on the current text before Format or UndoSequence rewrite
 * it at the stored offsets.
 */
#include "core/FNameCustomize.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <ctime>

#include "core/ImageInfo.h"
#include "core/ImageTypes.h"
#include "core/SafeRelativePath.h"
#include "platform/text/Text.h"

// Ordered like FileNameKeyword, so a match's position is the token index; WriteSequence also takes
// DIGIT's spelling from here.
const char* const FileNameKeywords[FNK_COUNT] = {
    "PNAME", "TNAME", "SITE",  "PATH", "FNAME", "EXT",   "RSITE",  "RPATH", "RFNAME", "REXT", "NOTE",
    "UID",   "FDATE", "DDATE", "DIGIT", "WIDTH", "HEIGHT", "COLOR", "DPI",   "TYPE",   "SIZE",
};

namespace {

const char kMsgInvalidChar[] = "Error in customize string:Invalid variable or character";
const char kMsgLiteralChar[] = "Error in customize string:Invalid character, filename can't contain \":*?<>|\"";
const char kMsgNoRightQuote[] = "Error in customize string:Invalid string, right \" not found";
const char kMsgEmpty[] = "Please enter customize string";
const char kMsgBadKeyword[] = "Error in customize string:Keyword not found or invalid parameter.";
const char kMsgTwoSequences[] =
    "Error in customize string: please don't input more than 1 sequence number in customize string.";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters allowed in an unquoted item: a case prefix's "_", a trailing separator "-" or "_", a
// bracketed list of signed numbers, and spaces, which ParseToken trims away.
bool IsWordChar(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '(' || c == ')' || c == ',' || c == '_' || c == '-' || c == ' ';
}

// The number at the start of `text` the way atol reads it (an optional "-",
// then digits; anything else ends it), held to the int32 range.
int32_t ReadNumber(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2^31 keeps a long run of digits from overflowing int64 while still letting
        // "-2147483648" reach INT32_MIN; a positive value is cut to INT32_MAX below.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// "%0*ld": zero-padded to `width`, never cut.
std::string PaddedNumber(int64_t value, size_t width)
{
    char buf[48];
    // The width is capped at 40 so the text always fits buf. For example, 7 at width 4 gives
    // "0007", while 12345 at width 3 stays "12345".
    std::snprintf(buf, sizeof buf, "%0*" PRId64, static_cast<int>(width > 40 ? 40 : width), value);
    return buf;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

// Byte offset of character `index` (UTF-8 characters when the text is valid
// UTF-8, else bytes); the text's size when it has fewer characters.
size_t OffsetOfChar(std::string_view s, size_t index, bool utf8)
{
    if (!utf8)
        return index < s.size() ? index : s.size();
    size_t pos = 0;
    // Each step passes one lead byte and then its continuation bytes (10xxxxxx), so index 2 in
    // "aéb" is byte 3.
    for (size_t n = 0; n < index && pos < s.size(); ++n) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return pos;
}

size_t CharCount(std::string_view s, bool utf8)
{
    if (!utf8)
        return s.size();
    size_t n = 0;
    // Counts the bytes that are not continuation bytes.
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Step 2 of the expansion: S >= 0 takes at most N characters from S; S = -1
// takes the last N. A missing N (a single parameter) takes none.
std::string Substring(const std::string& value, int32_t start, int32_t count)
{
    if (start == FileNameToken::kNotGiven || start < -1)
        return value;
    // A negative count gives an empty value.
    if (count < 0)
        return std::string();
    const bool utf8 = kv::IsValidUtf8(value);
    if (start == -1) {
        const size_t total = CharCount(value, utf8);
        // For "photo123" with S=-1 and N=3, total is 8 and from is 5, which gives "123"; if N is
        // at least the length, the whole text is kept.
        const size_t from = static_cast<size_t>(count) >= total ? 0 : total - static_cast<size_t>(count);
        return value.substr(OffsetOfChar(value, from, utf8));
    }
    const size_t begin = OffsetOfChar(value, static_cast<size_t>(start), utf8);
    // Offsets past the end stop at the text's size, so "abc" with S=1 and N=10 gives "bc", and a
    // start past the end gives "".
    const size_t end = OffsetOfChar(value, static_cast<size_t>(start) + static_cast<size_t>(count), utf8);
    return value.substr(begin, end - begin);
}

std::string ApplyCase(std::string value, int mode)
{
    // Mode 0 is upper case and 1 is lower case; mode 2 lowers everything and then raises a leading
    // ASCII letter. Any other mode leaves the value as it is.
    switch (mode) {
    case 0:
        return kv::ToUpperAscii(value);
    case 1:
        return kv::ToLowerAscii(value);
    case 2:
        value = kv::ToLowerAscii(value);
        if (!value.empty() && value[0] >= 'a' && value[0] <= 'z')
            value[0] = static_cast<char>(value[0] - 'a' + 'A');
        return value;
    default:
        return value;
    }
}

// The host name from an origin: everything up to "//" and from the last ":" removed.
std::string SiteOf(std::string_view origin)
{
    const size_t slashes = origin.find("//");
    if (slashes != std::string_view::npos)
        origin.remove_prefix(slashes + 2);
    const size_t colon = origin.rfind(':');
    if (colon != std::string_view::npos)
        origin = origin.substr(0, colon);
    return std::string(origin);
}

std::string_view CutAtAny(std::string_view s, std::string_view stops)
{
    const size_t at = s.find_first_of(stops);
    return at == std::string_view::npos ? s : s.substr(0, at);
}

std::string FileNameOf(std::string_view object)
{
    // For example, "/a/b/pic.tar.gz?x" gives "pic.tar". A name such as ".cfg", whose only dot is
    // its first character, is kept whole.
    std::string_view s = object.substr(0, object.find('?'));
    const size_t slash = s.find_last_of("/\\");
    if (slash != std::string_view::npos)
        s.remove_prefix(slash + 1);
    s = CutAtAny(s, ";?");
    const size_t dot = s.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        s = s.substr(0, dot);
    return std::string(s);
}

// From the last "." of the whole path; a "." in a folder name counts too.
std::string ExtensionOf(std::string_view object)
{
    // The result keeps its dot, so "pic.jpg;x" gives ".jpg"; a dot at position 0 gives no
    // extension.
    const std::string_view s = CutAtAny(object, ";?");
    const size_t dot = s.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string();
    return std::string(s.substr(dot));
}

const char* TypeName(int type)
{
    switch (type) {
    case IMGTYPE_GIF: return "gif";
    case IMGTYPE_BMP: return "bmp";
    case IMGTYPE_PNG: return "png";
    case IMGTYPE_JPEG: return "jpg";
    case IMGTYPE_AVI: return "avi";
    case IMGTYPE_MPEG: return "mpg";
    case IMGTYPE_TIFF: return "tif";
    case IMGTYPE_PCX: return "pcx";
    case IMGTYPE_MOV: return "mov";
    case IMGTYPE_RM: return "rm";
    case IMGTYPE_ASF: return "asf";
    default: return "";
    }
}

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

} // namespace

std::string CFNameCustomize::NextToken(bool* failed)
{
    // Resetting the read position lets the same template be read again from its start.
    m_nPos = 0;
    return Tokenize(failed);
}

std::string CFNameCustomize::Tokenize(bool* failed)
{
    *failed = false;
    const std::string& t = m_strTemplate;
    size_t i = m_nPos;
    while (i < t.size() && t[i] == ' ')
        ++i;
    // Items begin after any spaces, and m_nItemBegin keeps that offset so ParseToken's offsets
    // count from the template's start. If only spaces are left, the empty result ends Parse's
    // loop.
    m_nItemBegin = i;
    if (i >= t.size()) {
        m_nPos = i;
        return std::string();
    }
    // Moving m_nPos to the end makes any further Tokenize return empty. The message comes back as
    // the item text, and only the flag tells it apart from a real item.
    auto fail = [&](const char* message) {
        *failed = true;
        m_nPos = t.size();
        return std::string(message);
    };
    if (t[i] == '"') {
        for (size_t j = i + 1; j < t.size(); ++j) {
            const char c = t[j];
            if (c == '"') {
                m_nPos = j + 1;
                // Only a "+" right after the closing quote joins the next item.
                if (m_nPos < t.size() && t[m_nPos] == '+')
                    ++m_nPos;
                // The literal comes back with both quotes; ParseToken strips them.
                return t.substr(i, j + 1 - i);
            }
            if (c == ':' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|')
                return fail(kMsgLiteralChar);
        }
        return fail(kMsgNoRightQuote);
    }
    // An unquoted item must begin with a letter.
    if (!IsLetter(t[i]))
        return fail(kMsgInvalidChar);
    size_t j = i;
    while (j < t.size() && t[j] != '+') {
        if (!IsWordChar(t[j]))
            return fail(kMsgInvalidChar);
        ++j;
    }
    // The "+" is stepped over, but trailing spaces stay in the item. For example, "PNAME + FNAME"
    // gives "PNAME " and then "FNAME".
    m_nPos = j < t.size() ? j + 1 : j;
    return t.substr(i, j - i);
}

FileNameToken CFNameCustomize::ParseToken(std::string_view item, size_t itemOffset) const
{
    FileNameToken token;
    size_t lead = 0;
    while (lead < item.size() && item[lead] == ' ')
        ++lead;
    const std::string trimmed = kv::TrimBlanks(item);
    // base is the template offset of trimmed's first character, and the name and parameter offsets
    // build on it.
    const size_t base = itemOffset + lead;
    if (trimmed.empty())
        return token;
    if (trimmed[0] == '"') {
        token.index = FileNameToken::kLiteral;
        // A lone quote gives empty literal text.
        token.text = trimmed.size() >= 2 ? trimmed.substr(1, trimmed.size() - 2) : std::string();
        return token;
    }

    std::string head = trimmed;
    // The search starts at 1 because position 0 holds the name's first letter.
    const size_t open = trimmed.find('(', 1);
    const bool hasList = open != std::string::npos;
    if (hasList) {
        if (trimmed.back() != ')')
            return token;
        // The list must close the item and may hold only digits, "-" and at most one comma. For
        // example, "FNAME(0,8)" gives text "0", param1 0 and param2 8, while "DIGIT(0001)" gives
        // text "0001" and param1 1.
        const std::string content = trimmed.substr(open + 1, trimmed.size() - open - 2);
        size_t commas = 0;
        for (const char c : content) {
            if (c == ',')
                ++commas;
            else if (!IsDigit(c) && c != '-')
                return token;
        }
        if (commas > 1)
            return token;
        if (commas == 1) {
            const size_t comma = content.find(',');
            token.text = content.substr(0, comma);
            token.param1 = ReadNumber(token.text);
            token.param2 = ReadNumber(std::string_view(content).substr(comma + 1));
        } else {
            token.text = content;
            token.param1 = ReadNumber(content);
        }
        // These offsets bound the bracket's content in the template; WriteSequence replaces
        // exactly this range.
        token.paramBegin = base + open + 1;
        token.paramEnd = base + trimmed.size() - 1;
        head = kv::TrimBlanks(trimmed.substr(0, open));
    }

    size_t nameBegin = base;
    // The prefixes "U_", "L_" and "T_" select modes 0, 1 and 2. nameBegin moves past the prefix so
    // WriteSequence copies it back unchanged.
    if (head.size() >= 2 && head[1] == '_' && (head[0] == 'U' || head[0] == 'L' || head[0] == 'T')) {
        token.caseMode = head[0] == 'U' ? 0 : (head[0] == 'L' ? 1 : 2);
        head.erase(0, 2);
        nameBegin += 2;
    }
    // A trailing "-" or "_" becomes the separator that Format puts in place of "\", "/" and "." in
    // the value. The size check keeps a one-letter name from being emptied.
    if (head.size() >= 2 && (head.back() == '-' || head.back() == '_')) {
        token.separator = head.back();
        head.pop_back();
    }
    token.nameBegin = nameBegin;
    // nameEnd stops before a separator, so in "DIGIT-(5)" the "-(" falls between nameEnd and
    // paramBegin and survives the rewrite.
    token.nameEnd = nameBegin + head.size();

    // Names match without regard to case.
    const std::string name = kv::ToUpperAscii(head);
    int index = FileNameToken::kInvalid;
    for (int k = 0; k < FNK_COUNT; ++k)
        if (name == FileNameKeywords[k])
            index = k;
    if (index == FileNameToken::kInvalid)
        return token;
    // A number placeholder rejects a non-empty parameter, although "WIDTH()" passes.
    if (index >= FNK_WIDTH && !token.text.empty())
        return token;
    // DIGIT needs brackets holding exactly one number.
    if (index == FNK_DIGIT && (token.param2 != FileNameToken::kNotGiven || !hasList))
        return token;
    token.index = index;
    return token;
}

int CFNameCustomize::Parse()
{
    m_tokens.clear();
    m_strError.clear();
    m_nSequenceSeen = 0;
    // An empty template fails, and m_tokens stays cleared.
    if (m_strTemplate.empty()) {
        m_strError = kMsgEmpty;
        return 0;
    }
    bool failed = false;
    std::string item = NextToken(&failed);
    std::vector<FileNameToken> tokens;
    while (!item.empty()) {
        if (failed) {
            m_strError = item;
            return 0;
        }
        // m_nItemBegin still comes from the Tokenize call that returned this item.
        FileNameToken token = ParseToken(item, m_nItemBegin);
        if (token.index == FileNameToken::kInvalid) {
            m_strError = kMsgBadKeyword;
            return 0;
        }
        // The post-increment lets the first DIGIT through and rejects the second.
        if (token.index == FNK_DIGIT && m_nSequenceSeen++ > 0) {
            m_strError = kMsgTwoSequences;
            return 0;
        }
        tokens.push_back(std::move(token));
        item = Tokenize(&failed);
    }
    // On any failure m_tokens stays empty, because it was cleared on entry.
    m_tokens = std::move(tokens);
    return 1;
}

bool CFNameCustomize::HasSequence() const
{
    for (const FileNameToken& t : m_tokens)
        if (t.index == FNK_DIGIT)
            return true;
    return false;
}

void CFNameCustomize::WriteSequence(FileNameToken& digit, int64_t value)
{
    // The item is found by its place in the text, not by searching for
    // "DIGIT(": a literal may hold that text, and a separator may stand
    // between the name and its bracket.
    if (digit.nameEnd > digit.paramBegin || digit.paramEnd > m_strTemplate.size() ||
        digit.paramBegin > digit.paramEnd)
        return;
    // The width comes from the text as first parsed and never changes, so "0001" followed by 2
    // gives "0002", and 10000 simply grows longer.
    const std::string number = PaddedNumber(value, digit.text.size());
    // The rebuilt text is the part before the name, DIGIT in capitals (so "digit(1)" becomes
    // "DIGIT(…)"), the text between name and bracket content, the new number, and then the rest.
    std::string updated = m_strTemplate.substr(0, digit.nameBegin);
    updated += FileNameKeywords[FNK_DIGIT];
    updated.append(m_strTemplate, digit.nameEnd, digit.paramBegin - digit.nameEnd);
    updated += number;
    updated.append(m_strTemplate, digit.paramEnd, std::string::npos);
    // Only paramEnd moves, by the length change, so the next write replaces the number just
    // written.
    const int64_t shift = static_cast<int64_t>(number.size()) - static_cast<int64_t>(digit.paramEnd - digit.paramBegin);
    digit.paramEnd = static_cast<size_t>(static_cast<int64_t>(digit.paramEnd) + shift);
    m_strTemplate = std::move(updated);
}

std::string CFNameCustomize::Value(const FileNameToken& token, const FileNameUrl& picture,
                                   const FileNameUrl& referrer, const CImageInfo& info, std::string_view note,
                                   std::string_view taskName, std::string_view projectName,
                                   std::string_view fileDate)
{
    switch (token.index) {
    case FileNameToken::kLiteral: return token.text;
    case FNK_PNAME: return std::string(projectName);
    case FNK_TNAME: return std::string(taskName);
    case FNK_SITE: return SiteOf(picture.origin);
    case FNK_PATH: return picture.directory;
    case FNK_FNAME: return FileNameOf(picture.object);
    case FNK_EXT: return ExtensionOf(picture.object);
    case FNK_RSITE: return SiteOf(referrer.origin);
    case FNK_RPATH: return referrer.directory;
    case FNK_RFNAME: return FileNameOf(referrer.object);
    case FNK_REXT: return ExtensionOf(referrer.object);
    case FNK_NOTE: return std::string(note);
    case FNK_UID: return info.UniqueString();
    case FNK_FDATE: return std::string(fileDate);
    case FNK_DDATE: return Today();
    // The numbers are written in decimal; SIZE is whole kilobytes by integer division, so 1500
    // bytes gives "1".
    case FNK_WIDTH: return Decimal(info.m_nWidth);
    case FNK_HEIGHT: return Decimal(info.m_nHeight);
    case FNK_COLOR: return Decimal(info.m_nColorDepth);
    case FNK_DPI: return Decimal(info.m_nResolution);
    case FNK_TYPE: return TypeName(info.m_nType);
    case FNK_SIZE: return Decimal(info.m_nFileSize / 1024);
    default: return std::string();
    }
}

std::string CFNameCustomize::Format(const FileNameUrl& picture, std::string_view referrer, const CImageInfo& info,
                                    std::string_view note, std::string_view taskName,
                                    std::string_view projectName, std::string_view fileDate)
{
    // The referrer is split once for all tokens.
    const FileNameUrl referrerParts = FileNameUrl::FromUrl(referrer);
    std::string result;
    for (FileNameToken& token : m_tokens) {
        std::string value;
        if (token.index == FNK_DIGIT) {
            // The item gives the current number and then advances both param1 and the text. At
            // INT32_MAX it stops advancing, so that number repeats.
            const int32_t n = token.param1;
            value = PaddedNumber(n, token.text.size());
            if (n < INT32_MAX) {
                token.param1 = n + 1;
                WriteSequence(token, token.param1);
            }
        } else {
            value = Value(token, picture, referrerParts, info, note, taskName, projectName, fileDate);
        }
        // Only text placeholders are cut by their parameters; DIGIT's param1 is its counter.
        if (token.index >= FNK_PNAME && token.index <= FNK_DDATE)
            value = Substring(value, token.param1, token.param2);
        value = ApplyCase(std::move(value), token.caseMode);
        // Separators are swapped first, and then each character from the list below becomes "_".
        for (char& c : value) {
            if (token.separator != 0 && (c == '\\' || c == '/' || c == '.'))
                c = token.separator;
            switch (c) {
            case '*': case '?': case '<': case '>': case '|': case ';': case ':':
                c = '_';
                break;
            default:
                break;
            }
        }
        result += value;
    }
    return SafeRelativePath(result);
}

int CFNameCustomize::UndoSequence()
{
    for (FileNameToken& token : m_tokens) {
        if (token.index != FNK_DIGIT)
            continue;
        // If the last Format gave 5, param1 is 6; stepping back to 5 makes the next Format give 5
        // again. Nothing goes below INT32_MIN.
        if (token.param1 > INT32_MIN)
            --token.param1;
        WriteSequence(token, token.param1);
        return 1;
    }
    // 0 when the parsed template has no DIGIT.
    return 0;
}
