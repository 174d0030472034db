/*
 * Forwards every link a parser finds to theLinkBase through one function-local static sink.
 */
#include "engine/LinkBaseSink.h"

#include "engine/LinkBase.h"

int CLinkBaseSink::AddLink(LinkItem& link)
{
    return theLinkBase.AddLink(link);
}

CLinkBaseSink& CLinkBaseSink::Instance()
{
    static CLinkBaseSink sink;
    return sink;
}
