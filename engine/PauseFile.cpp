#include "engine/PauseFile.h"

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

LinkItem DecodeLink(const uint8_t* rec, bool oldForm)
{
    const size_t urlSize = oldForm ? kOldUrlSize : kUrlSize;
    LinkItem link;
    link.taskId = kv::GetI32(rec, 0);
    link.kind = kv::GetI32(rec, 4);
    link.level = kv::GetI32(rec, 8);
    link.title = kv::GetText(rec, kTitleOffset, kTitleSize);
    link.url = kv::GetText(rec, kUrlOffset, urlSize);
    link.postData = kv::GetText(rec, kUrlOffset + urlSize, kPostSize);
    link.referrer = kv::GetText(rec, kUrlOffset + urlSize + kPostSize, kReferrerSize);
    return link;
}

} // namespace pausefile
