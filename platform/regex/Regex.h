#pragma once
// Perl-syntax regular expressions on PCRE2 (8-bit code units).
//
// Patterns and texts are bytes: URLs and pattern lists carry whatever a page
// or a project file holds, so UTF mode is never on (a "(*UTF)" in a pattern is
// a compile error) and no byte sequence is rejected as malformed. Matching is
// bounded (match and depth limits), so a pattern with catastrophic
// backtracking ends as "no match" instead of hanging a worker.
//
// A compiled Regex is read-only: several threads may search with one at once.
#include <cstdint>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace kv {

class Regex {
public:
    enum Flags : unsigned {
        None = 0,
        Caseless = 1,
    };

    Regex() = default;
    ~Regex();
    Regex(Regex&& other) noexcept;
    Regex& operator=(Regex&& other) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Compiles pattern; false on a syntax error (ErrorText() says what and
    // ErrorOffset() where). The pattern may hold any bytes, NUL included.
    bool Compile(std::string_view pattern, unsigned flags = Caseless);
    bool IsValid() const { return code_ != nullptr; }

    // True when the pattern matches anywhere in text. An invalid pattern, or
    // a search that runs into the match limits, gives false.
    bool Search(std::string_view text) const;
    // The same search telling the two failures apart: 1 match, 0 no match,
    // -1 the pattern is invalid or the search ran into the match limits.
    int Match(std::string_view text) const;

    const std::string& ErrorText() const { return error_; }
    size_t ErrorOffset() const { return errorOffset_; }

private:
    void Free();

    pcre2_real_code_8* code_ = nullptr;
    std::string error_;
    size_t errorOffset_ = 0;
};

} // namespace kv
