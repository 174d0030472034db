#pragma once
// What makes two links the same link for the link base: the URL without its
// fragment, followed by the post data. A fragment only names a place inside
// the page and is never sent with the request, so "page.html#a" and
// "page.html#b" are one page, fetched once.
#include <string>
#include <string_view>

#include "core/LinkItem.h"
#include "engine/DigestSet.h"

// The URL up to its first "#".
std::string_view WithoutFragment(std::string_view url);
// Cuts the URL before its first "#".
void DropFragment(std::string& url);
// MD5 of the URL (as it stands: drop its fragment first) followed directly by
// the post data: the same URL posted with other data is another link.
DigestSet::Digest LinkDigest(const LinkItem& link);
