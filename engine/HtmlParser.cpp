#include "engine/HtmlParser.h"

#include <cstring>

CHtmlParser::CHtmlParser()
    : m_workBuffer(new char[kWorkBufferSize]())
{
}

size_t CHtmlParser::SetWorkBuffer(const char* text, size_t count)
{
    const size_t n = count < kWorkBufferSize - 1 ? count : kWorkBufferSize - 1;
    if (n)
        std::memcpy(m_workBuffer.get(), text, n);
    m_workBuffer[n] = '\0';
    return n;
}

bool CHtmlParser::FindToken(std::string_view delimiters, const char* text, size_t& pos, size_t len)
{
    const bool stepQuotes = delimiters.find_first_of("\"'<") == std::string_view::npos;
    const bool lineEndsQuote = delimiters.find('>') != std::string_view::npos;
    const std::string_view page(text, len);

    while (pos < len) {
        if (len - pos >= 3 && page.compare(pos, 3, "<!-") == 0) {
            const size_t close = page.find("->", pos);
            pos = close != std::string_view::npos ? close : len - 2;
        } else if (stepQuotes && len - pos >= 3) {
            const char q = page[pos];
            const bool afterBackslash = pos > 0 && page[pos - 1] == '\\';
            const bool betweenSlashes = pos > 0 && page[pos - 1] == '/' && page[pos + 1] == '/';
            if ((q == '"' || q == '\'') && !afterBackslash && !betweenSlashes) {
                ++pos;
                while (pos < len - 1) {
                    const char c = page[pos];
                    if (c == q && page[pos - 1] != '\\')
                        break;
                    if (lineEndsQuote && (c == '\r' || c == '\n'))
                        break;
                    ++pos;
                }
            }
        }
        if (delimiters.find(page[pos]) != std::string_view::npos)
            return true;
        ++pos;
    }
    pos = len;
    return false;
}
