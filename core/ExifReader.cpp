/*
 * Reads a JPEG file's sections up to the image data and fills an ExifInfo from the comment
 * section, the frame header and the EXIF block. ReadExifBlock sets the byte order and the block
 * pointer through which ReadWord16, ReadWord32 and ValueAsNumber read, then walks the directories
 * with ReadDirectory, ReadDirectoryEntries and ReadTag. Every offset taken from the file is
 * checked against the block length before use, and FollowLink refuses any offset it has seen, so a
 * looping chain ends. Fail keeps the last error text and returns false.
 */
#include "core/ExifReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// TIFF field types 1..12 and the size of one value of each, in bytes.
enum Format {
    FMT_BYTE = 1, FMT_ASCII, FMT_SHORT, FMT_LONG, FMT_RATIONAL, FMT_SBYTE,
    FMT_UNDEFINED, FMT_SSHORT, FMT_SLONG, FMT_SRATIONAL, FMT_FLOAT, FMT_DOUBLE,
};
// Indexed by format code, with slot 0 unused: a RATIONAL (5) is 8 bytes.
constexpr unsigned kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

constexpr size_t kEntrySize = 12;
constexpr size_t kMaxCommentLength = 1000;
constexpr size_t kMaxUserComment = 199;

// Section length counts itself; frame header fields sit at offsets 3, 5 and 7.
constexpr size_t kFrameHeaderMinLength = 8;

