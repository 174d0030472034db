/*
 * Converts a profile between its in-memory fields and the 124-byte stored layout, using the offset
 * table below and the little-endian field helpers. Write and Read visit the same offsets in the
 * same order, so a field added to one must also go into the other and into the table. CopyFrom and
 * Equals work only on the in-memory fields.
 */
#include "core/ProfileRecord.h"

#include <cstring>

#include "platform/fields/LeFields.h"

namespace {

// Byte offsets in the stored record; bytes 78-79 are padding.
constexpr size_t kName = 0;
// The name takes bytes 0-63. Every later offset is fixed by the stored layout, so none may move.
constexpr size_t kId = 64;
constexpr size_t kMinSize = 68;
constexpr size_t kMaxSize = 72;
// The two depth bytes end at 77, and bytes 78-79 stay zero because Write clears the record first.
constexpr size_t kMinDepth = 76;
constexpr size_t kMaxDepth = 77;
constexpr size_t kMinWidth = 80;
constexpr size_t kMaxWidth = 84;
constexpr size_t kMinHeight = 88;
constexpr size_t kMaxHeight = 92;
constexpr size_t kJpg = 96;
constexpr size_t kSpare = 97;
// These int16 fields sit at 98 and 100, after the jpg and spare bytes.
constexpr size_t kMinResolution = 98;
constexpr size_t kMaxResolution = 100;
constexpr size_t kGif = 102;
constexpr size_t kOnlyAnimated = 103;
constexpr size_t kBmp = 104;
constexpr size_t kTif = 105;
constexpr size_t kPcx = 106;
constexpr size_t kPng = 107;
constexpr size_t kMpg = 108;
constexpr size_t kRm = 109;
constexpr size_t kAvi = 110;
constexpr size_t kWmf = 111;
constexpr size_t kAsf = 112;
constexpr size_t kReserved1 = 113;
constexpr size_t kReserved2 = 114;  // two int32, not aligned
constexpr size_t kReserved3 = 122;
// Checks that the two-byte last field ends exactly at 124, so the table agrees with kSize.
static_assert(kReserved3 + 2 == ProfileRecord::kSize);

} // namespace

ProfileRecord& ProfileRecord::CopyFrom(const ProfileRecord& other)
{
    // spare and reserved1 are saved before the whole assignment and put back afterwards. The
    // target keeps its own two bytes, while everything else, reserved2 and reserved3 included,
    // comes from other.
    const uint8_t keepSpare = spare;
    const uint8_t keepReserved1 = reserved1;
    *this = other;
    spare = keepSpare;
    reserved1 = keepReserved1;
    return *this;
}

bool ProfileRecord::Equals(const ProfileRecord& other) const
{
    // Compares field by field, so differences in spare, reserved1, reserved2, reserved3 or the
    // padding never make two profiles unequal.
    return id == other.id && minSize == other.minSize && maxSize == other.maxSize &&
           minDepth == other.minDepth && maxDepth == other.maxDepth && minWidth == other.minWidth &&
           maxWidth == other.maxWidth && minHeight == other.minHeight && maxHeight == other.maxHeight &&
           minResolution == other.minResolution && maxResolution == other.maxResolution &&
           getJpg == other.getJpg && getGif == other.getGif && onlyAnimatedGif == other.onlyAnimatedGif &&
           getBmp == other.getBmp && getTif == other.getTif && getPcx == other.getPcx &&
           getPng == other.getPng && getMpg == other.getMpg && getRm == other.getRm &&
           getAvi == other.getAvi && getWmf == other.getWmf && getAsf == other.getAsf && name == other.name;
}

void ProfileRecord::Write(uint8_t* rec) const
{
    using namespace kv;
    // Clearing all kSize bytes first leaves zero in the padding and in any byte that no Put call
    // reaches.
    std::memset(rec, 0, kSize);
    name.WriteTo(rec, kName);
    PutI32(rec, kId, id);
    PutI32(rec, kMinSize, minSize);
    PutI32(rec, kMaxSize, maxSize);
    PutU8(rec, kMinDepth, minDepth);
    PutU8(rec, kMaxDepth, maxDepth);
    PutI32(rec, kMinWidth, minWidth);
    PutI32(rec, kMaxWidth, maxWidth);
    PutI32(rec, kMinHeight, minHeight);
    PutI32(rec, kMaxHeight, maxHeight);
    PutU8(rec, kJpg, getJpg);
    PutU8(rec, kSpare, spare);
    PutI16(rec, kMinResolution, minResolution);
    PutI16(rec, kMaxResolution, maxResolution);
    PutU8(rec, kGif, getGif);
    PutU8(rec, kOnlyAnimated, onlyAnimatedGif);
    PutU8(rec, kBmp, getBmp);
    PutU8(rec, kTif, getTif);
    PutU8(rec, kPcx, getPcx);
    PutU8(rec, kPng, getPng);
    PutU8(rec, kMpg, getMpg);
    PutU8(rec, kRm, getRm);
    PutU8(rec, kAvi, getAvi);
    PutU8(rec, kWmf, getWmf);
    PutU8(rec, kAsf, getAsf);
    PutU8(rec, kReserved1, reserved1);
    PutI32(rec, kReserved2, reserved2[0]);
    PutI32(rec, kReserved2 + 4, reserved2[1]);
    PutI16(rec, kReserved3, reserved3);
}

void ProfileRecord::Read(const uint8_t* rec)
{
    using namespace kv;
    // No bounds are checked here: rec must hold kSize bytes. Load ensures this by passing only
    // whole records.
    name.ReadFrom(rec, kName);
    id = GetI32(rec, kId);
    minSize = GetI32(rec, kMinSize);
    maxSize = GetI32(rec, kMaxSize);
    minDepth = GetU8(rec, kMinDepth);
    maxDepth = GetU8(rec, kMaxDepth);
    minWidth = GetI32(rec, kMinWidth);
    maxWidth = GetI32(rec, kMaxWidth);
    minHeight = GetI32(rec, kMinHeight);
    maxHeight = GetI32(rec, kMaxHeight);
    getJpg = GetU8(rec, kJpg);
    spare = GetU8(rec, kSpare);
    minResolution = GetI16(rec, kMinResolution);
    maxResolution = GetI16(rec, kMaxResolution);
    getGif = GetU8(rec, kGif);
    onlyAnimatedGif = GetU8(rec, kOnlyAnimated);
    getBmp = GetU8(rec, kBmp);
    getTif = GetU8(rec, kTif);
    getPcx = GetU8(rec, kPcx);
    getPng = GetU8(rec, kPng);
    getMpg = GetU8(rec, kMpg);
    getRm = GetU8(rec, kRm);
    getAvi = GetU8(rec, kAvi);
    getWmf = GetU8(rec, kWmf);
    getAsf = GetU8(rec, kAsf);
    reserved1 = GetU8(rec, kReserved1);
    reserved2[0] = GetI32(rec, kReserved2);
    reserved2[1] = GetI32(rec, kReserved2 + 4);
    reserved3 = GetI16(rec, kReserved3);
}
