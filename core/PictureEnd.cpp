/*
 * Decides whether a picture's bytes reach the end their format describes. The answer is Whole, Cut
 * (the bytes stop too soon), Broken (the bytes are not laid out as the format says) or Unknown.
 * Source serves bytes either straight from a buffer or from a file descriptor through a 64 KiB
 * window read with pread, and it remembers a failed read. Judge picks a walker by image type.
 * JPEG, PNG and GIF are followed block by block to their end marker. TIFF is measured by the
 * furthest byte its directories point at. BMP and AVI are measured by the length their header
 * states. A failed read anywhere turns the answer into Unknown.
 */
#include "core/PictureEnd.h"

#include "core/ImageTypes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The bytes judged: a buffer, or a file read through a window.
class Source {
public:
    // The largest run one At call returns, and the most bytes one file read fetches.
    static constexpr size_t kWindow = 65536;

    explicit Source(std::string_view bytes)
        : m_memory(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size())
    {
    }
    Source(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    uint64_t Size() const { return m_size; }
    bool Failed() const { return m_failed; }

    // The `n` bytes at `pos` (n <= kWindow), or null when the file ends
    // before them or cannot be read.
    const unsigned char* At(uint64_t pos, size_t n)
    {
        // Rejects runs past the end and runs longer than the window. Writing the test as n >
        // m_size − pos keeps pos + n from overflowing.
        if (pos > m_size || n > m_size - pos || n > kWindow)
            return nullptr;
        if (m_memory)
            return m_memory + pos;
        // The file is reread only when the run lies outside the current window. The new window
        // starts at pos, so after a window at 0, At(65530, 8) reloads from 65530. A returned
        // pointer stays valid only until an At call reloads the window.
        if (pos < m_windowAt || pos + n > m_windowAt + m_window.size()) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindow, m_size - pos));
            m_window.resize(want);
            size_t got = 0;
            while (got < want) {
                const ssize_t r = ::pread(m_fd, m_window.data() + got, want - got, static_cast<off_t>(pos + got));
                // Retries a read cut short by a signal. A zero-byte read (for example, the file
                // shrank) or an error marks the Source failed for good.
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0) {
                    m_failed = true;
                    m_window.clear();
                    return nullptr;
                }
                got += static_cast<size_t>(r);
            }
            m_windowAt = pos;
        }
        return m_window.data() + (pos - m_windowAt);
    }
    // The first 0xFF at or after `pos`; Size() when there is none.
    uint64_t FindFF(uint64_t pos)
    {
        while (pos < m_size) {
            // Scans window-sized runs. A failed read ends the search as if no 0xFF were found, and
            // Failed() later tells Judge about it.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kWindow, m_size - pos));
            const unsigned char* p = At(pos, n);
            if (!p)
                return m_size;
            if (const void* ff = std::memchr(p, 0xFF, n))
                return pos + static_cast<uint64_t>(static_cast<const unsigned char*>(ff) - p);
            pos += n;
        }
        return m_size;
    }

private:
    // Set only for a buffer source. At checks it first, so the descriptor and the window go unused
    // then.
    const unsigned char* m_memory = nullptr;
    int m_fd = -1;
    uint64_t m_size = 0;
    std::vector<unsigned char> m_window;
    // File offset of m_window's first byte.
    uint64_t m_windowAt = 0;
    bool m_failed = false;
};

uint32_t Be16(const unsigned char* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t Be32(const unsigned char* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint32_t Le16(const unsigned char* p) { return uint32_t{p[1]} << 8 | p[0]; }
uint32_t Le32(const unsigned char* p) { return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

// From the start marker through the segments; each scan's coded data run to
// the first marker that is neither a stuffed 0xFF nor a restart marker. Bytes
// between segments are stepped over, as decoders do.
PictureEnd WalkJpeg(Source& s)
{
    const unsigned char* p = s.At(0, 2);
    if (!p)
        return PictureEnd::Cut;
    if (p[0] != 0xFF || p[1] != 0xD8)
        return PictureEnd::Broken;
    uint64_t pos = 2;
    for (;;) {
        pos = s.FindFF(pos);
        const unsigned char* code = nullptr;
        // In a run such as FF FF FF C4, pos stops on the last FF and code is the C4 after it.
        while ((code = s.At(pos + 1, 1)) != nullptr && *code == 0xFF)
            ++pos;  // fill bytes before a marker
        // No byte follows the 0xFF: either the bytes end inside a marker, or no marker remains at
        // all.
        if (!code)
            return PictureEnd::Cut;
        pos += 2;
        if (*code == 0xD9)
            return PictureEnd::Whole;
        if (*code == 0x00 || *code == 0x01 || (*code >= 0xD0 && *code <= 0xD8))
            continue;  // no length follows
        const unsigned char* length = s.At(pos, 2);
        if (!length)
            return PictureEnd::Cut;
        // The stated length counts its own two bytes, so it cannot be below 2. A length of 17
        // steps over the 2 length bytes and 15 bytes of segment data.
        if (Be16(length) < 2)
            return PictureEnd::Broken;
        pos += Be16(length);
        // Only a start-of-scan segment (0xDA) is followed by coded data.
        if (*code != 0xDA)
            continue;
        // Steps over 0xFF 0x00 and restart markers inside the coded data. Any other marker ends
        // the scan, and the outer loop finds that same 0xFF again at pos.
        for (;;) {
            pos = s.FindFF(pos);
            const unsigned char* next = s.At(pos + 1, 1);
            // Coded data with no marker after it means the bytes are cut.
            if (!next)
                return PictureEnd::Cut;
            if (*next != 0x00 && (*next < 0xD0 || *next > 0xD7))
                break;
            pos += 2;
        }
    }
}

// True for four ASCII letters, the only bytes a PNG chunk name may hold.
bool IsChunkName(const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= 'a' && p[i] <= 'z')))
            return false;
    return true;
}

