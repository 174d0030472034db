// kv-list-damage: damages copies of a picture list and opens each one twice
// as the program opens a project's list, to count what the open tells
// against what was really lost.
//
//   kv-list-damage [--seed N] [--copies N] [--records N] [--keep FOLDER]
//                  [--run-on 1]
//
// The list is made by the database's own writer: N records (1,000 unless
// told) with notes, ratings and the texts a crawl leaves. With --run-on 1
// each unique string is printed as a writer prints it straight from its
// stored field, which has no terminator: the 20 characters run on into the
// bytes behind the field up to the first zero, in the layout of a worker's
// picture or of a list's record (one drawn per record; padding and pointer
// bytes random for half of the records), a LF or CR LF among them included.
// Each copy gets one damage: random bytes over a stretch, a stretch deleted,
// a stretch written twice, a stretch of zero bytes, its line ends made CR CR
// LF, a number of 9 to 12 digits in place of an id, a task id or a file
// size, or a cut at a record boundary or inside a record. The generator knows which records the
// damage left untouched (every byte of them where it was) and which it
// destroyed, and judges each open:
//   clean       told the truth, kept every untouched record, nothing mixed
//               or altered;
//   told below  an exact count below what was lost ("every record could be
//               read" with records lost, or nothing told);
//   told above  a count ("at least" or exact) above what was lost;
//   mixed kept  a kept record that holds fields of two records written;
//   altered kept  a kept record that differs from the one written with its
//               id in fields of its own only (random bytes inside a name, a
//               number read as another); its record is not counted lost;
//   untouched dropped  a record whose bytes the damage did not touch is not
//               kept as it was written;
//   second open not clean  the second open tells damage or reads other records.
// A copy with several faults counts under each. --keep writes the list
// written and the copies with a fault to FOLDER.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/AppOptions.h"
#include "core/NewPicture.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/fields/LeFields.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string UniqueOf(std::mt19937_64& rng)
{
    // Base64 letters; a unique string never holds a "/".
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::string s(22, 'A');
    for (char& c : s)
        c = kChars[rng() % 64];
    return s;
}

struct Written {
    std::string bytes;
    std::vector<PictureRecord> records;  // as read back from the clean list
    std::vector<size_t> begin, end;      // each record's bytes in the list
};

