/*
 * Identifies downloaded files. Analyze clears the header fields, takes a type from the name's
 * extension, then tests kSignatures against the first bytes. The first match picks the type and,
 * for picture formats, a Read*Header member that fills width, height, depth, frames and
 * resolution. A reader result of -1 or IMGTYPE_UNKNOWN turns the type into unknown. Except for
 * IMGTYPE_OTHER and executables, MakeUniqueString then hashes the decimal file size plus up to
 * 8192 data bytes in m_workBuffer, and the detected type's extension is appended. The TIFF reader
 * shares byte order and field type with its helpers through member state.
 */
#include "core/ImageInfo.h"

#include "platform/file/UniqueFd.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

struct ExtensionType {
    const char* ext;
    int type;
};

// Extensions compared after lower-casing; any other extension is IMGTYPE_OTHER.
constexpr ExtensionType kExtensions[] = {
    {".jpg", IMGTYPE_JPEG}, {".jpeg", IMGTYPE_JPEG}, {".jpe", IMGTYPE_JPEG},
    {".jif", IMGTYPE_JPEG}, {".jfif", IMGTYPE_JPEG}, {".bmp", IMGTYPE_BMP},
    {".dib", IMGTYPE_BMP},  {".rle", IMGTYPE_BMP},   {".gif", IMGTYPE_GIF},
    {".tif", IMGTYPE_TIFF}, {".tiff", IMGTYPE_TIFF}, {".xif", IMGTYPE_TIFF},
    {".pcx", IMGTYPE_PCX},  {".dcx", IMGTYPE_PCX},   {".png", IMGTYPE_PNG},
    {".mov", IMGTYPE_MOV},  {".avi", IMGTYPE_AVI},   {".mpg", IMGTYPE_MPEG},
    {".mpe", IMGTYPE_MPEG}, {".mpeg", IMGTYPE_MPEG}, {".rm", IMGTYPE_RM},
    {".ram", IMGTYPE_RM},   {".asf", IMGTYPE_ASF},   {".asx", IMGTYPE_ASF},
};

// Extension of the unique name by detected type; other types get none.
constexpr ExtensionType kUniqueExtensions[] = {
    {".bmp", IMGTYPE_BMP},  {".gif", IMGTYPE_GIF}, {".jpg", IMGTYPE_JPEG}, {".tif", IMGTYPE_TIFF},
    {".pcx", IMGTYPE_PCX},  {".png", IMGTYPE_PNG}, {".avi", IMGTYPE_AVI},  {".mpg", IMGTYPE_MPEG},
    {".rm", IMGTYPE_RM},    {".asf", IMGTYPE_ASF},
};

using HeaderReader = int (CImageInfo::*)(const unsigned char*, size_t);

// A prefix, the type it implies and an optional header reader that Analyze calls through a member
// pointer.
struct Signature {
    std::string_view bytes;
    int type;
    HeaderReader reader; // null: no header to read
};

using namespace std::string_view_literals;

// Content signatures in the order they are tested, compared without regard to
// case. IMGTYPE_EXE ends the analysis at once.
const Signature kSignatures[] = {
    {"BA"sv, IMGTYPE_BMP, &CImageInfo::ReadBmpHeader},
    {"BM"sv, IMGTYPE_BMP, &CImageInfo::ReadBmpHeader},
    {"IC"sv, IMGTYPE_BMP, &CImageInfo::ReadBmpHeader},
    {"PI"sv, IMGTYPE_BMP, &CImageInfo::ReadBmpHeader},
    {"CI"sv, IMGTYPE_BMP, &CImageInfo::ReadBmpHeader},
    {"CP"sv, IMGTYPE_BMP, &CImageInfo::ReadBmpHeader},
    {"GIF"sv, IMGTYPE_GIF, &CImageInfo::ReadGifHeader},
    {"MM\0*"sv, IMGTYPE_TIFF, &CImageInfo::ReadTiffHeader},
    {"II*\0"sv, IMGTYPE_TIFF, &CImageInfo::ReadTiffHeader},
    {"\xFF\xD8\xFF"sv, IMGTYPE_JPEG, &CImageInfo::ReadJpegHeader},
    {"\x89PNG\r\n\x1A\n"sv, IMGTYPE_PNG, &CImageInfo::ReadPngHeader},
    {"\x8AMNG\r\n\x1A\n"sv, IMGTYPE_PNG, &CImageInfo::ReadPngHeader},
    {"\x0A\x02"sv, IMGTYPE_PCX, &CImageInfo::ReadPcxHeader},
    {"\x0A\x05"sv, IMGTYPE_PCX, &CImageInfo::ReadPcxHeader},
    {"\xB1\x68\xDE\x3A"sv, IMGTYPE_PCX, &CImageInfo::ReadPcxHeader},
    {"MZ"sv, IMGTYPE_EXE, nullptr},
    {"\0\0\0\x01"sv, IMGTYPE_MPEG, nullptr},
    {"RIFF"sv, IMGTYPE_AVI, nullptr},
    {".RMF"sv, IMGTYPE_RM, nullptr},
    {"\x30\x26\xB2\x75"sv, IMGTYPE_ASF, nullptr},
};

