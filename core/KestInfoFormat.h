#pragma once
// The byte formats of the picture database files.
//
// KestInfo.dat is line-oriented XML text, every line ending in CR LF: four
// head lines (112 bytes, rewritten in place whenever a picture is added), one
// 19-line record per picture, and a closing "</root>" line. The first five
// lines of a record have fixed widths (134 bytes) so that a picture's state,
// rating, thumbnail offset and notes can be rewritten in place.
//
// Thumbnail.dat is the 7-byte magic "TND0110", a 32-bit count field nothing
// reads back, then thumbnails appended one after another: a 32-bit
// little-endian length and that many bytes of JPEG. A thumbnail offset points
// at the length field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/PictureRecord.h"
#include "core/ProjectFileNames.h"

namespace kv {

inline constexpr std::string_view kXmlMagic = "<?xml v";      // first 7 bytes of the XML form
inline constexpr std::string_view kRootEndLine = "</root>\r\n";
inline constexpr size_t kHeadLinesSize = 112;
inline constexpr size_t kRecordHeadSize = 134;   // record lines 1 to 5
inline constexpr size_t kNotesWidth = 79;        // escaped notes, padded with blanks
inline constexpr int32_t kMaxHeadPictureId = 99999999;  // the widest id the counter line holds

inline constexpr std::string_view kThumbMagic = "TND0110";
inline constexpr size_t kThumbHeaderSize = 11;
inline constexpr int32_t kMaxThumbnailBytes = 10240;  // longest thumbnail a reader accepts
inline constexpr int kThumbnailJpegQuality = 75;

// "&" "<" ">" "'" and the double quote become entities; CR and LF each become
// one blank; everything else stays.
std::string EscapeXml(std::string_view text);
// Turns exactly the five entities EscapeXml makes back into their characters.
std::string DecodeXml(std::string_view text);

// The four head lines with the last picture id, eight digits.
std::string FormatHeadLines(int32_t lastPictureId);
// Record lines 1 to 5 (state, rating, thumbnail offset, notes); kRecordHeadSize
// bytes for every state 0..9 and every rating character. A rating byte 0
// is written as it is (the reader keeps it); CR and LF become "0".
std::string FormatRecordHead(const PictureRecord& r);
// Appends the record's 19 lines. Texts stop at a zero byte; the local folder
// and name are not escaped, but a CR or LF in them is written as "_" so that
// no value can break the line structure; a rating byte 0 becomes "0".
void AppendRecordLines(std::string& out, const PictureRecord& r);
// True when the bytes have the shape of record lines 1 to 5 as
// FormatRecordHead writes them (tags and line ends at their places).
bool IsRecordHead(std::string_view bytes);

// Reading a record: element `index` (0 for a ... 16 for q) from its line,
// given without its line end. Tags are not checked. Numbers are read the way
// the writer's formats write them (leading blanks, a sign, digits; nothing
// readable leaves the field as it is). `defaultFolder` stands in for an empty
// local folder.
inline constexpr int kRecordElements = 17;
void ParseRecordElement(int index, std::string_view line, std::string_view defaultFolder, PictureRecord& r);
// The element index (0 for a ... 16 for q) of an element line "<x>text</x>"
// (given without its line end), known by its opening tag alone, so that a
// line the reader had to cut still counts; -1 for any other line.
int RecordElementIndex(std::string_view line);
// True when an element line (given without its line end) is one a writer
// can have made, printing the record's fields with the line's format: its
// closing tag is its opening one; a number element holds a number as "%ld"
// or "%d" writes one of its field's type (no leading zero, nothing past the
// field's range), the thumbnail offset its twelve characters; the notes are
// 79 characters as the writer pads them; the unique string is at most 20
// characters of a unique string's own, maybe followed by the bytes behind
// its unterminated field that "%s" runs on into (which only the whole record
// can judge: IsUniqueRunOf), and never holds its end tag; the empty element
// is empty; the escaped texts hold no "<" or ">" and the source file name no
// more than the record keeps; no text holds a CR but in those bytes, and
// none a zero byte (the rating alone may be one). A line that is not is a
// damaged one: junk, or the pieces of two lines run together. A line the
// reader had to cut (`cut`) has lost its closing tag; its text is judged by
// what is left of it.
bool IsWellFormedElement(int index, std::string_view line, bool cut = false);
// The bytes behind the unique string's field in the longest record layout a
// writer prints from: the most a unique string's line holds past its 20
// characters.
inline constexpr size_t kUniqueRunBytes = 39;
// True when `run`, what a unique string's line holds past its 20
// characters, are bytes a writer printing `r` straight from one of its
// stored layouts runs on into: every byte of the record's own fields it
// covers is that field's, and it stops where a zero byte can stand or at
// the layout's end. An empty run always is (the padding behind the field
// may be zero).
bool IsUniqueRunOf(std::string_view run, const PictureRecord& r);
// The text of an element line "<x>text</x>": without its first 3 and last 4
// characters.
std::string_view ElementText(std::string_view line);
// A number as "%ld" reads it, at the start of `text`; false when there is no
// digit. Values past 32 bits are clamped. `*end` gets the first unread offset.
bool ReadNumber(std::string_view text, int32_t& value, size_t* end = nullptr);

// The 11 header bytes of Thumbnail.dat.
std::string ThumbnailHeader(int32_t count);

} // namespace kv