// `bytes` with each record's unique string run on into the bytes that
// follow its field in memory, as a writer printing straight from there
// prints it, in one of the two layouts (32-bit aligned) drawn per record:
// a worker's picture (frames, 3 padding bytes, the thumbnail offset, which
// the record then holds, width, height, resolution, colour depth, 3 padding
// bytes, file size, media type, rating, state, a padding byte) or a list's
// record (3 padding bytes, the referrer's pointer, file time, download time,
// file size, width, height, resolution, colour depth, frames, state, rating,
// media type, 3 padding bytes). For half of the records the padding bytes
// are zero; for the others they, and every pointer, are random bytes (zero
// among them). A LF or CR LF among them breaks the line as it stands in the
// file. The run never holds the line's end tag: such runs are drawn again.
// The records get their new places and thumbnail offsets; `broken` counts
// the lines a LF breaks, `layouts` the records of each layout.
std::string RunOnUniqueStrings(const std::string& bytes, std::vector<PictureRecord>& records, std::mt19937_64& rng,
                               size_t& broken, size_t (&layouts)[2])
{
    std::string out;
    broken = 0;
    layouts[0] = layouts[1] = 0;
    size_t from = 0;
    for (PictureRecord& r : records) {
        const size_t shift = out.size() - from;
        if (r.UniqueString().size() < PictureRecord::kUniqueLength) {
            r.recordOffset += static_cast<int32_t>(shift);
            continue;
        }
        const size_t c = bytes.find("<c>", static_cast<size_t>(r.recordOffset)) + 3;
        const size_t n = bytes.find("<n>", static_cast<size_t>(r.recordOffset)) + 3;
        const bool picture = rng() % 2 == 0;
        ++layouts[picture ? 0 : 1];
        int32_t thumb = r.thumbOffset;
        std::string run;
        do {
            uint8_t tail[40] = {};  // the layout, then a zero byte
            const bool onward = rng() % 2 == 0;
            auto padding = [&](size_t at, size_t count) {
                for (size_t i = 0; i < count; ++i)
                    tail[at + i] = onward ? static_cast<uint8_t>(rng() % 256) : 0;
            };
            thumb = picture && onward ? static_cast<int32_t>(11 + rng() % 0x7FFFFFF0) : r.thumbOffset;
            if (picture) {
                tail[0] = r.frames;
                padding(1, 3);
                kv::PutI32(tail, 4, thumb);
                kv::PutI32(tail, 8, r.width);
                kv::PutI32(tail, 12, r.height);
                kv::PutI32(tail, 16, r.resolution);
                tail[20] = r.colorDepth;
                padding(21, 3);
                kv::PutI32(tail, 24, r.fileSize);
                tail[28] = r.mediaType;
                tail[29] = static_cast<uint8_t>(r.rating);
                tail[30] = r.state;
                padding(31, 1);
            } else {
                padding(0, 3);
                kv::PutU32(tail, 3, static_cast<uint32_t>(rng()));
                kv::PutI32(tail, 7, r.fileTime);
                kv::PutI32(tail, 11, r.downloadTime);
                kv::PutI32(tail, 15, r.fileSize);
                kv::PutI32(tail, 19, r.width);
                kv::PutI32(tail, 23, r.height);
                kv::PutI32(tail, 27, r.resolution);
                tail[31] = r.colorDepth;
                tail[32] = r.frames;
                tail[33] = r.state;
                tail[34] = static_cast<uint8_t>(r.rating);
                tail[35] = r.mediaType;
                padding(36, 3);
            }
            run = reinterpret_cast<const char*>(tail);
        } while (run.find("</n") != std::string::npos);
        broken += run.find('\n') != std::string::npos ? 1 : 0;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%012ld", static_cast<long>(thumb));
        out.append(bytes, from, c - from);
        out += digits;
        out.append(bytes, c + 12, n + PictureRecord::kUniqueLength - (c + 12));
        out += run;
        from = n + PictureRecord::kUniqueLength;
        r.recordOffset += static_cast<int32_t>(shift);
        r.thumbOffset = thumb;
    }
    out.append(bytes, from);
    return out;
}

