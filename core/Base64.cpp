/*
 * Encodes the input three bytes at a time into four characters of kAlphabet. A trailing group of
 * one or two bytes goes through the same EncodeTriple with "=" padding, so the output length
 * always equals EncodedSize.
 */
#include "core/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

void CBase64::EncodeTriple(const unsigned char* in, size_t n, char out[4])
{
    const unsigned b0 = in[0];
    const unsigned b1 = n > 1 ? in[1] : 0;
    const unsigned b2 = n > 2 ? in[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = n > 1 ? kAlphabet[((b1 & 0x0f) << 2) | (b2 >> 6)] : '=';
    out[3] = n > 2 ? kAlphabet[b2 & 0x3f] : '=';
}

int CBase64::Encode(const void* data, size_t len, char* out) const
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    while (len >= 3) {
        EncodeTriple(in, 3, out);
        in += 3;
        out += 4;
        len -= 3;
    }
    // For 5 bytes there is one full group, then n = 2 gives three characters and one "=", 8
    // characters in all.
    if (len)
        EncodeTriple(in, len, out);
    return 1;
}

std::string CBase64::Encode(std::string_view data) const
{
    std::string out(EncodedSize(data.size()), '\0');
    Encode(data.data(), data.size(), out.data());
    return out;
}
