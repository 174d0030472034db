/*
 * Implements ContentDecoder::For and its two decoders: zlib inflate for gzip and deflate, and
 * Brotli for br. Each decoder owns one library stream that keeps its state between Decode calls. A
 * body can therefore be fed in pieces and decoded into whatever room the reader gives, and a
 * decoder serves one body only. For picks the decoder from the coding name; a null result with
 * known still true means the body needs no decoding.
 */
#include "platform/inet/ContentDecoder.h"

#include <algorithm>

#include <brotli/decode.h>
#include <zlib.h>

#include "platform/text/Text.h"

namespace kv::inet {

namespace {

// gzip and zlib streams (told apart by their header); "deflate" may also be
// sent without the zlib wrapper, as many servers do, which is tried when the
// first bytes are no zlib header.
class InflateDecoder : public ContentDecoder {
public:
    // windowBits 15 expects a zlib header; adding 32 lets zlib tell gzip from zlib by the header.
    // A failed init leaves ok_ false, and every Decode then returns Broken.
    explicit InflateDecoder(bool deflate) : deflate_(deflate) { ok_ = inflateInit2(&z_, deflate ? 15 : 15 + 32) == Z_OK; }
    ~InflateDecoder() override { inflateEnd(&z_); }

    Result Decode(std::string_view& in, char* out, size_t& room) override
    {
        if (!ok_)
            return Result::Broken;
        if (ended_) {
            in = {};
            room = 0;
            return Result::Finished;
        }
        const std::string_view start = in;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        // zlib counts in uInt, so at most 2^30 bytes are offered per call; the rest stays in `in`
        // for the next call.
        z_.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), 1u << 30));
        const uInt given = z_.avail_in;
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(std::min<size_t>(room, 1u << 30));
        const uInt roomGiven = z_.avail_out;
        int rc = inflate(&z_, Z_NO_FLUSH);
        // The raw retry is allowed only while nothing has been produced, and only once. After the
        // first call triedRaw_ is set, so a data error later in a wrapped stream is Broken rather
        // than restarted.
        if (rc == Z_DATA_ERROR && deflate_ && !triedRaw_ && z_.total_out == 0) {
            // A bare deflate stream: start again without the wrapper.
            triedRaw_ = true;
            inflateEnd(&z_);
            z_ = z_stream{};
            // Negative windowBits means raw deflate, with no header and no check value.
            ok_ = inflateInit2(&z_, -15) == Z_OK;
            in = start;
            // `in` is back to the whole input, so the retry starts from the same first byte;
            // nothing was written to out.
            return ok_ ? Decode(in, out, room) : Result::Broken;
        }
        triedRaw_ = true;
        // given minus what zlib left is the count consumed: 100 offered and 30 left removes 70
        // bytes from the front of `in`.
        in.remove_prefix(given - z_.avail_in);
        room = roomGiven - z_.avail_out;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            in = {};
            return Result::Finished;
        }
        // Z_BUF_ERROR only says no progress was possible with this input or room, which is not a
        // failure for a streaming reader.
        if (rc == Z_OK || rc == Z_BUF_ERROR)
            return Result::More;
        return Result::Broken;
    }

private:
    z_stream z_{};
    bool deflate_;
    bool ok_ = false;
    bool triedRaw_ = false;
    bool ended_ = false;
};

class BrotliDecoder : public ContentDecoder {
public:
    BrotliDecoder() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliDecoder() override { BrotliDecoderDestroyInstance(state_); }

    Result Decode(std::string_view& in, char* out, size_t& room) override
    {
        if (state_ == nullptr)
            return Result::Broken;
        size_t availIn = in.size();
        const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(in.data());
        size_t availOut = room;
        uint8_t* nextOut = reinterpret_cast<uint8_t*>(out);
        const BrotliDecoderResult rc = BrotliDecoderDecompressStream(state_, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        // availIn and availOut count what is left. Taken is the size minus what is left, and room
        // becomes the bytes written: room 4096 with 96 left reports 4000.
        in.remove_prefix(in.size() - availIn);
        room -= availOut;
        switch (rc) {
        case BROTLI_DECODER_RESULT_SUCCESS: in = {}; return Result::Finished;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: return Result::More;
        default: return Result::Broken;
        }
    }

private:
    BrotliDecoderState* state_;
};

} // namespace

std::unique_ptr<ContentDecoder> ContentDecoder::For(std::string_view coding, bool& known)
{
    // known is cleared only when no name matches. Names are compared without regard to case, and a
    // list such as "gzip, br" matches none.
    known = true;
    if (coding.empty() || EqualsNoCase(coding, "identity"))
        return nullptr;
    if (EqualsNoCase(coding, "gzip") || EqualsNoCase(coding, "x-gzip"))
        return std::make_unique<InflateDecoder>(false);
    if (EqualsNoCase(coding, "deflate"))
        return std::make_unique<InflateDecoder>(true);
    if (EqualsNoCase(coding, "br"))
        return std::make_unique<BrotliDecoder>();
    known = false;
    return nullptr;
}

} // namespace kv::inet