Written MakeList(const fs::path& folder, int count, bool runOn, std::mt19937_64& rng)
{
    const fs::path list = folder / "KestInfo.dat";
    {
        CPictureDatabase db;
        if (db.Create(list.string()) != 1) {
            std::fprintf(stderr, "cannot create %s\n", list.c_str());
            std::exit(2);
        }
        static const char* kSites[] = {"http://pics.example.com/gallery/", "https://www.example.org/photos/album?id=",
                                       "http://example.net/~user/page", "https://img.example.com/a&b/"};
        for (int i = 1; i <= count; ++i) {
            NewPicture p;
            p.taskId = 1 + static_cast<int32_t>(rng() % 4);
            const std::string unique = UniqueOf(rng);
            p.SetUniqueString(unique);
            p.localName = unique + (rng() % 5 == 0 ? ".gif" : ".jpg");
            p.localFolder = "/home/user/Pictures/site" + std::to_string(p.taskId) + "/" + unique.substr(0, 1) + "/";
            p.sourceName = "IMG_" + std::to_string(1000 + rng() % 90000) + (rng() % 7 == 0 ? " (copy).jpg" : ".jpg");
            p.referrer = std::string(kSites[rng() % 4]) + std::to_string(rng() % 100000);
            p.fileSize = static_cast<int32_t>(2000 + rng() % 4000000);
            p.fileTime = static_cast<int32_t>(1500000000 + rng() % 200000000);
            p.width = static_cast<int32_t>(100 + rng() % 4000);
            p.height = static_cast<int32_t>(100 + rng() % 3000);
            p.resolution = rng() % 3 == 0 ? 72 : 0;
            p.colorDepth = 24;
            p.frames = 1;
            p.mediaType = static_cast<uint8_t>(rng() % 3);
            if (!db.AddPicture(p, nullptr)) {
                std::fprintf(stderr, "cannot add a picture\n");
                std::exit(2);
            }
            if (rng() % 3 == 0) {
                static const char* kNotes[] = {"nice", "sunset at the lake & the hills", "check later",
                                               "\"best\" of the set", "x", "from the 2nd page <old>"};
                db.SetNotes(p.taskId, p.pictureId, kNotes[rng() % 6]);
            }
            if (rng() % 4 == 0)
                db.SetRating(p.taskId, p.pictureId, static_cast<char>('0' + rng() % 6));
        }
    }
    Written w;
    w.bytes = ReadAll(list);
    {
        CPictureDatabase db;
        db.Open(list.string());
        w.records = db.GetPictureList().GetRecords();
    }
    if (runOn) {
        // The records are those written, whatever the open under test
        // makes of the list.
        size_t broken = 0;
        size_t layouts[2] = {};
        w.bytes = RunOnUniqueStrings(w.bytes, w.records, rng, broken, layouts);
        std::fprintf(stderr,
                     "%zu unique strings printed from a worker's picture, %zu from a list's record; %zu of the %zu "
                     "lines are broken by a LF they run on into\n",
                     layouts[0], layouts[1], broken, w.records.size());
        WriteAll(list, w.bytes);
        CPictureDatabase db;
        db.Open(list.string());
        if (db.GetPictureList().Size() != w.records.size())
            std::fprintf(stderr, "the list written opens with %zu of its %zu records\n", db.GetPictureList().Size(),
                         w.records.size());
    }
    for (const PictureRecord& r : w.records) {
        w.begin.push_back(static_cast<size_t>(r.recordOffset));
        w.end.push_back(w.bytes.find("</r>\r\n", static_cast<size_t>(r.recordOffset)) + 6);
    }
    return w;
}

enum Kind { kOverwrite, kDelete, kRepeat, kZero, kCrCrLf, kLongNumber, kCutAtRecord, kCutInRecord, kKinds };
const char* const kKindNames[kKinds] = {"random overwrite", "deletion",     "repeated range",   "zeroed block",
                                        "CR CR LF",         "long number",  "cut at a record",  "cut in a record"};

struct Damaged {
    std::string bytes;
    std::vector<bool> touched;  // per record: some byte of it is not where it was
};

Damaged Damage(const Written& w, Kind kind, std::mt19937_64& rng)
{
    const size_t n = w.records.size();
    Damaged d{w.bytes, std::vector<bool>(n, false)};
    auto touch = [&](size_t from, size_t to) {  // bytes [from, to) changed
        for (size_t i = 0; i < n; ++i)
            if (w.begin[i] < to && from < w.end[i])
                d.touched[i] = true;
    };
    const size_t size = w.bytes.size();
    const size_t at = 112 + rng() % (size - 112);
    const size_t len = 1 + rng() % 1500;
    const size_t to = std::min(size, at + len);
    switch (kind) {
    case kOverwrite:
        for (size_t i = at; i < to; ++i)
            d.bytes[i] = static_cast<char>(rng() % 256);
        touch(at, to);
        break;
    case kDelete:
        d.bytes.erase(at, to - at);
        touch(at, to);
        break;
    case kRepeat: {
        // Bytes [at, to) once more behind themselves: a record they split
        // at `to` is split in the file.
        d.bytes.insert(to, w.bytes.substr(at, to - at));
        for (size_t i = 0; i < n; ++i)
            if (w.begin[i] < to && to < w.end[i])
                d.touched[i] = true;
        break;
    }
    case kZero:
        std::fill(d.bytes.begin() + static_cast<std::ptrdiff_t>(at), d.bytes.begin() + static_cast<std::ptrdiff_t>(to),
                  '\0');
        touch(at, to);
        break;
    case kCrCrLf: {
        std::string out;
        for (char c : d.bytes) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        d.bytes = out;
        break;
    }
    case kLongNumber: {
        const size_t i = rng() % n;
        static const char* kTags[] = {"<e>", "<f>", "<m>"};
        const char* tag = kTags[rng() % 3];
        const size_t open = w.bytes.find(tag, w.begin[i]) + 3;
        const size_t close = w.bytes.find("</", open);
        // Past what the field holds: an id past the counter's eight digits,
        // a task id or a file size past 32 bits.
        const bool id = tag[1] == 'e';
        std::string digits = std::to_string(id ? 1 + rng() % 9 : 3 + rng() % 7);
        const size_t width = (id ? 9 : 10) + rng() % (id ? 4 : 3);
        while (digits.size() < width)
            digits += static_cast<char>('0' + rng() % 10);
        d.bytes.replace(open, close - open, digits);
        d.touched[i] = true;
        break;
    }
    case kCutAtRecord: {
        const size_t i = rng() % n;
        d.bytes.resize(w.begin[i]);
        touch(w.begin[i], size);
        break;
    }
    case kCutInRecord: {
        const size_t i = rng() % n;
        const size_t cut = w.begin[i] + 1 + rng() % (w.end[i] - w.begin[i] - 1);
        d.bytes.resize(cut);
        touch(cut, size);
        break;
    }
    default:
        break;
    }
    return d;
}