// ReadPngHeader compares against this exactly, because Analyze's signature match ignores ASCII
// case.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Big-endian reads; the caller must already have checked that the bytes lie inside the data. Bytes
// 0x01 0x02 give 258.
inline uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
// Little-endian reads; bytes 0x01 0x02 give 513.
inline uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const unsigned char* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// True when [offset, offset + size) lies inside a buffer of len bytes; the
// sum cannot wrap because it is formed in 64 bits from 32-bit values.
inline bool Fits(uint64_t offset, uint64_t size, size_t len)
{
    // Offset 10, size 4, len 12: 10 <= 12, but 4 <= 2 fails, so the range does not fit.
    return offset <= len && size <= len - offset;
}

// TIFF field types and their sizes in bytes.
enum : uint16_t { TIFF_BYTE = 1, TIFF_ASCII = 2, TIFF_SHORT = 3, TIFF_LONG = 4, TIFF_RATIONAL = 5 };

// An unknown type gives 0, so GetTagValue computes a size of 0 and takes an empty value from the
// entry itself.
uint32_t TiffTypeSize(uint16_t type)
{
    switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII: return 1;
    case TIFF_SHORT: return 2;
    case TIFF_LONG: return 4;
    case TIFF_RATIONAL: return 8;
    default: return 0;
    }
}

// Caps how many bytes of an out-of-line TIFF value are bounds-checked and read. A BitsPerSample
// array of more than 31 shorts is cut short.
constexpr size_t kMaxTiffValueBytes = 63;

// Truncates toward zero; values beyond int32 (only from hostile data) saturate
// instead of being undefined.
int32_t TruncToInt32(double v)
{
    // The comparisons are negated so that NaN also fails the first test and becomes INT32_MIN.
    if (!(v > -2147483649.0))
        return INT32_MIN;
    if (!(v < 2147483648.0))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

} // namespace

// 16 characters for the decimal size plus 8192 data bytes fit in the 9216-byte buffer that
// MakeUniqueString fills.
CImageInfo::CImageInfo()
    : m_workBuffer(kWorkBufferSize)
{
}

CImageInfo::~CImageInfo() = default;