PictureEnd WalkPng(Source& s)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const unsigned char* p = s.At(0, 8);
    if (!p)
        return PictureEnd::Cut;
    if (std::memcmp(p, kSignature, 8) != 0)
        return PictureEnd::Broken;
    for (uint64_t pos = 8;;) {
        const unsigned char* chunk = s.At(pos, 8);
        if (!chunk)
            return PictureEnd::Cut;
        const uint32_t length = Be32(chunk);
        // A length above 2^31 − 1, or a name holding non-letters, means these bytes are not a PNG
        // chunk.
        if (length > 0x7FFFFFFFu || !IsChunkName(chunk + 4))
            return PictureEnd::Broken;
        pos += 12 + uint64_t{length};  // length, name, data, CRC
        // Only IEND's extent is compared with the size. Earlier chunks need just their 8-byte head
        // present, and no CRC is checked. An IEND at 1000 with length 0 needs at least 1012 bytes.
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            return pos <= s.Size() ? PictureEnd::Whole : PictureEnd::Cut;
    }
}

PictureEnd WalkGif(Source& s)
{
    const unsigned char* h = s.At(0, 13);
    if (!h)
        return PictureEnd::Cut;
    // Only the first three letters are checked, in either case. The version bytes are not checked.
    if ((h[0] | 0x20) != 'g' || (h[1] | 0x20) != 'i' || (h[2] | 0x20) != 'f')
        return PictureEnd::Broken;
    // Bit 7 of byte 10 flags a global colour table of 3 × 2^(n+1) bytes, where n is the low three
    // bits. With n = 7 that is 768 bytes, so the first block starts at 13 + 768 = 781.
    uint64_t pos = 13 + ((h[10] & 0x80) ? 3u << ((h[10] & 7) + 1) : 0u);
    // A chain of sub-blocks, ending with an empty one; false when cut.
    const auto subBlocks = [&]() {
        for (;;) {
            const unsigned char* n = s.At(pos, 1);
            if (!n)
                return false;
            // Each sub-block is its size byte plus that many bytes. The zero-size block ends the
            // chain and is stepped over as well.
            pos += 1 + uint64_t{*n};
            if (*n == 0)
                return true;
        }
    };
    for (;;) {
        const unsigned char* b = s.At(pos, 1);
        if (!b)
            return PictureEnd::Cut;
        switch (*b) {
        case '!':  // extension: introducer, label, sub-blocks
            // Steps over the '!' and the label byte.
            pos += 2;
            if (!subBlocks())
                return PictureEnd::Cut;
            break;
        case ',': {  // image: descriptor, local colour table, code size, data
            const unsigned char* d = s.At(pos, 10);
            if (!d)
                return PictureEnd::Cut;
            // The 10 bytes are the ',' and the 9-byte descriptor. The local table is sized from
            // byte 9 the same way the global one is sized from byte 10. The final 1 is the
            // code-size byte before the data.
            pos += 10 + ((d[9] & 0x80) ? 3u << ((d[9] & 7) + 1) : 0u) + 1;
            if (!subBlocks())
                return PictureEnd::Cut;
            break;
        }
        case ';': return PictureEnd::Whole;
        // Any other byte where a block should begin.
        default: return PictureEnd::Broken;
        }
    }
}

// TIFF: every directory, the values its entries point at, the strips and
// tiles its offsets and byte counts give; whole when the file holds all.
class TiffWalk {
public:
    // Caps both the directories walked and the directory pointers one entry may give. Going over
    // either cap makes the answer Unknown.
    static constexpr int kMaxDirectories = 64;
    static constexpr uint64_t kMaxValues = 1u << 20;  // array elements read, all directories