// True when `k` differs from `a`, the record written with its id, in a field
// that some other record written holds.
bool HoldsAnothersField(const PictureRecord& k, const PictureRecord& a, const std::vector<PictureRecord>& written)
{
    for (const PictureRecord& b : written) {
        if (b.pictureId == a.pictureId)
            continue;
        if ((k.localName != a.localName && k.localName == b.localName) ||
            (k.UniqueString() != a.UniqueString() && k.UniqueString() == b.UniqueString()) ||
            (k.referrer != a.referrer && k.referrer == b.referrer) ||
            (k.sourceName != a.sourceName && k.sourceName == b.sourceName) ||
            (k.fileSize != a.fileSize && k.fileSize == b.fileSize) ||
            (k.fileTime != a.fileTime && k.fileTime == b.fileTime) ||
            (k.downloadTime != a.downloadTime && k.downloadTime == b.downloadTime && k.fileTime == b.fileTime) ||
            (k.taskId != a.taskId && k.localFolder == b.localFolder && k.localFolder != a.localFolder))
            return true;
    }
    return false;
}

struct Counts {
    int copies = 0, clean = 0, below = 0, above = 0, mixed = 0, altered = 0, untouchedDropped = 0,
        secondNotClean = 0;
    int64_t lost = 0, told = 0;
};

} // namespace