// Both sides are lowered before comparing and the difference of the lowered bytes is returned. So
// data "gif" matches the signature "GIF".
int CImageInfo::CompareBytes(const void* a, const void* b, size_t n)
{
    const unsigned char* pa = static_cast<const unsigned char*>(a);
    const unsigned char* pb = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(kv::ToLowerAscii(static_cast<char>(pa[i])));
        const int cb = static_cast<unsigned char>(kv::ToLowerAscii(static_cast<char>(pb[i])));
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

int CImageInfo::GetTypeFromName(std::string_view name)
{
    // Cleared first, so an empty name, or one with no base name, leaves m_strFileName empty.
    m_strFileName.clear();
    if (name.empty())
        return IMGTYPE_OTHER;

    // A URL's fragment, parameters and query are not part of the file name.
    for (char cut : {'#', ';', '?'}) {
        const size_t at = name.find(cut);
        if (at != std::string_view::npos)
            name = name.substr(0, at);
    }

    // Split like the Windows run-time's _splitpath: a drive "X:", the folder up
    // to the last "/" or "\", and the extension from the last ".".
    if (name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    // "C:\pics\cat.JPG" loses its drive, then everything up to the last backslash, leaving
    // "cat.JPG".
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Only the last dot counts: "a.tar.gz" gives base "a.tar" and extension ".gz". ".png" alone
    // has an empty base and so returns IMGTYPE_OTHER.
    const size_t dot = name.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);

    if (base.empty())
        return IMGTYPE_OTHER;
    // Stored before the extension test, so a name without an extension is still recorded.
    m_strFileName = kv::CutToFieldSize(name, kMaxFileName);
    if (ext.empty())
        return IMGTYPE_OTHER;

    // ".JPG" is lowered to ".jpg", which maps to IMGTYPE_JPEG.
    const std::string lower = kv::ToLowerAscii(ext);
    for (const ExtensionType& e : kExtensions)
        if (lower == e.ext)
            return e.type;
    return IMGTYPE_OTHER;
}

int CImageInfo::Analyze(std::string_view name, const void* data, size_t len)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Null data counts as zero bytes: no signature matches, and the unique string hashes only the
    // size.
    if (!bytes)
        len = 0;

    // Reset because readers set only the fields they find; otherwise values from an earlier
    // analysis would survive.
    m_nColorDepth = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nFrames = 0;
    m_nResolution = 0;
    m_nType = IMGTYPE_UNKNOWN;
    m_strUniqueName.clear();
    // The name's type is used only to choose between IMGTYPE_OTHER and IMGTYPE_UNKNOWN when no
    // signature matches.
    const int typeByName = GetTypeFromName(name);

    const Signature* found = nullptr;
    // The first match in table order wins. A signature longer than the data is never tested.
    for (const Signature& sig : kSignatures) {
        if (len >= sig.bytes.size() && CompareBytes(bytes, sig.bytes.data(), sig.bytes.size()) == 0) {
            found = &sig;
            break;
        }
    }

    int type;
    if (!found) {
        // No signature, but a known extension (such as a truncated ".jpg"), gives IMGTYPE_UNKNOWN,
        // which still gets a unique string. An unknown extension gives IMGTYPE_OTHER and none.
        type = typeByName == IMGTYPE_OTHER ? IMGTYPE_OTHER : IMGTYPE_UNKNOWN;
    } else if (found->type == IMGTYPE_EXE) {
        // An executable: no header and no unique string; the type field stays unknown.
        return IMGTYPE_EXE;
    } else {
        type = found->type;
        if (found->reader) {
            // IMGTYPE_MORE_DATA keeps the signature's type, so a truncated header still counts as
            // that format, with only the fields read so far.
            const int rc = (this->*found->reader)(bytes, len);
            if (rc == -1 || rc == IMGTYPE_UNKNOWN)
                type = IMGTYPE_UNKNOWN;
        }
    }
    m_nType = static_cast<int16_t>(type);

    if (type != IMGTYPE_OTHER) {
        // Uses m_nFileSize as the caller set it. Every signature type except the executable has an
        // extension entry. IMGTYPE_UNKNOWN gets the bare 22 characters.
        m_strUniqueName = MakeUniqueString(m_nFileSize, bytes, len);
        for (const ExtensionType& e : kUniqueExtensions)
            if (e.type == type)
                m_strUniqueName += e.ext;
    }
    return type;
}

std::string CImageInfo::MakeUniqueString(int32_t fileSize, const void* data, size_t len)
{
    char* buf = reinterpret_cast<char*>(m_workBuffer.data());
    // Writes the size in decimal without a terminator, e.g. 1234 as "1234". The data bytes follow
    // directly after it.
    const auto [end, ec] = std::to_chars(buf, buf + 16, fileSize);
    (void)ec; // an int32 always fits in 16 characters
    size_t used = static_cast<size_t>(end - buf);
    // The data is capped at 8192 bytes, so size text plus data stays within the 9216-byte buffer.
    const size_t take = data ? std::min(len, kUniqueDataBytes) : 0;
    if (take)
        std::memcpy(m_workBuffer.data() + used, data, take);
    used += take;

    unsigned char digest[CMD5::kDigestSize];
    m_md5.Digest(m_workBuffer.data(), used, digest);
    char text[CBase64::EncodedSize(CMD5::kDigestSize)];
    m_base64.Encode(digest, sizeof digest, text);

    // Base64 of the 16-byte digest has 22 significant characters before padding; only those are
    // kept.
    std::string unique(text, kUniqueStringLength);
    // '/' becomes '-' so the string can be used in file and folder names; '+' is left as it is.
    std::replace(unique.begin(), unique.end(), '/', '-');
    return unique;
}

