/*
 * Out-of-line parts of the little-endian field helpers: fixed text fields that always keep a
 * terminator, and the byte-run write and read used by the sequential writer and reader.
 */
#include "platform/fields/LeFields.h"

#include "platform/text/Text.h"

namespace kv {

void PutText(uint8_t* rec, size_t off, size_t size, std::string_view text)
{
    if (size == 0)
        return;
    std::memset(rec + off, 0, size);
    // Cutting to size-1 leaves the memset's last zero as terminator; with size 4, "hello" keeps at
    // most "hel".
    const std::string_view cut = CutToFieldSize(text, size - 1);
    std::memcpy(rec + off, cut.data(), cut.size());
}

std::string GetText(const uint8_t* rec, size_t off, size_t size)
{
    const char* p = reinterpret_cast<const char*>(rec + off);
    const void* zero = std::memchr(p, 0, size);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : size;
    return std::string(p, n);
}

void LeWriter::Bytes(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
}

bool LeReader::Bytes(void* out, size_t n)
{
    if (!Take(n)) {
        // A short read zeroes the output, like the other reads after a failure.
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, data_ + pos_ - n, n);
    return true;
}

} // namespace kv
