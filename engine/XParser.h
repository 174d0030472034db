#pragma once
// Common base of the page parsers: holds the page's base URL and turns every
// link a parser finds into an absolute URL.
//
// Resolved URLs always carry their port ("http://host:80/dir/b.jpg") and no
// user name or password; the visited set and the pause files store them in
// that form, so two spellings of one link come out the same.
#include <cstddef>
#include <string>
#include <string_view>

class CXParser {
public:
    // The result buffer's size; a longer result is no result.
    static constexpr size_t kResultSize = 1024;

    CXParser() = default;
    virtual ~CXParser() = default;

    // The URL of the page being analysed; set before any link is resolved.
    void SetPageUrl(std::string_view url) { m_baseUrl.assign(url); }
    const std::string& BaseUrl() const { return m_baseUrl; }
    // Directory of the last base a resolution used, ending in "/".
    const std::string& BaseDirectory() const { return m_baseDirectory; }

    // Resolves link against the base URL. A link beginning with "&#" is first
    // replaced by its decoded form (the caller sees the change). Returns the
    // absolute URL, valid until the next call on this parser, or nullptr for
    // a link that is not ftp, http or https (or a relative link on a page
    // that is none of these), and for a result of kResultSize bytes or more.
    const char* ResolveUrl(std::string& link);

    // Sets the base directory from a URL: an empty text becomes "/"; the text
    // is cut after its last "/", and "/" is appended when it does not end so.
    void SetBaseUrl(std::string_view url);

    // Decodes a text beginning with "&#" made of decimal character references
    // ("&#104;&#116;tp" gives "ht;tp"): each number's low byte becomes one
    // character, and what follows the last number's digits is kept.
    static std::string DecodeCharRefs(std::string_view text);

protected:
    std::string m_baseUrl;
    std::string m_baseDirectory;
    std::string m_result;
};
