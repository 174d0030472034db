#pragma once
// The text rules of the script-free page reading (engine/InertPage): the
// character references the browser's parser decodes, and the cut of a title
// to a number of UTF-16 code units, as a script's substring makes it.
#include <cstddef>
#include <string>
#include <string_view>

// Decodes the character references of text as the browser's parser does,
// in an attribute value or in text. False when the text holds a reference
// this reading does not know.
bool DecodeInertPageReferences(std::string_view text, bool inAttribute, std::string& out);

// The first `units` UTF-16 code units of a UTF-8 text; false when the cut
// would split a character.
bool Utf16Prefix(std::string_view text, size_t units, std::string& out);
