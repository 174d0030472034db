#pragma once
// MD5 message digest (RFC 1321).
//
// Used for the unique string of a picture, the visited set of the link base,
// the project password and inside the HTTP client. Each Digest() call is
// complete in itself: the working state lives only for that call.
#include <cstddef>
#include <cstdint>

class CMD5 {
public:
    static constexpr size_t kDigestSize = 16;

    CMD5();

    // The digest of len bytes at data (no terminating zero is added), written
    // into out when given, else into this object's own buffer (cleared first).
    // Returns the place written.
    unsigned char* Digest(const void* data, size_t len, unsigned char* out = nullptr);

    // The object's own buffer, filled by Digest() without an output.
    const unsigned char* Result() const { return m_digest; }

private:
    struct Context {
        uint32_t state[4];
        uint64_t count;        // bytes fed so far
        unsigned char buffer[64];
    };

    static void Init(Context& ctx);
    static void Update(Context& ctx, const unsigned char* data, size_t len);
    static void Final(Context& ctx, unsigned char out[kDigestSize]);
    // Compresses blocks (64 bytes each) into the chaining words.
    static void Transform(uint32_t state[4], const unsigned char* blocks, size_t count);

    unsigned char m_digest[kDigestSize];
};
