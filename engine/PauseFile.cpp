#include "engine/PauseFile.h"

#include <string>

#include "platform/fields/LeFields.h"

namespace pausefile {

void EncodeLink(const LinkItem& link, uint8_t* rec)
{
    kv::PutI32(rec, 0, link.taskId);
    kv::PutI32(rec, 4, link.kind);
    kv::PutI32(rec, 8, link.level);
    kv::PutText(rec, kTitleOffset, kTitleSize, link.title);
    kv::PutText(rec, kUrlOffset, kUrlSize, link.url);
    kv::PutText(rec, kUrlOffset + kUrlSize, kPostSize, link.postData);
    kv::PutText(rec, kUrlOffset + kUrlSize + kPostSize, kReferrerSize, link.referrer);
}

namespace {

// A text field holds at most size - 1 bytes and its terminator, as
// EncodeLink writes it. A damaged field without a terminator is read to the
// same length, so that a link read and written back keeps its bytes and a
// paused link stays what it was however often the run is paused.
std::string FieldText(const uint8_t* rec, size_t off, size_t size)
{
    return kv::GetText(rec, off, size - 1);
}

} // namespace

LinkItem DecodeLink(const uint8_t* rec, bool oldForm)
{
    const size_t urlSize = oldForm ? kOldUrlSize : kUrlSize;
    LinkItem link;
    link.taskId = kv::GetI32(rec, 0);
    link.kind = kv::GetI32(rec, 4);
    link.level = kv::GetI32(rec, 8);
    link.title = FieldText(rec, kTitleOffset, kTitleSize);
    link.url = FieldText(rec, kUrlOffset, urlSize);
    link.postData = FieldText(rec, kUrlOffset + urlSize, kPostSize);
    link.referrer = FieldText(rec, kUrlOffset + urlSize + kPostSize, kReferrerSize);
    return link;
}

} // namespace pausefile