std::string CImageInfo::FileUniqueString(const std::string& path, int32_t fileSize, std::string* data,
                                         struct stat* opened)
{
    // Only a regular file is read: a pipe would block, a link lead elsewhere.
    struct stat st {};
    // lstat rejects links and non-regular files before opening. O_NOFOLLOW and O_NONBLOCK keep the
    // open itself from following a link or waiting on a FIFO if the path changed between the
    // checks.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    kv::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen())
        return std::string();
    // The descriptor overload checks again with fstat, on the file actually opened.
    return FileUniqueString(fd.Get(), fileSize, data, opened);
}

std::string CImageInfo::FileUniqueString(int fd, int32_t fileSize, std::string* data, struct stat* opened)
{
    struct stat st {};
    // A negative descriptor, a failed fstat or a non-regular file gives an empty string.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    std::string bytes(kUniqueDataBytes, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        // pread at an explicit offset leaves the descriptor's position alone. Short reads loop and
        // EINTR is retried.
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::string();
        // End of file: a file shorter than 8192 bytes hashes only what it has.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Trimmed so the hash covers exactly the bytes read, as Analyze would over a download's first
    // bytes.
    bytes.resize(got);
    std::string unique = MakeUniqueString(fileSize, bytes.data(), bytes.size());
    // The bytes are moved out only after hashing, so the hash is unaffected.
    if (data)
        *data = std::move(bytes);
    if (opened)
        *opened = st;
    return unique;
}

// --- JPEG --------------------------------------------------------------------

int CImageInfo::ReadJpegHeader(const unsigned char* data, size_t len)
{
    if (len < 2)
        return IMGTYPE_MORE_DATA;
    if (data[0] != 0xFF || data[1] != 0xD8)
        return IMGTYPE_UNKNOWN;
    m_nFrames = 1;
    m_nResolution = 0;

    // Each pass skips to the next 0xFF, then over any run of 0xFF fill bytes; the byte after that
    // is the marker.
    size_t pos = 2;
    for (;;) {
        while (pos < len && data[pos] != 0xFF)
            ++pos;
        while (pos < len && data[pos] == 0xFF)
            ++pos;
        if (pos >= len)
            return IMGTYPE_MORE_DATA;
        const unsigned char marker = data[pos++];
        // seg points at the segment's length field, which counts itself. So pos += segLen lands on
        // the next marker: pos 20, segLen 16 gives 36.
        if (!Fits(pos, 2, len))
            return IMGTYPE_MORE_DATA;
        // From here positions count from the first byte of the segment length.
        const unsigned char* seg = data + pos;
        const uint16_t segLen = Be16(seg);
        // With a length of 0 or 1 the scan would not move past the length field.
        if (segLen < 2)
            return -1;

        if (marker == 0xE0) {
            if (Fits(pos, 16, len)) {
                // Unit byte at seg[9], horizontal density at seg[10]. For unit 2, density 118
                // gives 118 / 0.3936 = 299.8, truncated to 299.
                const unsigned unit = seg[9];
                const unsigned density = Be16(seg + 10);
                if (unit == 0)
                    m_nResolution = 96;
                else if (unit == 1)
                    m_nResolution = static_cast<int32_t>(density);
                else if (unit == 2) // dots per centimetre
                    m_nResolution = static_cast<int32_t>(density / 0.3936);
            }
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            // Start of frame (the other C-markers are tables and a reserved one).
            if (Fits(pos, 8, len)) {
                // The precision byte is at seg[2], height at seg[3], width at seg[5] and the
                // component count at seg[7]. Depth is precision times components: 8 × 3 = 24. The
                // first frame found ends the scan.
                m_nHeight = Be16(seg + 3);
                m_nWidth = Be16(seg + 5);
                m_nColorDepth = static_cast<uint16_t>(seg[2] * seg[7]);
                return 0;
            }
        }
        pos += segLen; // pos <= len and segLen < 65536: no wrap
    }
}

// --- BMP ---------------------------------------------------------------------