    explicit TiffWalk(Source& s) : m_s(s) {}

    PictureEnd Run()
    {
        const unsigned char* h = m_s.At(0, 8);
        if (!h)
            return PictureEnd::Cut;
        if (h[0] == 'I' && h[1] == 'I')
            m_bigEndian = false;
        else if (h[0] == 'M' && h[1] == 'M')
            m_bigEndian = true;
        else
            return PictureEnd::Broken;
        // After the byte order, any value but 42 is Broken, except 43.
        if (Short(h + 2) != 42)
            return Short(h + 2) == 43 ? PictureEnd::Unknown : PictureEnd::Broken;  // BigTIFF: not walked
        // Directories are walked from a stack that starts at the header's first-directory offset.
        // seen makes each offset walked once, so a chain that loops back stops instead of cycling.
        std::vector<uint64_t> pending{Long(h + 4)};
        std::vector<uint64_t> seen;
        while (!pending.empty()) {
            const uint64_t at = pending.back();
            pending.pop_back();
            // Offset 0 ends a chain, as the last directory's next pointer does.
            if (at == 0 || std::find(seen.begin(), seen.end(), at) != seen.end())
                continue;
            // A directory cannot start inside the 8-byte header.
            if (at < 8)
                return PictureEnd::Broken;
            if (seen.size() >= kMaxDirectories)
                return PictureEnd::Unknown;
            seen.push_back(at);
            if (const PictureEnd e = Directory(at, pending); e != PictureEnd::Whole)
                return e;
        }
        // m_extent is the furthest byte any directory, value array or piece reaches. The file is
        // whole when it is at least that long.
        return m_s.Size() >= m_extent ? PictureEnd::Whole : PictureEnd::Cut;
    }

private:
    struct Values {
        uint32_t type = 0;
        uint64_t count = 0;
        uint64_t at = 0;  // where the values stand
    };

    uint32_t Short(const unsigned char* p) const { return m_bigEndian ? Be16(p) : Le16(p); }
    uint32_t Long(const unsigned char* p) const { return m_bigEndian ? Be32(p) : Le32(p); }
    // Bytes per element for an entry's type code. Codes past the table's end, and codes the table
    // maps to 0, give 0, and Directory skips those entries.
    static uint64_t TypeSize(uint32_t type)
    {
        static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
        return type < sizeof kSizes ? kSizes[type] : 0;
    }
    void Reach(uint64_t end) { m_extent = std::max(m_extent, end); }

    // Value `i` of an array of shorts or longs; false when the file ends
    // before it.
    bool ValueAt(const Values& v, uint64_t i, uint64_t& out)
    {
        const uint64_t size = TypeSize(v.type);
        // Only 2- and 4-byte elements are read. Any other size returns false, which callers report
        // as Cut.
        if (size != 2 && size != 4)
            return false;
        const unsigned char* p = m_s.At(v.at + i * size, static_cast<size_t>(size));
        if (!p)
            return false;
        out = size == 2 ? Short(p) : Long(p);
        return true;
    }

