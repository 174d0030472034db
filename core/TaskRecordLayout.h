#pragma once
// The stored layout shared by the three forms of a task record: the head
// (bytes 0-1367) is the same in all; the options block that follows has the
// size of the form's options; then the tree check state and, in the two later
// forms, the manual-login texts. Internal to the task records.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/fields/LeFields.h"

namespace taskrecord_layout {

constexpr size_t kId = 0;
constexpr size_t kName = 4;
constexpr size_t kStartUrl = 68;
constexpr size_t kReserved = 1092;  // five int32
constexpr size_t kFolderName = 1112;
constexpr size_t kOptions = 1368;
// Offsets from the end of the options block.
constexpr size_t kCheckState = 0;
constexpr size_t kLoginUrl = 1;
constexpr size_t kRememberedLoginUrl = 513;
constexpr size_t kRememberedLoginData = 1537;
constexpr size_t kLoginEnd = 2561;

template <class Record>
void WriteHead(const Record& r, uint8_t* rec)
{
    kv::PutI32(rec, kId, r.id);
    r.name.WriteTo(rec, kName);
    r.startUrl.WriteTo(rec, kStartUrl);
    for (size_t i = 0; i < r.reserved.size(); ++i)
        kv::PutI32(rec, kReserved + 4 * i, r.reserved[i]);
    r.folderName.WriteTo(rec, kFolderName);
}

template <class Record>
void ReadHead(Record& r, const uint8_t* rec)
{
    r.id = kv::GetI32(rec, kId);
    r.name.ReadFrom(rec, kName);
    r.startUrl.ReadFrom(rec, kStartUrl);
    for (size_t i = 0; i < r.reserved.size(); ++i)
        r.reserved[i] = kv::GetI32(rec, kReserved + 4 * i);
    r.folderName.ReadFrom(rec, kFolderName);
}

template <class Record>
void WriteLogin(const Record& r, uint8_t* tail)
{
    r.loginUrl.WriteTo(tail, kLoginUrl);
    r.rememberedLoginUrl.WriteTo(tail, kRememberedLoginUrl);
    r.rememberedLoginData.WriteTo(tail, kRememberedLoginData);
}

template <class Record>
void ReadLogin(Record& r, const uint8_t* tail)
{
    r.loginUrl.ReadFrom(tail, kLoginUrl);
    r.rememberedLoginUrl.ReadFrom(tail, kRememberedLoginUrl);
    r.rememberedLoginData.ReadFrom(tail, kRememberedLoginData);
}

// Every head field, texts cleared over their whole size first.
template <class To, class From>
void CopyHead(To& to, const From& from)
{
    to.id = from.id;
    to.name = from.name;
    to.startUrl = from.startUrl;
    to.reserved = from.reserved;
    to.folderName = from.folderName;
}

} // namespace taskrecord_layout
