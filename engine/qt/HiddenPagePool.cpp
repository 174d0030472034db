#include "engine/qt/HiddenPagePool.h"

#include "engine/qt/XBrowser.h"

// One cut off while a script of its own may still run has its renderer ended
// first, or that script would hold the renderer, and whatever page is placed
// in it next, for good.
void DropPooledPage(CXBrowser* page, bool later)
{
    page->Abandon();
    if (page->RendererMayBeBusy())
        page->EndRenderer();
    if (later)
        page->deleteLater();
    else
        delete page;
}

template class kv::CPagePool<CXBrowser>;
