#pragma once
// Little-endian fields of fixed-size stored records.
//
// Records are written and read field by field at their documented byte offsets,
// never by copying a C++ struct (whose padding and alignment differ from the
// stored layout). A text field is a zero-terminated byte string of a fixed size:
// writing clears the whole field and keeps at least one terminating zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// --- Fixed-offset access into a record buffer -------------------------------

inline void PutU8(uint8_t* rec, size_t off, uint8_t v) { rec[off] = v; }
inline uint8_t GetU8(const uint8_t* rec, size_t off) { return rec[off]; }

inline void PutU16(uint8_t* rec, size_t off, uint16_t v)
{
    rec[off] = static_cast<uint8_t>(v);
    rec[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetU16(const uint8_t* rec, size_t off)
{
    return static_cast<uint16_t>(rec[off] | (rec[off + 1] << 8));
}
inline void PutI16(uint8_t* rec, size_t off, int16_t v) { PutU16(rec, off, static_cast<uint16_t>(v)); }
inline int16_t GetI16(const uint8_t* rec, size_t off) { return static_cast<int16_t>(GetU16(rec, off)); }

inline void PutU32(uint8_t* rec, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        rec[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetU32(const uint8_t* rec, size_t off)
{
    return static_cast<uint32_t>(rec[off]) | (static_cast<uint32_t>(rec[off + 1]) << 8) |
           (static_cast<uint32_t>(rec[off + 2]) << 16) | (static_cast<uint32_t>(rec[off + 3]) << 24);
}
inline void PutI32(uint8_t* rec, size_t off, int32_t v) { PutU32(rec, off, static_cast<uint32_t>(v)); }
inline int32_t GetI32(const uint8_t* rec, size_t off) { return static_cast<int32_t>(GetU32(rec, off)); }

inline void PutU64(uint8_t* rec, size_t off, uint64_t v)
{
    PutU32(rec, off, static_cast<uint32_t>(v));
    PutU32(rec, off + 4, static_cast<uint32_t>(v >> 32));
}
inline uint64_t GetU64(const uint8_t* rec, size_t off)
{
    return static_cast<uint64_t>(GetU32(rec, off)) | (static_cast<uint64_t>(GetU32(rec, off + 4)) << 32);
}
inline void PutI64(uint8_t* rec, size_t off, int64_t v) { PutU64(rec, off, static_cast<uint64_t>(v)); }
inline int64_t GetI64(const uint8_t* rec, size_t off) { return static_cast<int64_t>(GetU64(rec, off)); }

inline void PutF32(uint8_t* rec, size_t off, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(rec, off, bits);
}
inline float GetF32(const uint8_t* rec, size_t off)
{
    const uint32_t bits = GetU32(rec, off);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
inline void PutF64(uint8_t* rec, size_t off, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU64(rec, off, bits);
}
inline double GetF64(const uint8_t* rec, size_t off)
{
    const uint64_t bits = GetU64(rec, off);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Writes text into a fixed field of `size` bytes: the field is cleared, at most
// size-1 bytes are copied (never cutting a UTF-8 sequence in half), and the
// terminator is kept.
void PutText(uint8_t* rec, size_t off, size_t size, std::string_view text);
// Reads a fixed text field up to its first zero byte (or the whole field when
// no terminator is present, as a damaged file may have).
std::string GetText(const uint8_t* rec, size_t off, size_t size);

// --- Sequential writer and reader -------------------------------------------

// Appends little-endian fields to a growing byte buffer.
class LeWriter {
public:
    LeWriter() = default;
    explicit LeWriter(size_t reserve) { buf_.reserve(reserve); }

    void U8(uint8_t v) { buf_.push_back(v); }
    void I16(int16_t v) { Grow(2); PutI16(buf_.data() + buf_.size() - 2, 0, v); }
    void U16(uint16_t v) { Grow(2); PutU16(buf_.data() + buf_.size() - 2, 0, v); }
    void I32(int32_t v) { Grow(4); PutI32(buf_.data() + buf_.size() - 4, 0, v); }
    void U32(uint32_t v) { Grow(4); PutU32(buf_.data() + buf_.size() - 4, 0, v); }
    void I64(int64_t v) { Grow(8); PutI64(buf_.data() + buf_.size() - 8, 0, v); }
    void F32(float v) { Grow(4); PutF32(buf_.data() + buf_.size() - 4, 0, v); }
    void F64(double v) { Grow(8); PutF64(buf_.data() + buf_.size() - 8, 0, v); }
    void Text(size_t size, std::string_view text) { Grow(size); PutText(buf_.data() + buf_.size() - size, 0, size, text); }
    void Bytes(const void* data, size_t n);
    void Zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

    size_t size() const { return buf_.size(); }
    const std::vector<uint8_t>& bytes() const { return buf_; }
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    void Grow(size_t n) { buf_.resize(buf_.size() + n); }
    std::vector<uint8_t> buf_;
};

// Reads little-endian fields from a byte range. Reading past the end sets the
// failed flag and yields zeros, so a caller checks ok() once at the end.
class LeReader {
public:
    LeReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit LeReader(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}

    uint8_t U8() { return Take(1) ? GetU8(data_, pos_ - 1) : 0; }
    int16_t I16() { return Take(2) ? GetI16(data_, pos_ - 2) : 0; }
    uint16_t U16() { return Take(2) ? GetU16(data_, pos_ - 2) : 0; }
    int32_t I32() { return Take(4) ? GetI32(data_, pos_ - 4) : 0; }
    uint32_t U32() { return Take(4) ? GetU32(data_, pos_ - 4) : 0; }
    int64_t I64() { return Take(8) ? GetI64(data_, pos_ - 8) : 0; }
    float F32() { return Take(4) ? GetF32(data_, pos_ - 4) : 0.0f; }
    double F64() { return Take(8) ? GetF64(data_, pos_ - 8) : 0.0; }
    std::string Text(size_t size) { return Take(size) ? GetText(data_, pos_ - size, size) : std::string(); }
    bool Bytes(void* out, size_t n);
    void Skip(size_t n) { Take(n); }

    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool ok() const { return ok_; }

private:
    bool Take(size_t n)
    {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace kv
