#pragma once
// Script pages that hold nothing a browser could run: no script, no form, no
// event attribute, no script address, no control the browser fires, nothing
// that navigates by itself. In the hidden browser such a page only becomes a
// document whose links are collected; the same links are read here from its
// markup, as the browser's parser would build them, so the page needs no
// renderer.
//
// The reading is exact or refuses: markup whose document it cannot reproduce
// (any element it does not know, content a table's tree building would move,
// style sheets, character references it does not know, text it cannot
// measure as the browser lays it out) sends the page to the browser as
// before.
#include <atomic>
#include <string_view>
#include <vector>

#include "engine/CapturedLink.h"

struct InertPageLink {
    CapturedLink link;   // as the browser hands it over (resolved, escaped query, title)
    bool titleKnown;     // false: the browser would take the title from the
                         // element's laid-out text, which is not reproduced here
};

// The links the hidden browser would collect from scriptPage, a page at
// pageUrl, in document order. False when the page is not inert or its
// document cannot be reproduced: the browser must run it.
//
// The reading looks at the page a fixed number of times at most, whatever
// its markup; past that budget, or once *stop is set, it gives up (false).
bool CollectInertPageLinks(std::string_view scriptPage, std::string_view pageUrl, std::vector<InertPageLink>& links,
                           const std::atomic<int>* stop = nullptr);
