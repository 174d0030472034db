#pragma once
// The link sink of a download run: every link found goes to theLinkBase.
#include "engine/LinkSink.h"

class CLinkBaseSink final : public ILinkSink {
public:
    int AddLink(LinkItem& link) override;
    // The one sink the analysis uses unless told otherwise.
    static CLinkBaseSink& Instance();
};