int CImageInfo::ReadBmpHeader(const unsigned char* data, size_t len)
{
    constexpr size_t kShortHeader = 26; // file header + 12-byte core header
    constexpr size_t kInfoHeader = 54;  // file header + 40-byte info header
    if (len < kShortHeader)
        return IMGTYPE_MORE_DATA;
    // Only an exact "BM" passes. Other prefixes that Analyze routes here, and a lower-case "bm",
    // return IMGTYPE_UNKNOWN, which Analyze turns into an unknown type.
    if (data[0] != 'B' || data[1] != 'M')
        return IMGTYPE_UNKNOWN;

    // A header size of 12 at offset 14 selects the core layout with 16-bit fields. Depth is planes
    // times bits per pixel: 1 × 24 = 24.
    if (Le32(data + 14) == 12) {
        m_nWidth = Le16(data + 18);
        m_nHeight = Le16(data + 20);
        m_nColorDepth = static_cast<uint16_t>(uint32_t{Le16(data + 22)} * Le16(data + 24));
        m_nResolution = 0;
    } else {
        if (len < kInfoHeader)
            return IMGTYPE_MORE_DATA;
        m_nWidth = static_cast<int32_t>(Le32(data + 18));
        m_nHeight = static_cast<int32_t>(Le32(data + 22)); // negative: stored top-down
        m_nColorDepth = Le16(data + 28);
        const int32_t pixelsPerMetre = static_cast<int32_t>(Le32(data + 38));
        // 3780 pixels per metre gives 3780 / 39.36 = 96.03, truncated to 96.
        m_nResolution = static_cast<int32_t>(pixelsPerMetre / 39.36);
    }
    m_nFrames = 1;
    return 0;
}

// --- GIF ---------------------------------------------------------------------

int CImageInfo::ReadGifHeader(const unsigned char* data, size_t len)
{
    constexpr size_t kScreenDescriptorEnd = 13;
    if (len < kScreenDescriptorEnd)
        return IMGTYPE_MORE_DATA;
    m_nWidth = Le16(data + 6);
    m_nHeight = Le16(data + 8);
    const unsigned flags = data[10];
    // The low three bits plus one: flags 0xF7 give a depth of 8.
    m_nColorDepth = static_cast<uint16_t>((flags & 7) + 1);
    m_nResolution = 0;
    m_nFrames = 0;

    // Every step forward is bounded (at most 768 + 256 bytes) and pos never
    // exceeds len by more than that before it is compared, so size_t cannot wrap.
    size_t pos = kScreenDescriptorEnd;
    if (flags & 0x80)
        pos += 3u << ((flags & 7) + 1);

    // Skips a chain of sub-blocks ending with an empty one.
    auto skipSubBlocks = [&]() -> bool {
        for (;;) {
            if (pos >= len)
                return false;
            const size_t n = data[pos++];
            if (n == 0)
                return true;
            pos += n;
        }
    };

    for (;;) {
        if (pos >= len)
            return IMGTYPE_MORE_DATA;
        switch (data[pos]) {
        case '!': // extension: introducer, label, sub-blocks
            // Skips the introducer and the label byte.
            pos += 2;
            if (!skipSubBlocks())
                return IMGTYPE_MORE_DATA;
            break;
        case ',': { // image descriptor: 9 bytes after the separator
            // Counted before the bounds check, so a truncated descriptor still counts as a frame.
            ++m_nFrames;
            if (!Fits(pos, 10, len))
                return IMGTYPE_MORE_DATA;
            // The packed byte at pos + 9 tells whether a local colour table follows.
            const unsigned localFlags = data[pos + 9];
            pos += 10;
            if (localFlags & 0x80)
                pos += 3u << ((localFlags & 7) + 1);
            pos += 1; // LZW minimum code size
            if (!skipSubBlocks())
                return IMGTYPE_MORE_DATA;
            break;
        }
        case ';': // trailer
            return 0;
        default:
            // An unexpected byte ends the scan: accepted after at least one image, otherwise the
            // data is not taken as this format.
            return m_nFrames > 0 ? 0 : IMGTYPE_UNKNOWN;
        }
        // Two images are enough, so m_nFrames never goes above 2.
        if (m_nFrames >= 2)
            return 0;
    }
}

// --- TIFF --------------------------------------------------------------------

uint16_t CImageInfo::GetShort(const unsigned char* p) const
{
    // m_bTiffBigEndian is set by ReadTiffHeader before any read.
    return m_bTiffBigEndian ? Be16(p) : Le16(p);
}

uint32_t CImageInfo::GetLong(const unsigned char* p) const
{
    return m_bTiffBigEndian ? Be32(p) : Le32(p);
}

