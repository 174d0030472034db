#pragma once
// A zero-terminated text in a fixed field of N bytes, as stored records keep it.
//
// The text always leaves room for its terminator: setting it clears the whole
// field and copies at most N-1 bytes (never cutting a UTF-8 sequence in half),
// so the bytes behind the terminator are zero and a record written from it
// carries no stale bytes. Comparison is exact byte comparison of the texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fields/LeFields.h"
#include "platform/text/Text.h"

namespace kv {

template <size_t N>
class FixedText {
    static_assert(N >= 1, "a text field needs room for its terminator");

public:
    static constexpr size_t kFieldSize = N;
    static constexpr size_t kMaxLength = N - 1;

    FixedText() = default;
    FixedText(std::string_view text) { Set(text); }  // NOLINT: texts convert freely
    FixedText& operator=(std::string_view text)
    {
        Set(text);
        return *this;
    }

    void Set(std::string_view text)
    {
        data_.fill(0);
        const std::string_view cut = CutToFieldSize(text, N - 1);
        if (!cut.empty())  // an empty view may hold a null pointer
            std::memcpy(data_.data(), cut.data(), cut.size());
    }
    void Clear() { data_.fill(0); }

    std::string_view view() const { return std::string_view(data_.data(), ::strnlen(data_.data(), N)); }
    std::string str() const { return std::string(view()); }
    const char* c_str() const { return data_.data(); }
    size_t size() const { return view().size(); }
    bool empty() const { return data_[0] == 0; }

    // The field at `off` of a record buffer: written whole (text and zeros),
    // read up to its terminator. A damaged field without one loses its last byte.
    void WriteTo(uint8_t* rec, size_t off) const { std::memcpy(rec + off, data_.data(), N); }
    void ReadFrom(const uint8_t* rec, size_t off) { Set(GetText(rec, off, N)); }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
    // Byte order (unsigned), as strcmp compares.
    friend int Compare(const FixedText& a, const FixedText& b) { return a.view().compare(b.view()); }

private:
    std::array<char, N> data_{};
};

} // namespace kv
