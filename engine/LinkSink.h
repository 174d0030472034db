#pragma once
// Where the page parsers hand the links they find. The download run hands
// them to the link base (CLinkBase::AddLink), which admits, classifies and
// queues them; tests collect them.
#include "core/LinkItem.h"

class ILinkSink {
public:
    virtual ~ILinkSink() = default;
    // Takes the link as the link base does (it may rewrite the record);
    // returns the link base's answer.
    virtual int AddLink(LinkItem& link) = 0;
};