int CImageInfo::GetTagValue(const unsigned char* data, size_t len, const unsigned char* entry,
                            const unsigned char** value, size_t* valueLen) const
{
    // Count times type size, in 64 bits so a huge count cannot wrap. Two SHORTs (4 bytes) stand in
    // the entry at entry + 8; three (6 bytes) are at the offset. m_nTiffFieldType must be set by
    // the caller first.
    const uint64_t size = uint64_t{GetLong(entry + 4)} * TiffTypeSize(m_nTiffFieldType);
    if (size <= 4) {
        *value = entry + 8;
        *valueLen = static_cast<size_t>(size);
        return 0;
    }
    const uint64_t offset = GetLong(entry + 8);
    // Only the first 63 bytes are checked and returned, so a count of a billion LONGs still needs
    // just 63 bytes inside the data.
    const size_t used = static_cast<size_t>(std::min<uint64_t>(size, kMaxTiffValueBytes));
    if (!Fits(offset, used, len))
        return IMGTYPE_MORE_DATA;
    *value = data + offset;
    *valueLen = used;
    return 0;
}

int CImageInfo::ReadTiffHeader(const unsigned char* data, size_t len)
{
    if (len < 8)
        return IMGTYPE_MORE_DATA;
    // Any start other than "II" or "MM" returns IMGTYPE_UNKNOWN.
    if (data[0] == 'I' && data[1] == 'I')
        m_bTiffBigEndian = false;
    else if (data[0] == 'M' && data[1] == 'M')
        m_bTiffBigEndian = true;
    else
        return IMGTYPE_UNKNOWN;
    m_nFrames = 1;
    m_nResolution = 0;

    // The offset of the first directory is at byte 4. The directory starts with a 2-byte entry
    // count.
    const uint64_t dir = GetLong(data + 4);
    if (!Fits(dir, 2, len))
        return IMGTYPE_MORE_DATA;
    const unsigned entries = GetShort(data + dir);

    int64_t bitSum = 0;
    int64_t lastBits = 0;
    int64_t bitValues = 0;
    int64_t samplesPerPixel = 1;
    // A missing resolution tag keeps -1 / -1, which the ratio below turns into 1.
    int64_t xNum = -1, xDen = -1, yNum = -1, yDen = -1; // missing: -1 / -1
    // Used when tag 296 is absent: resolution is then taken from the X ratio.
    unsigned unit = 2;
    int tagsRead = 0;

    // Each 12-byte entry is bounds-checked. The loop stops after seven wanted tags.
    for (unsigned i = 0; i < entries && tagsRead < 7; ++i) {
        const uint64_t at = dir + 2 + uint64_t{12} * i;
        if (!Fits(at, 12, len))
            return IMGTYPE_MORE_DATA;
        const unsigned char* entry = data + at;
        const uint16_t tag = GetShort(entry);
        // Kept in the member because GetTagValue reads the type from there.
        m_nTiffFieldType = GetShort(entry + 2);

        // Only these seven tags are read, each with the field types it may have.
        const uint16_t type = m_nTiffFieldType;
        const bool isScalar = type == TIFF_SHORT || type == TIFF_LONG;
        bool wanted;
        // Tag 256 sets m_nWidth, 257 m_nHeight, 258 the bit counts, 277 the samples per pixel,
        // 282/283 the X/Y ratios and 296 the unit.
        switch (tag) {
        case 256:
        case 257:
        case 277:
        case 296: wanted = isScalar; break;
        case 258: wanted = type == TIFF_SHORT; break;
        case 282:
        case 283: wanted = type == TIFF_RATIONAL; break;
        default: wanted = false; break;
        }
        if (!wanted)
            continue;

        const unsigned char* value = nullptr;
        size_t valueLen = 0;
        // IMGTYPE_MORE_DATA from a value past the data ends the whole reader.
        if (const int rc = GetTagValue(data, len, entry, &value, &valueLen))
            return rc;
        ++tagsRead;

        if (tag == 258) {
            bitSum = 0;
            bitValues = 0;
            // Values 8, 8, 8 (six bytes, out of line) give bitSum 24, lastBits 8 and bitValues 3.
            // A later tag 258 starts the sums over.
            for (size_t k = 0; k + 2 <= valueLen; k += 2) {
                lastBits = GetShort(value + k);
                bitSum += lastBits;
                ++bitValues;
            }
        } else if (tag == 282 || tag == 283) {
            if (valueLen >= 8) {
                // Numerator and denominator are read as signed 32-bit values and widened.
                const int64_t num = static_cast<int32_t>(GetLong(value));
                const int64_t den = static_cast<int32_t>(GetLong(value + 4));
                (tag == 282 ? xNum : yNum) = num;
                (tag == 282 ? xDen : yDen) = den;
            }
        } else if (valueLen >= TiffTypeSize(type)) {
            const int64_t v = type == TIFF_SHORT ? GetShort(value) : GetLong(value);
            switch (tag) {
            case 256: m_nWidth = static_cast<int32_t>(v); break;
            case 257: m_nHeight = static_cast<int32_t>(v); break;
            case 277: samplesPerPixel = v; break;
            case 296: unit = static_cast<unsigned>(v); break;
            }
        }
    }

    // Without bit counts, one 8-bit value is assumed.
    if (bitSum == 0) {
        bitSum = 8;
        lastBits = 8;
    }
    int64_t bits = bitSum;
    // A single value applies to every sample: 8 with 3 samples gives 24. With 4 samples it gives
    // 32, and then 8 is subtracted below, leaving 24.
    if (bitValues < samplesPerPixel && bitValues <= 1)
        bits = bitSum * samplesPerPixel;
    if (samplesPerPixel % 2 == 0)
        bits -= lastBits; // an alpha channel is not counted
    m_nColorDepth = static_cast<uint16_t>(bits);

    // Ratios in 64 bits: INT32_MIN / -1 from hostile data must not trap.
    auto ratio = [](int64_t num, int64_t den) -> int64_t { return den == 0 ? 0 : num / den; };
    // Unit 2 uses the X ratio as it is. Unit 3 divides the Y ratio by 0.3936: 118 / 1 gives 299.
    // Any other unit gives 0.
    if (unit == 2)
        m_nResolution = static_cast<int32_t>(ratio(xNum, xDen));
    else if (unit == 3)
        m_nResolution = TruncToInt32(static_cast<double>(ratio(yNum, yDen)) / 0.3936);
    else
        m_nResolution = 0;
    return 0;
}