bool IsFrameHeader(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Values come from the file, so a double may be far outside int or float, or NaN.
int32_t ToInt(double v)
{
    // NaN becomes 0 and values beyond the int32 range are clamped, so 1e12 gives 2147483647 and
    // the cast below never meets an out-of-range value.
    if (std::isnan(v))
        return 0;
    if (v <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

float ToFloat(double v)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    // Values past the float range become infinities of their sign instead of an overflowing
    // conversion.
    if (v > kMax)
        return std::numeric_limits<float>::infinity();
    if (v < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Inches per unit of a resolution unit value; false leaves the field as it was.
bool UnitFactor(double value, float& factor)
{
    // The value is truncated by ToInt first, so 3.7 counts as 3.
    switch (ToInt(value)) {
    case 1:
    case 2: factor = 1.0f; return true;                     // inch
    case 3: factor = 0.3937007874f; return true;            // centimetre
    case 4: factor = 0.03937007874f; return true;           // millimetre
    case 5: factor = 0.00003937007874f; return true;        // micrometre
    default: return false;
    }
}

} // namespace

CExifReader::CExifReader(ExifInfo* info)
{
    // With no record given, the reader fills one of its own, kept for its whole life.
    if (!info) {
        m_ownInfo = std::make_unique<ExifInfo>();
        info = m_ownInfo.get();
    }
    m_info = info;
}

CExifReader::~CExifReader() = default;

bool CExifReader::Fail(const char* message)
{
    // The text is cut to kMaxErrorLength characters; the false return lets callers write return
    // Fail(...).
    m_lastError.assign(message, std::min(std::strlen(message), kMaxErrorLength));
    return false;
}

bool CExifReader::ReadSections(FILE* file)
{
    m_lastError.clear();
    m_sections.clear();
    // A file that does not start with bytes FF D8 is not read, and no error text is set.
    if (getc(file) != 0xFF || getc(file) != 0xD8)
        return false;

    bool haveComment = false;
    // Only stored sections count towards kMaxSections; skipped ones (0xE0, an 0xE1 without "Exif",
    // a second comment) do not.
    while (m_sections.size() < static_cast<size_t>(kMaxSections)) {
        int marker = 0;
        // Fill bytes FF before a marker are skipped, and the first other byte is the marker. Seven
        // FF bytes in a row end reading without an error text.
        for (int fill = 0;; ++fill) {
            marker = getc(file);
            // End of file must not pass for a marker byte.
            if (marker == EOF)
                return Fail("Premature end of file?");
            if (marker != 0xFF)
                break;
            if (fill >= 6)
                return false;
        }

        const int high = getc(file);
        const int low = getc(file);
        if (high == EOF || low == EOF)
            return Fail("Premature end of file?");
        // The big-endian length counts its own two bytes, so 2 means an empty section and anything
        // less is invalid.
        const size_t length = (static_cast<size_t>(high) << 8) | static_cast<size_t>(low);
        if (length < 2)
            return Fail("invalid marker");

        Section section;
        section.marker = marker;
        try {
            section.data.resize(length);
        } catch (const std::bad_alloc&) {
            return Fail("Could not allocate memory");
        }
        // The length bytes are kept at data[0..1], so every reader below finds the payload from
        // data[2].
        section.data[0] = static_cast<uint8_t>(high);
        section.data[1] = static_cast<uint8_t>(low);
        if (fread(section.data.data() + 2, 1, length - 2, file) != length - 2)
            return Fail("Premature end of file?");

        switch (marker) {
        case 0xD9: // end of image before any image data
            return false;
        case 0xDA: // start of scan: the image data follows
            // The start-of-scan section itself is not stored, and reading stops before the image
            // data.
            return true;
        case 0xE0:
            continue;
        case 0xE1:
            // The payload is handed on from "Exif" onwards, so ReadExifBlock sees the six-byte
            // header it checks.
            if (length - 2 >= 4 && std::memcmp(section.data.data() + 2, "Exif", 4) == 0) {
                m_info->isExif = ReadExifBlock(section.data.data() + 2, length - 2);
                break;
            }
            continue;
        case 0xFE:
            // Only the first comment section is read; later ones are dropped unread and unstored.
            if (haveComment)
                continue;
            ReadComment(section.data);
            haveComment = true;
            break;
        default:
            if (IsFrameHeader(marker))
                ReadFrameHeader(section.data, marker);
            break;
        }
        m_sections.push_back(std::move(section));
    }
    return Fail("Too many sections in jpg file");
}

void CExifReader::ReadComment(const std::vector<uint8_t>& data)
{
    // At most offsets 2..998: 997 characters and the terminator.
    const size_t end = std::min(data.size(), kMaxCommentLength - 1);
    size_t out = 0;
    for (size_t i = 2; i < end; ++i) {
        const uint8_t ch = data[i];
        // A CR directly followed by LF is dropped, so CR LF becomes one LF. Any other byte below
        // 0x20 except LF and tab becomes '?'.
        if (ch == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            continue;
        const bool keep = ch >= 0x20 || ch == '\n' || ch == '\t';
        m_info->comment[out++] = keep ? static_cast<char>(ch) : '?';
    }
    m_info->comment[out] = 0;
}

void CExifReader::ReadFrameHeader(const std::vector<uint8_t>& data, int marker)
{
    // A frame header too short to hold its fields is left unread.
    if (data.size() < kFrameHeaderMinLength)
        return;
    // Height comes before width, each big-endian; isColor is set when the byte at offset 7 is 3.
    m_info->height = (data[3] << 8) | data[4];
    m_info->width = (data[5] << 8) | data[6];
    m_info->isColor = data[7] == 3;
    m_info->process = marker;
}

unsigned CExifReader::ReadWord16(size_t pos) const
{
    const uint8_t* p = m_block + pos;
    // In Motorola order, bytes 12 34 give 0x1234; in Intel order they give 0x3412.
    return m_motorolaOrder ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
}

uint32_t CExifReader::ReadWord32(size_t pos) const
{
    const uint8_t* p = m_block + pos;
    if (m_motorolaOrder)
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

double CExifReader::ValueAsNumber(size_t pos, int format) const
{
    // An unknown format, or a value that would run past the block's end, reads as 0; for example,
    // a DOUBLE starting 4 bytes before the end.
    if (format < 1 || format > 12 || uint64_t(pos) + kFormatSize[format] > m_blockLength)
        return 0;
    switch (format) {
    case FMT_BYTE: return m_block[pos];
    case FMT_SHORT: return ReadWord16(pos);
    case FMT_LONG: return ReadWord32(pos);
    case FMT_RATIONAL:
    case FMT_SRATIONAL: {
        const auto num = static_cast<int32_t>(ReadWord32(pos));
        const auto den = static_cast<int32_t>(ReadWord32(pos + 4));
        // 3/2 gives 1.5, and a zero denominator gives 0 rather than infinity or NaN.
        return den == 0 ? 0.0 : double(num) / double(den);
    }
    case FMT_SBYTE: return static_cast<int8_t>(m_block[pos]);
    case FMT_SSHORT: return static_cast<int16_t>(ReadWord16(pos));
    case FMT_SLONG: return static_cast<int32_t>(ReadWord32(pos));
    case FMT_FLOAT: {
        float v;
        std::memcpy(&v, m_block + pos, sizeof v);
        return v;
    }
    case FMT_DOUBLE: {
        double v;
        std::memcpy(&v, m_block + pos, sizeof v);
        return v;
    }
    default: return 0; // ASCII, UNDEFINED
    }
}

bool CExifReader::ReadExifBlock(const uint8_t* data, size_t length)
{
    // Reset for every block because the user comment and the dimension tags write only when
    // present, and m_largestDimension accumulates a maximum.
    m_info->flashUsed = 0;
    std::memset(m_info->comment, 0, sizeof m_info->comment);
    m_largestDimension = 0;

    if (length < 6 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return Fail("Incorrect Exif header");
    if (length >= 8 && data[6] == 'I' && data[7] == 'I')
        m_motorolaOrder = false;
    else if (length >= 8 && data[6] == 'M' && data[7] == 'M')
        m_motorolaOrder = true;
    else
        return Fail("Invalid Exif alignment marker.");

    // Offsets inside the block count from the TIFF header at offset 6.
    m_block = data;
    m_blockLength = length;
    m_base = 6;
    m_visitedDirectories.clear();
    bool ok = false;
    // The word at block offset 8 must be 42, and the first-directory offset at block offset 10
    // must lie in 8..16. Even so, the directory is always read at TIFF offset 8 (block offset 14).
    if (length < 10 || ReadWord16(8) != 42) {
        Fail("Invalid Exif start (1)");
    } else if (length < 14 || ReadWord32(10) < 8 || ReadWord32(10) > 16) {
        Fail("Suspicious offset of first IFD value");
    } else {
        // The first directory is read right after the header, at offset 8.
        m_visitedDirectories.push_back(8);
        ok = ReadDirectory(m_base + 8, 0);
    }
    // Cleared before returning, so the reader keeps no pointer into the section's buffer after
    // this call.
    m_block = nullptr;
    m_blockLength = 0;
    if (!ok)
        return false;

    // Derived as largest dimension times units over resolution: 3000 × 1.0 / 1000 gives 3.0. The
    // field is left unset when focalPlaneXRes is 0.
    if (m_info->focalPlaneXRes != 0)
        m_info->ccdWidth = ToFloat(double(m_largestDimension) * m_info->focalPlaneUnits /
                                   m_info->focalPlaneXRes);
    return true;
}

bool CExifReader::FollowLink(uint32_t offset, size_t& start)
{
    // A directory read before (a link looping back) is refused like a link
    // outside the block; so is nesting deeper than any real file has.
    if (uint64_t(m_base) + offset >= m_blockLength ||
        std::find(m_visitedDirectories.begin(), m_visitedDirectories.end(), offset) !=
            m_visitedDirectories.end())
        return Fail("Illegal subdirectory link");
    // Offsets are kept relative to the TIFF header, the same form as the 8 pushed for the first
    // directory.
    m_visitedDirectories.push_back(offset);
    start = m_base + offset;
    return true;
}

bool CExifReader::ReadDirectory(size_t start, int depth)
{
    uint32_t next = 0;
    if (!ReadDirectoryEntries(start, depth, next))
        return false;
    if (next == 0)
        return true;
    size_t pos = 0;
    if (!FollowLink(next, pos))
        return false;
    // The chain of following directories is walked here rather than by
    // recursion; a failure inside one of them ends the chain but not this
    // directory.
    while (ReadDirectoryEntries(pos, depth, next) && next != 0 && FollowLink(next, pos)) {
    }
    return true;
}

bool CExifReader::ReadDirectoryEntries(size_t start, int depth, uint32_t& next)
{
    next = 0;
    if (uint64_t(start) + 2 > m_blockLength)
        return Fail("Illegally sized directory");
    const unsigned count = ReadWord16(start);
    // Each entry is 12 bytes after a 2-byte count, so 3 entries starting at 20 end at 58. The
    // whole directory must fit in the block before any entry is read.
    const uint64_t end = uint64_t(start) + 2 + kEntrySize * count;
    if (end > m_blockLength)
        return Fail("Illegally sized directory");

    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = start + 2 + kEntrySize * i;
        const unsigned tag = ReadWord16(entry);
        const unsigned format = ReadWord16(entry + 2);
        const uint32_t components = ReadWord32(entry + 4);
        // An unknown format code fails this directory and ends the rest of its chain.
        if (format < 1 || format > 12)
            return Fail("Illegal format code in EXIF dir");
        const uint64_t byteCount = uint64_t(components) * kFormatSize[format];
        size_t valuePos = entry + 8;
        // Values of up to 4 bytes sit in the entry itself; larger ones lie at an offset from the
        // TIFF header. For example, 3 SHORTs (6 bytes) are read through the offset.
        if (byteCount > 4) {
            const uint32_t offset = ReadWord32(entry + 8);
            if (uint64_t(m_base) + offset + byteCount > m_blockLength)
                return Fail("Illegal pointer offset value in EXIF.");
            valuePos = m_base + offset;
        }
        // ReadTag returns false only for a refused sub-directory link, and that stops this
        // directory's remaining entries.
        if (!ReadTag(tag, static_cast<int>(format), valuePos, byteCount, depth))
            return false;
    }

    // A directory that ends right at the block's end has no room for a link.
    if (end + 4 <= m_blockLength)
        next = ReadWord32(static_cast<size_t>(end));
    return true;
}

void CExifReader::CopyText(char* field, size_t fieldSize, size_t pos, uint64_t byteCount) const
{
    // Copies at most fieldSize − 1 bytes, stopping at a zero, and zeroes the rest, so the field
    // always ends with a terminator.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(byteCount, fieldSize - 1));
    size_t i = 0;
    for (; i < n && m_block[pos + i] != 0; ++i)
        field[i] = static_cast<char>(m_block[pos + i]);
    std::memset(field + i, 0, fieldSize - i);
}

void CExifReader::ReadUserComment(size_t pos, uint64_t byteCount)
{
    const uint8_t* value = m_block + pos;
    size_t n = static_cast<size_t>(byteCount);
    // Trailing blanks are cut first. "ASCII", three zero bytes, "Hello" and blanks trims to n 13,
    // starts at 8 and copies "Hello".
    while (n > 0 && value[n - 1] == ' ')
        --n;
    size_t from = 0;
    if (n >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
        // The text starts at the first of bytes 5..9 that is neither 0 nor blank.
        from = n;
        for (size_t i = 5; i < 10 && i < n; ++i) {
            if (value[i] != 0 && value[i] != ' ') {
                from = i;
                break;
            }
        }
        // A header with no text in bytes 5..9 leaves the comment as it was.
        if (from == n)
            return;
    }
    size_t len = 0;
    while (from + len < n && len < kMaxUserComment && value[from + len] != 0)
        ++len;
    // At most 199 bytes are copied into a zeroed field, so it stays terminated and replaces
    // whatever the field held.
    std::memset(m_info->comment, 0, sizeof m_info->comment);
    std::memcpy(m_info->comment, value + from, len);
}

bool CExifReader::ReadTag(unsigned tag, int format, size_t valuePos, uint64_t byteCount, int depth)
{
    ExifInfo& info = *m_info;
    const auto number = [&] { return ValueAsNumber(valuePos, format); };
    float factor = 0;
    switch (tag) {
    case 0x010F: CopyText(info.cameraMake, sizeof info.cameraMake, valuePos, byteCount); break;
    case 0x0110: CopyText(info.cameraModel, sizeof info.cameraModel, valuePos, byteCount); break;
    case 0x0112:
        info.orientation = ToInt(number());
        // An orientation outside 1..8, such as 9, is stored as 0, and its error text is kept.
        if (info.orientation < 1 || info.orientation > 8) {
            Fail("Undefined rotation value"); // reading goes on
            info.orientation = 0;
        }
        break;
    case 0x011A: info.xResolution = ToFloat(number()); break;
    case 0x011B: info.yResolution = ToFloat(number()); break;
    case 0x0128:
        if (UnitFactor(number(), factor))
            info.resolutionUnit = factor;
        break;
    case 0x829A: info.exposureTime = ToFloat(number()); break;
    case 0x829D: info.aperture = ToFloat(number()); break;
    case 0x8822: info.exposureProgram = ToInt(number()); break;
    case 0x8827: {
        // Some cameras store the ISO speed divided by 200.
        const int32_t iso = ToInt(number());
        // For example, 2 becomes 400, while 100 is kept.
        info.isoEquivalent = iso < 50 ? ToInt(iso * 200.0) : iso;
        break;
    }
    case 0x9000: CopyText(info.version, sizeof info.version, valuePos, byteCount); break;
    case 0x9003: CopyText(info.dateTime, sizeof info.dateTime, valuePos, byteCount); break;
    case 0x9102: info.compressionLevel = ToInt(number()); break;
    case 0x9201: // shutter speed value (APEX)
        // Sets the exposure time only if no earlier tag did: a value of 5 gives 1/32 s. A later
        // 0x829A tag still overwrites it.
        if (info.exposureTime == 0)
            info.exposureTime = ToFloat(1.0 / std::exp2(number()));
        break;
    case 0x9202: // aperture value and largest aperture (APEX)
    case 0x9205:
        // A value of 4 gives 2^2, so f/4. It is set only while aperture is still 0, so of these
        // two tags the first one read wins.
        if (info.aperture == 0)
            info.aperture = ToFloat(std::exp2(number() / 2));
        break;
    case 0x9203: info.brightness = ToFloat(number()); break;
    case 0x9204: info.exposureBias = ToFloat(number()); break;
    case 0x9206: info.distance = ToFloat(number()); break;
    case 0x9207: info.meteringMode = ToInt(number()); break;
    case 0x9208: info.whiteBalance = ToInt(number()); break;
    // Only the low three bits count: 0x10 gives 0 and 0x01 gives 1.
    case 0x9209: info.flashUsed = (ToInt(number()) & 7) != 0; break;
    case 0x920A: info.focalLength = ToFloat(number()); break;
    case 0x9286: ReadUserComment(valuePos, byteCount); break;
    case 0xA002: {
        const int32_t v = ToInt(number());
        // Keeps the larger of the field's current value and the tag's; m_largestDimension feeds
        // the ccdWidth formula.
        info.width = std::max(info.width, v);
        m_largestDimension = std::max(m_largestDimension, v);
        break;
    }
    case 0xA003: {
        const int32_t v = ToInt(number());
        info.height = std::max(info.height, v);
        m_largestDimension = std::max(m_largestDimension, v);
        break;
    }
    case 0xA20E: info.focalPlaneXRes = ToFloat(number()); break;
    case 0xA20F: info.focalPlaneYRes = ToFloat(number()); break;
    case 0xA210:
        if (UnitFactor(number(), factor))
            info.focalPlaneUnits = factor;
        break;
    case 0x8769: // EXIF sub-directory
    case 0xA005: // interoperability sub-directory
    {
        size_t start = 0;
        // Depth is capped at kMaxDirectoryDepth, which also bounds the recursion through
        // ReadDirectory.
        if (depth + 1 >= kMaxDirectoryDepth)
            return Fail("Illegal subdirectory link");
        // The value holds a 32-bit offset from the TIFF header; a refused link ends this
        // directory.
        if (!FollowLink(ReadWord32(valuePos), start))
            return false;
        // A failure inside the sub-directory does not end this one.
        ReadDirectory(start, depth + 1);
        break;
    }
    default: break;
    }
    return true;
}
