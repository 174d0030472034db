#pragma once
// The scope rules of link admission: whether a link lies within a task's
// page or picture scope, and which part of it the task's pattern lists see.
//
//   scope 0  start URL's host and exactly its directory   lists see the object
//   scope 4  start URL's host, directory below its own     the object
//   scope 1  start URL's host                              directory + object
//   scope 2  the domain rule (below)                       directory + object
//   other    anything                                      the whole URL
//
// Hosts and directories compare exactly (case-sensitive). Domain rule: the
// link host's part from its first "." (for pages the part after the dot, for
// pictures with the dot) must end the start URL's host; a host without a dot
// gives an empty part, which always matches. Suffixes compare without a label
// boundary, so for pages "x.ample.com" is in the domain of "www.example.com".
#include <cstdint>
#include <string>
#include <string_view>

class CURLParser;

// True for the scopes whose rule needs the link parsed (0, 1, 2 and 4).
bool ScopeNeedsParsedLink(uint8_t scope);

// Applies scope to a link; `link` holds the link parsed (for the scopes that
// need it) and `url` its text. Sets `listText` to what the pattern lists are
// to see and returns whether the link is in scope.
bool LinkInScope(uint8_t scope, bool picture, const CURLParser& link, std::string_view url,
                 const CURLParser& start, std::string& listText);

// The domain rule on its own.
bool HostInDomain(std::string_view linkHost, std::string_view startHost, bool picture);