// --- PNG ---------------------------------------------------------------------

int CImageInfo::ReadPngHeader(const unsigned char* data, size_t len)
{
    // 29 bytes cover the 8-byte signature, the chunk length and type, and the 13 IHDR data bytes.
    if (len < 29)
        return IMGTYPE_MORE_DATA;
    if (std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return IMGTYPE_UNKNOWN;
    // The first chunk's length at 8 must exceed 4, and its type must be IHDR.
    if (Be32(data + 8) <= 4 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return IMGTYPE_UNKNOWN;
    m_nWidth = static_cast<int32_t>(Be32(data + 16));
    m_nHeight = static_cast<int32_t>(Be32(data + 20));
    const unsigned depth = data[24];
    // Colour type at 25 times bit depth at 24: type 2 at depth 8 gives 24. A palette always counts
    // as 8.
    switch (data[25]) {
    case 0: m_nColorDepth = static_cast<uint16_t>(depth); break;     // grey
    case 2: m_nColorDepth = static_cast<uint16_t>(depth * 3); break; // RGB
    case 3: m_nColorDepth = 8; break;                                // palette
    case 4: m_nColorDepth = static_cast<uint16_t>(depth * 2); break; // grey + alpha
    case 6: m_nColorDepth = static_cast<uint16_t>(depth * 4); break; // RGB + alpha
    default: return IMGTYPE_UNKNOWN;
    }
    m_nFrames = 1;
    m_nResolution = 0;
    return 0;
}

// --- PCX ---------------------------------------------------------------------

int CImageInfo::ReadPcxHeader(const unsigned char* data, size_t len)
{
    if (len < 74)
        return IMGTYPE_MORE_DATA;
    // The bounds are inclusive, hence the +1: xMin 0 and xMax 639 give a width of 640.
    const int xMin = Le16(data + 4), yMin = Le16(data + 6);
    const int xMax = Le16(data + 8), yMax = Le16(data + 10);
    m_nWidth = xMax - xMin + 1;
    m_nHeight = yMax - yMin + 1;
    const unsigned planes = data[65] ? data[65] : 1;
    // Bits per pixel times planes, with 0 planes read as 1: 8 × 3 = 24.
    m_nColorDepth = static_cast<uint16_t>(data[3] * planes);
    m_nResolution = Le16(data + 12);
    m_nFrames = 1;
    return 0;
}
