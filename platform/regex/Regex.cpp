#include "platform/regex/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <utility>

namespace kv {

namespace {

// Enough for any sane pattern over a URL of about a thousand bytes, far below
// what a catastrophic pattern would take.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 100'000;

// One match context for all searches; only read during a match.
pcre2_match_context* SharedMatchContext()
{
    static pcre2_match_context* const context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        if (c) {
            pcre2_set_match_limit(c, kMatchLimit);
            pcre2_set_depth_limit(c, kDepthLimit);
        }
        return c;
    }();
    return context;
}

// Match data per thread: the search only asks whether there is a match, so one
// pair of offsets serves every pattern.
class ThreadMatchData {
public:
    ThreadMatchData() : data_(pcre2_match_data_create(1, nullptr)) {}
    ~ThreadMatchData() { pcre2_match_data_free(data_); }
    ThreadMatchData(const ThreadMatchData&) = delete;
    ThreadMatchData& operator=(const ThreadMatchData&) = delete;
    pcre2_match_data* get() const { return data_; }

private:
    pcre2_match_data* data_;
};

} // namespace

Regex::~Regex()
{
    Free();
}

Regex::Regex(Regex&& other) noexcept
    : code_(std::exchange(other.code_, nullptr)),
      error_(std::move(other.error_)),
      errorOffset_(other.errorOffset_)
{
}

Regex& Regex::operator=(Regex&& other) noexcept
{
    if (this != &other) {
        Free();
        code_ = std::exchange(other.code_, nullptr);
        error_ = std::move(other.error_);
        errorOffset_ = other.errorOffset_;
    }
    return *this;
}

void Regex::Free()
{
    if (code_) {
        pcre2_code_free(code_);
        code_ = nullptr;
    }
}

bool Regex::Compile(std::string_view pattern, unsigned flags)
{
    Free();
    error_.clear();
    errorOffset_ = 0;

    uint32_t options = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
    if (flags & Caseless)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                           &errorCode, &errorOffset, nullptr);
    if (!code_) {
        PCRE2_UCHAR message[256];
        const int n = pcre2_get_error_message(errorCode, message, sizeof message);
        error_ = n > 0 ? std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(n))
                        : std::string("pattern error");
        errorOffset_ = errorOffset;
        return false;
    }
    // The JIT is only a speed-up: when it is not available the interpreter runs.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    return true;
}

bool Regex::Search(std::string_view text) const
{
    return Match(text) > 0;
}

int Regex::Match(std::string_view text) const
{
    if (!code_)
        return -1;
    thread_local ThreadMatchData matchData;
    if (!matchData.get())
        return -1;
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               matchData.get(), SharedMatchContext());
    if (rc >= 0)
        return 1;
    return rc == PCRE2_ERROR_NOMATCH ? 0 : -1;
}

} // namespace kv
