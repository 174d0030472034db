/*
 * Computes MD5 digests, one complete pass per call. Digest builds a Context on its own stack, Init
 * sets the chaining words, Update feeds the bytes in 64-byte blocks and keeps any tail in the
 * context buffer, and Final pads, compresses the last block or two and writes the four words out
 * low byte first. Transform is the only place blocks are compressed; it gets either the context
 * buffer or the caller's bytes directly. Init, Update and Final must run in that order, and calls
 * share no state except m_digest when no output is given.
 */
#include "core/MD5.h"

#include <cstring>

namespace {

inline uint32_t Load32(const unsigned char* p)
{
    // Byte by byte, so the order is little-endian on any host; compilers turn
    // this into one load on little-endian machines.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The inverse of Load32: writes v low byte first, as Final needs for each chaining word of the
// digest.
inline void Store32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// n is 4 to 23 at every call here, never 0 or 32, so neither shift spans the full width.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four auxiliary functions, in forms with fewer operations and shorter
// dependency chains than the textbook ones (same results bit for bit).
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// G is usually written with OR; the two terms share no set bit, so adding them gives the same
// value.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

} // namespace

// One step: adds f of the other three words, the message word and the constant to a, rotates, then
// adds b. Callers rotate which variable plays a, so nothing is swapped between steps. The body is
// two unbraced statements, so each use must stand alone as a statement.
#define KV_MD5_STEP(f, a, b, c, d, x, s, t) \
    a += f(b, c, d) + (x) + (t);            \
    a = Rotl(a, s) + b;

CMD5::CMD5()
{
    // Result() reads zeros until a Digest without an output has run.
    std::memset(m_digest, 0, sizeof m_digest);
}

unsigned char* CMD5::Digest(const void* data, size_t len, unsigned char* out)
{
    // Without an output the digest lands in m_digest, cleared first; the returned pointer then
    // stays valid only until the next such call.
    if (!out) {
        std::memset(m_digest, 0, sizeof m_digest);
        out = m_digest;
    }
    Context ctx;
    Init(ctx);
    Update(ctx, static_cast<const unsigned char*>(data), len);
    Final(ctx, out);
    return out;
}

void CMD5::Init(Context& ctx)
{
    // The standard starting chaining words; count starts at zero because Update derives the buffer
    // fill from it.
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.count = 0;
}

void CMD5::Update(Context& ctx, const unsigned char* data, size_t len)
{
    if (len == 0)
        return;
    // The low six bits of the byte count are the bytes already waiting in the buffer. Example:
    // count 70, len 100 gives used 6 and room 58; one buffered block is compressed, and the 42
    // bytes left go to the buffer front.
    size_t used = static_cast<size_t>(ctx.count & 63);
    ctx.count += len;
    if (used) {
        size_t room = 64 - used;
        if (len < room) {
            std::memcpy(ctx.buffer + used, data, len);
            return;
        }
        std::memcpy(ctx.buffer + used, data, room);
        Transform(ctx.state, ctx.buffer, 1);
        data += room;
        len -= room;
    }
    // Whole blocks are compressed straight from the caller's bytes; len with its low six bits
    // cleared is the byte count they take.
    if (len >= 64) {
        Transform(ctx.state, data, len / 64);
        data += len & ~size_t(63);
        len &= 63;
    }
    if (len)
        std::memcpy(ctx.buffer, data, len);
}

void CMD5::Final(Context& ctx, unsigned char out[kDigestSize])
{
    // Padding: 0x80, zeros up to 56 bytes mod 64, then the length in bits as a
    // little-endian 64-bit number.
    const uint64_t bits = ctx.count << 3;
    // After the 0x80 byte, more than 56 bytes used leaves no room for the 8-byte length, so that
    // block is zero-filled and compressed and the length goes into one more block. Example: 60
    // bytes waiting makes used 61, so the block is sent and 56 zeros follow.
    size_t used = static_cast<size_t>(ctx.count & 63);
    ctx.buffer[used++] = 0x80;
    if (used > 56) {
        std::memset(ctx.buffer + used, 0, 64 - used);
        Transform(ctx.state, ctx.buffer, 1);
        used = 0;
    }
    std::memset(ctx.buffer + used, 0, 56 - used);
    for (int i = 0; i < 8; ++i)
        ctx.buffer[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
    Transform(ctx.state, ctx.buffer, 1);
    for (int i = 0; i < 4; ++i)
        Store32(out + 4 * i, ctx.state[i]);
    // The context is wiped so no message bytes or chaining words remain in it.
    std::memset(&ctx, 0, sizeof ctx);
}

void CMD5::Transform(uint32_t state[4], const unsigned char* p, size_t count)
{
    // The chaining words live in locals across all blocks and are stored back once at the end.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count; --count, p += 64) {
        // All sixteen words are loaded first because each round reads them in its own order.
        const uint32_t x0 = Load32(p), x1 = Load32(p + 4), x2 = Load32(p + 8), x3 = Load32(p + 12),
                       x4 = Load32(p + 16), x5 = Load32(p + 20), x6 = Load32(p + 24),
                       x7 = Load32(p + 28), x8 = Load32(p + 32), x9 = Load32(p + 36),
                       x10 = Load32(p + 40), x11 = Load32(p + 44), x12 = Load32(p + 48),
                       x13 = Load32(p + 52), x14 = Load32(p + 56), x15 = Load32(p + 60);
        // The block's starting words, added back after the 64 steps.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Sixteen steps per round, each round with its own function, shift set and word order.
        KV_MD5_STEP(F, a, b, c, d, x0, 7, 0xd76aa478)
        KV_MD5_STEP(F, d, a, b, c, x1, 12, 0xe8c7b756)
        KV_MD5_STEP(F, c, d, a, b, x2, 17, 0x242070db)
        KV_MD5_STEP(F, b, c, d, a, x3, 22, 0xc1bdceee)
        KV_MD5_STEP(F, a, b, c, d, x4, 7, 0xf57c0faf)
        KV_MD5_STEP(F, d, a, b, c, x5, 12, 0x4787c62a)
        KV_MD5_STEP(F, c, d, a, b, x6, 17, 0xa8304613)
        KV_MD5_STEP(F, b, c, d, a, x7, 22, 0xfd469501)
        KV_MD5_STEP(F, a, b, c, d, x8, 7, 0x698098d8)
        KV_MD5_STEP(F, d, a, b, c, x9, 12, 0x8b44f7af)
        KV_MD5_STEP(F, c, d, a, b, x10, 17, 0xffff5bb1)
        KV_MD5_STEP(F, b, c, d, a, x11, 22, 0x895cd7be)
        KV_MD5_STEP(F, a, b, c, d, x12, 7, 0x6b901122)
        KV_MD5_STEP(F, d, a, b, c, x13, 12, 0xfd987193)
        KV_MD5_STEP(F, c, d, a, b, x14, 17, 0xa679438e)
        KV_MD5_STEP(F, b, c, d, a, x15, 22, 0x49b40821)

        KV_MD5_STEP(G, a, b, c, d, x1, 5, 0xf61e2562)
        KV_MD5_STEP(G, d, a, b, c, x6, 9, 0xc040b340)
        KV_MD5_STEP(G, c, d, a, b, x11, 14, 0x265e5a51)
        KV_MD5_STEP(G, b, c, d, a, x0, 20, 0xe9b6c7aa)
        KV_MD5_STEP(G, a, b, c, d, x5, 5, 0xd62f105d)
        KV_MD5_STEP(G, d, a, b, c, x10, 9, 0x02441453)
        KV_MD5_STEP(G, c, d, a, b, x15, 14, 0xd8a1e681)
        KV_MD5_STEP(G, b, c, d, a, x4, 20, 0xe7d3fbc8)
        KV_MD5_STEP(G, a, b, c, d, x9, 5, 0x21e1cde6)
        KV_MD5_STEP(G, d, a, b, c, x14, 9, 0xc33707d6)
        KV_MD5_STEP(G, c, d, a, b, x3, 14, 0xf4d50d87)
        KV_MD5_STEP(G, b, c, d, a, x8, 20, 0x455a14ed)
        KV_MD5_STEP(G, a, b, c, d, x13, 5, 0xa9e3e905)
        KV_MD5_STEP(G, d, a, b, c, x2, 9, 0xfcefa3f8)
        KV_MD5_STEP(G, c, d, a, b, x7, 14, 0x676f02d9)
        KV_MD5_STEP(G, b, c, d, a, x12, 20, 0x8d2a4c8a)

        KV_MD5_STEP(H, a, b, c, d, x5, 4, 0xfffa3942)
        KV_MD5_STEP(H, d, a, b, c, x8, 11, 0x8771f681)
        KV_MD5_STEP(H, c, d, a, b, x11, 16, 0x6d9d6122)
        KV_MD5_STEP(H, b, c, d, a, x14, 23, 0xfde5380c)
        KV_MD5_STEP(H, a, b, c, d, x1, 4, 0xa4beea44)
        KV_MD5_STEP(H, d, a, b, c, x4, 11, 0x4bdecfa9)
        KV_MD5_STEP(H, c, d, a, b, x7, 16, 0xf6bb4b60)
        KV_MD5_STEP(H, b, c, d, a, x10, 23, 0xbebfbc70)
        KV_MD5_STEP(H, a, b, c, d, x13, 4, 0x289b7ec6)
        KV_MD5_STEP(H, d, a, b, c, x0, 11, 0xeaa127fa)
        KV_MD5_STEP(H, c, d, a, b, x3, 16, 0xd4ef3085)
        KV_MD5_STEP(H, b, c, d, a, x6, 23, 0x04881d05)
        KV_MD5_STEP(H, a, b, c, d, x9, 4, 0xd9d4d039)
        KV_MD5_STEP(H, d, a, b, c, x12, 11, 0xe6db99e5)
        KV_MD5_STEP(H, c, d, a, b, x15, 16, 0x1fa27cf8)
        KV_MD5_STEP(H, b, c, d, a, x2, 23, 0xc4ac5665)

        KV_MD5_STEP(I, a, b, c, d, x0, 6, 0xf4292244)
        KV_MD5_STEP(I, d, a, b, c, x7, 10, 0x432aff97)
        KV_MD5_STEP(I, c, d, a, b, x14, 15, 0xab9423a7)
        KV_MD5_STEP(I, b, c, d, a, x5, 21, 0xfc93a039)
        KV_MD5_STEP(I, a, b, c, d, x12, 6, 0x655b59c3)
        KV_MD5_STEP(I, d, a, b, c, x3, 10, 0x8f0ccc92)
        KV_MD5_STEP(I, c, d, a, b, x10, 15, 0xffeff47d)
        KV_MD5_STEP(I, b, c, d, a, x1, 21, 0x85845dd1)
        KV_MD5_STEP(I, a, b, c, d, x8, 6, 0x6fa87e4f)
        KV_MD5_STEP(I, d, a, b, c, x15, 10, 0xfe2ce6e0)
        KV_MD5_STEP(I, c, d, a, b, x6, 15, 0xa3014314)
        KV_MD5_STEP(I, b, c, d, a, x13, 21, 0x4e0811a1)
        KV_MD5_STEP(I, a, b, c, d, x4, 6, 0xf7537e82)
        KV_MD5_STEP(I, d, a, b, c, x11, 10, 0xbd3af235)
        KV_MD5_STEP(I, c, d, a, b, x2, 15, 0x2ad7d2bb)
        KV_MD5_STEP(I, b, c, d, a, x9, 21, 0xeb86d391)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef KV_MD5_STEP
