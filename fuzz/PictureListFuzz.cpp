// Fuzzes the picture list reader with arbitrary KestInfo.dat contents.
//
// A real list the program wrote makes a seed as it stands. The record-based
// forms ("KVD0110", "KVD0140") are upgraded by a reader of their own and are
// left out. Set TMPDIR to a memory file system: every input is written,
// repaired and read several times.
//
// What must hold: the open of a writable project always succeeds, and the
// repair of a damaged list is a fixed point. No record is kept from lines
// wider than the writer makes them: such a line is two run together. A read-only open (which writes
// nothing) and the writable open tell the same damage and list the same
// records, so the repair loses nothing it read; the next open tells no
// damage, reads the same records and leaves the file as it is; and the
// repaired list takes a new picture, after which it still reads clean.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/KestInfoFormat.h"
#include "core/NewPicture.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/file/CoreFile.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok)
{
    if (!ok)
        abort();
}

const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path dir = fs::temp_directory_path() / ("kv-list-fuzz-" + std::to_string(getpid()));
        fs::create_directories(dir);
        return dir;
    }();
    return folder;
}

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    Check(kv::ReadWholeFile(path, size_t(1) << 30, bytes));
    return bytes;
}

std::vector<PictureRecord> Records(const CPictureDatabase& db)
{
    return db.GetPictureList().GetRecords();
}

bool SameList(const std::vector<PictureRecord>& a, const std::vector<PictureRecord>& b, bool samePlaces)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameStoredFields(a[i], b[i]) || (samePlaces && (a[i].recordOffset != b[i].recordOffset ||
                                                       a[i].rating != b[i].rating)))
            return false;
    }
    return true;
}

// The widest text a writer puts between the tags of each element, a to q
// (the notes always take exactly as many, the empty element none); -1 where
// only the record's own text sets it. The unique string may run on into the
// bytes behind its field. The source file name is judged as the record keeps
// it, decoded.
constexpr int kUniqueWidest = static_cast<int>(PictureRecord::kUniqueLength + kv::kUniqueRunBytes);
constexpr int kWidest[kv::kRecordElements] = {3, 1, 12, 79, 11, 11, 3, 11, 11, 43, -1, -1, 11, kUniqueWidest, -1, 0, 55};

// True when every element line of the record at `offset` of the list is no
// wider than the writer makes it.
bool WrittenWidths(std::string_view list, size_t offset)
{
    size_t at = list.find('\n', offset);
    while (at != std::string_view::npos) {
        size_t end = list.find('\n', at + 1);
        std::string_view line = list.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 3) == "<n>" && (line.size() < 7 || line.substr(line.size() - 4) != "</n>")) {
            // A LF among the bytes the unique string runs on into broke
            // its line: the line runs to its end tag.
            const size_t close = list.find("</n>", at + 1);
            if (close == std::string_view::npos)
                return false;
            line = list.substr(at + 1, close + 4 - (at + 1));
            end = list.find('\n', close);
        }
        if (line.substr(0, 4) == "</r>" || line.substr(0, 7) == "</root>" || line.substr(0, 3) == "<r>" ||
            (line.size() >= 3 && line.substr(line.size() - 3) == "<r>"))
            return true;  // the record ends, or the next begins
        const int index = kv::RecordElementIndex(line);
        if (index >= 0) {
            if (line.size() < 7 || line.substr(line.size() - 4, 2) != "</")
                return false;
            const std::string_view text = kv::ElementText(line);
            const int widest = kWidest[index];
            const size_t width = index == 'q' - 'a' ? kv::DecodeXml(text).size() : text.size();
            if (widest >= 0 && width > static_cast<size_t>(widest))
                return false;
            if (index == 'd' - 'a' && width != static_cast<size_t>(widest))
                return false;
        }
        at = end;
    }
    return true;
}

int32_t NotDeleted(const std::vector<PictureRecord>& records)
{
    int32_t n = 0;
    for (const PictureRecord& r : records)
        n += r.IsDeleted() ? 0 : 1;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.substr(0, 7) == "KVD0110" || input.substr(0, 7) == "KVD0140")
        return 0;
    const fs::path folder = Folder();
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove(entry.path());
    const std::string list = (folder / kv::kKestInfoName).string();
    {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        Check(out.good());
    }

    // What a read-only open reads; it writes nothing.
    theProjectReadOnly = true;
    CPictureDatabase readOnly;
    const bool readable = readOnly.Open(list) == 1;
    theProjectReadOnly = false;
    Check(ReadAll(list) == input);

    CPictureDatabase first;
    Check(first.OpenOrCreate(list) == 1);
    const CPictureDatabase::OpenDamage told = first.GetOpenDamage();
    const std::vector<PictureRecord> records = Records(first);
    Check(first.GetCount() == NotDeleted(records));
    // "At least" 0: records may be lost, none surely is.
    Check(told.dropped >= -1 && (told.dropped >= 0 || !told.atLeast));
    if (readable) {
        for (const PictureRecord& r : Records(readOnly))
            Check(WrittenWidths(input, static_cast<size_t>(r.recordOffset)));
        const CPictureDatabase::OpenDamage seen = readOnly.GetOpenDamage();
        Check(seen.kind == told.kind && seen.dropped == told.dropped && seen.atLeast == told.atLeast);
        Check(SameList(Records(readOnly), records, told.kind == CPictureDatabase::DAMAGE_NONE));
        // The damaged bytes were kept before the list was written anew.
        Check(told.kind == CPictureDatabase::DAMAGE_NONE || ReadAll(told.keptAs) == input);
    }
    first.Close();

    const std::string repaired = ReadAll(list);
    CPictureDatabase second;
    Check(second.OpenOrCreate(list) == 1);
    Check(second.GetOpenDamage().kind == CPictureDatabase::DAMAGE_NONE);
    Check(SameList(Records(second), records, true));
    Check(second.GetLastPictureId() == first.GetLastPictureId());
    Check(ReadAll(list) == repaired);

    if (second.GetLastPictureId() < kv::kMaxHeadPictureId) {
        NewPicture picture;
        picture.taskId = 1;
        picture.localName = "new.jpg";
        Check(second.AddPicture(picture, nullptr).has_value());
        second.Close();
        CPictureDatabase third;
        Check(third.OpenOrCreate(list) == 1);
        Check(third.GetOpenDamage().kind == CPictureDatabase::DAMAGE_NONE);
        Check(third.GetPictureList().Size() == records.size() + 1);
    }
    return 0;
}