    // The furthest byte of the pieces `offsets` and `counts` give.
    PictureEnd Pieces(const Values& offsets, const Values& counts)
    {
        // Pairs offsets with byte counts. Extra values on either side are ignored, and a missing
        // pair (count 0) adds nothing.
        const uint64_t n = std::min(offsets.count, counts.count);
        // m_values counts pairs across all directories. The test uses a subtraction so the running
        // sum cannot overflow.
        if (n > kMaxValues - m_values)
            return PictureEnd::Unknown;
        m_values += n;
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t offset = 0, count = 0;
            if (!ValueAt(offsets, i, offset) || !ValueAt(counts, i, count))
                return PictureEnd::Cut;
            // A strip at 5000 with 3000 bytes makes the file need at least 8000 bytes.
            Reach(offset + count);
        }
        return PictureEnd::Whole;
    }

    PictureEnd Directory(uint64_t at, std::vector<uint64_t>& pending)
    {
        const unsigned char* c = m_s.At(at, 2);
        if (!c)
            return PictureEnd::Cut;
        const uint32_t entries = Short(c);
        // Covers the entry count, 12 bytes per entry and the 4-byte next pointer. Ten entries at
        // offset 8 reach 8 + 2 + 120 + 4 = 134.
        Reach(at + 2 + 12 * uint64_t{entries} + 4);
        Values strips, stripCounts, tiles, tileCounts, thumb, thumbLength;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint64_t entryAt = at + 2 + 12 * uint64_t{i};
            const unsigned char* e = m_s.At(entryAt, 12);
            if (!e)
                return PictureEnd::Cut;
            // An entry holds a tag, a type, a count and a 4-byte value field. Values that fit in 4
            // bytes sit in that field, at entryAt + 8.
            Values v{Short(e + 2), Long(e + 4), entryAt + 8};
            const uint64_t size = TypeSize(v.type);
            if (size == 0)
                continue;
            // Larger values lie at the offset the value field gives, and their bytes count toward
            // the extent.
            if (v.count * size > 4) {
                v.at = Long(e + 8);
                Reach(v.at + v.count * size);
            }
            // A later entry with the same piece tag replaces an earlier one. Pointers to further
            // directories are queued on pending.
            switch (Short(e)) {
            case 273: strips = v; break;
            case 279: stripCounts = v; break;
            case 324: tiles = v; break;
            case 325: tileCounts = v; break;
            case 513: thumb = v; break;
            case 514: thumbLength = v; break;
            case 330:    // further images
            case 34665:  // EXIF
            case 34853: {  // GPS
                // More than 64 pointers in one entry gives Unknown instead of queueing them.
                if (v.count > kMaxDirectories)
                    return PictureEnd::Unknown;
                for (uint64_t k = 0; k < v.count; ++k) {
                    uint64_t sub = 0;
                    if (!ValueAt(v, k, sub))
                        return PictureEnd::Cut;
                    pending.push_back(sub);
                }
                break;
            }
            default: break;
            }
        }
        const unsigned char* next = m_s.At(at + 2 + 12 * uint64_t{entries}, 4);
        if (!next)
            return PictureEnd::Cut;
        // The next directory is pushed last, so it is popped before the subdirectories this
        // directory queued.
        pending.push_back(Long(next));
        // Pieces are measured only after the whole directory is read, because offsets and counts
        // may come in any entry order.
        for (const auto& [offsets, counts] : {std::pair{strips, stripCounts}, {tiles, tileCounts}, {thumb, thumbLength}})
            if (const PictureEnd e = Pieces(offsets, counts); e != PictureEnd::Whole)
                return e;
        return PictureEnd::Whole;
    }

    Source& m_s;
    bool m_bigEndian = false;
    // Starts at 8, so the header itself must be present.
    uint64_t m_extent = 8;
    uint64_t m_values = 0;
};

// A bitmap or an AVI: the length its header gives (the RIFF chunk's length
// counts what follows its 8-byte head, padded to an even length).
PictureEnd ByStatedLength(Source& s, int type)
{
    const unsigned char* h = s.At(0, 12);
    if (!h)
        return PictureEnd::Cut;
    uint64_t length = 0;
    if (type == IMGTYPE_BMP) {
        // A header that is not "BM", or that states fewer than 26 bytes, gives Unknown rather than
        // Broken.
        if (h[0] != 'B' || h[1] != 'M' || Le32(h + 2) < 26)
            return PictureEnd::Unknown;
        length = Le32(h + 2);
    } else {
        // RIFF is matched in either case, and the form type after it is not checked.
        if ((h[0] | 0x20) != 'r' || (h[1] | 0x20) != 'i' || (h[2] | 0x20) != 'f' || (h[3] | 0x20) != 'f')
            return PictureEnd::Unknown;
        const uint64_t body = Le32(h + 4);
        // A body of 1001 bytes gives 1001 + 8 + 1 = 1010.
        length = body + 8 + body % 2;
    }
    return s.Size() >= length ? PictureEnd::Whole : PictureEnd::Cut;
}

PictureEnd Judge(int type, Source& s)
{
    // Types without a walker stay Unknown.
    PictureEnd end = PictureEnd::Unknown;
    switch (type) {
    case IMGTYPE_JPEG: end = WalkJpeg(s); break;
    case IMGTYPE_PNG: end = WalkPng(s); break;
    case IMGTYPE_GIF: end = WalkGif(s); break;
    case IMGTYPE_TIFF: end = TiffWalk(s).Run(); break;
    case IMGTYPE_BMP:
    case IMGTYPE_AVI: end = ByStatedLength(s, type); break;
    default: break;
    }
    // A walker may answer Cut or Broken after a failed file read. The failure flag overrides that
    // answer with Unknown.
    return s.Failed() ? PictureEnd::Unknown : end;
}

} // namespace

// Judges bytes already in memory. Since no read can fail here, Unknown comes only from the format
// walk.
PictureEnd JudgePictureEnd(int type, std::string_view bytes)
{
    Source s(bytes);
    return Judge(type, s);
}

PictureEnd JudgeFileEnd(int fd, int type)
{
    struct stat st {};
    // Only regular files are judged. The size fstat gives here bounds every read, so bytes added
    // to the file later are not seen.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return PictureEnd::Unknown;
    Source s(fd, static_cast<uint64_t>(st.st_size));
    return Judge(type, s);
}