int main(int argc, char** argv)
{
    uint64_t seed = 1;
    int copies = 640;
    int records = 1000;
    std::string keep;
    bool runOn = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (arg == "--copies")
            copies = std::atoi(argv[i + 1]);
        else if (arg == "--records")
            records = std::atoi(argv[i + 1]);
        else if (arg == "--keep")
            keep = argv[i + 1];
        else if (arg == "--run-on")
            runOn = std::atoi(argv[i + 1]) != 0;
    }
    theOptions.saveThumb = 0;
    theProjectReadOnly = false;
    std::mt19937_64 rng(seed);
    const fs::path work = fs::temp_directory_path() / ("kv-list-damage-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const Written w = MakeList(work, records, runOn, rng);
    const fs::path list = work / "KestInfo.dat";

    if (!keep.empty()) {
        fs::create_directories(keep);
        WriteAll(fs::path(keep) / "written.dat", w.bytes);
    }
    std::map<int, Counts> byKind;
    Counts all;
    for (int c = 0; c < copies; ++c) {
        const Kind kind = static_cast<Kind>(c % kKinds);
        const Damaged d = Damage(w, kind, rng);
        for (const auto& entry : fs::directory_iterator(work))
            fs::remove(entry.path());
        WriteAll(list, d.bytes);

        CPictureDatabase first;
        if (first.OpenOrCreate(list.string()) != 1) {
            std::fprintf(stderr, "copy %d (%s): the open failed (%d)\n", c, kKindNames[kind], first.GetLastError());
            continue;
        }
        const CPictureDatabase::OpenDamage told = first.GetOpenDamage();
        const std::vector<PictureRecord> kept = first.GetPictureList().GetRecords();
        first.Close();
        CPictureDatabase second;
        const bool reopened = second.OpenOrCreate(list.string()) == 1;
        const std::vector<PictureRecord> again = second.GetPictureList().GetRecords();
        bool secondClean = reopened && second.GetOpenDamage().kind == CPictureDatabase::DAMAGE_NONE &&
                           again.size() == kept.size();
        for (size_t i = 0; secondClean && i < kept.size(); ++i)
            secondClean = SameStoredFields(kept[i], again[i]);

        // Each kept record: the one written with its id, that one altered
        // in place, or a mix of two.
        std::map<int32_t, size_t> byId;
        for (size_t i = 0; i < w.records.size(); ++i)
            byId[w.records[i].pictureId] = i;
        std::vector<int> state(w.records.size(), 0);  // 0 lost, 1 kept as written, 2 kept altered
        bool mixed = false;
        bool altered = false;
        for (const PictureRecord& k : kept) {
            const auto it = byId.find(k.pictureId);
            if (it != byId.end() && SameStoredFields(k, w.records[it->second])) {
                state[it->second] = 1;
            } else if (it == byId.end() || HoldsAnothersField(k, w.records[it->second], w.records)) {
                mixed = true;
            } else {
                altered = true;
                state[it->second] = std::max(state[it->second], 2);
            }
        }
        // What was lost: a record written that is not kept, as written or
        // altered in place.
        int64_t lost = 0;
        bool untouchedDropped = false;
        for (size_t i = 0; i < w.records.size(); ++i) {
            lost += state[i] == 0 ? 1 : 0;
            untouchedDropped = untouchedDropped || (!d.touched[i] && state[i] != 1);
        }
        const int64_t count = told.kind == CPictureDatabase::DAMAGE_NONE ? 0 : std::max(told.dropped, 0);
        const bool below = !told.atLeast && count < lost;
        const bool above = count > lost;
        const bool clean = !below && !above && !mixed && !altered && !untouchedDropped && secondClean;

        for (Counts* t : {&byKind[kind], &all}) {
            ++t->copies;
            t->clean += clean;
            t->below += below;
            t->above += above;
            t->mixed += mixed;
            t->altered += altered;
            t->untouchedDropped += untouchedDropped;
            t->secondNotClean += !secondClean;
            t->lost += lost;
            t->told += count;
        }
        if (!clean && !keep.empty()) {
            WriteAll(fs::path(keep) / ("copy-" + std::to_string(c) + ".dat"), d.bytes);
            std::printf("copy %d (%s): lost %lld, told %s%d (kind %d)%s%s%s\n", c, kKindNames[kind],
                        static_cast<long long>(lost), told.atLeast ? "at least " : "", told.dropped, told.kind,
                        mixed ? ", mixed kept" : altered ? ", altered kept" : "", untouchedDropped ? ", untouched dropped" : "",
                        secondClean ? "" : ", second open not clean");
        }
    }
    fs::remove_all(work);

    std::printf("| damage | copies | clean | told below | told above | mixed kept | altered kept | "
                "untouched dropped | second open not clean | lost | told |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    auto row = [](const char* name, const Counts& t) {
        std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %lld | %lld |\n", name, t.copies, t.clean,
                    t.below, t.above, t.mixed, t.altered, t.untouchedDropped, t.secondNotClean,
                    static_cast<long long>(t.lost), static_cast<long long>(t.told));
    };
    for (const auto& [kind, t] : byKind)
        row(kKindNames[kind], t);
    row("all", all);
    return 0;
}
