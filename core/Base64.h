#pragma once
// Base64 encoder (RFC 4648 alphabet, "=" padding). There is no decoder.
#include <cstddef>
#include <string>
#include <string_view>

class CBase64 {
public:
    CBase64() = default;
    virtual ~CBase64() = default;

    // Characters written for len bytes: 4 x ceil(len / 3).
    static constexpr size_t EncodedSize(size_t len) { return (len + 2) / 3 * 4; }

    // Writes exactly EncodedSize(len) characters of the encoding of len bytes
    // at data into out, with no terminating zero: callers that want a C string
    // hand in a zeroed buffer one longer. Returns 1.
    int Encode(const void* data, size_t len, char* out) const;

    // The same encoding as a string.
    std::string Encode(std::string_view data) const;

    // Encodes one group of up to three bytes (n = 1, 2 or 3) into four
    // characters; a short group is filled with zero bits and padded with "=".
    static void EncodeTriple(const unsigned char* in, size_t n, char out[4]);
};
