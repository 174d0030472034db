#pragma once
// The built-in analysis of a downloaded page. This holds the scanning
// primitives its readers are built on: finding the next delimiter while
// stepping over comments and quoted text, and the bounded work buffer.
#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/XParser.h"

class CHtmlParser : public CXParser {
public:
    // The work buffer: 256 KB; every copy into it is cut to one byte less
    // and terminated.
    static constexpr size_t kWorkBufferSize = 262144;

    CHtmlParser();

    // Moves pos to the next character of text[0, len) that is in delimiters
    // and returns true; returns false with pos at len when the text ends
    // first. A comment opened by "<!-" is passed over to its "->", and comes
    // before the delimiter test. When delimiters hold none of '"', '\'' and
    // '<', quoted stretches are passed over as well; a quote after a
    // backslash, or between two "/", opens none, and with '>' among the
    // delimiters a line end also closes one.
    static bool FindToken(std::string_view delimiters, const char* text, size_t& pos, size_t len);

    // Copies the smaller of count and kWorkBufferSize - 1 bytes of text and a
    // NUL into the work buffer; returns the number of bytes copied.
    size_t SetWorkBuffer(const char* text, size_t count);
    const char* WorkBuffer() const { return m_workBuffer.get(); }

private:
    std::unique_ptr<char[]> m_workBuffer;
};
