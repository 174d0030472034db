// JPEG-2000 through OpenJPEG, from and to memory: JP2 files and bare code
// streams. Grey, grey with alpha, RGB and RGBA components of any precision.
#include <algorithm>
#include <cstring>
#include <vector>

#include <openjpeg.h>

#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

// State shared by the stream callbacks and the error handler. Decoding reads from data and size.
// Encoding writes into *out, with size tracking the furthest byte written. Error keeps only the
// first library message.
struct OpjMemory {
    const uint8_t* data = nullptr;
    std::string* out = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    std::string error;
};

OPJ_SIZE_T ReadProc(void* buf, OPJ_SIZE_T n, void* user)
{
    auto* m = static_cast<OpjMemory*>(user);
    // Past the end, (OPJ_SIZE_T)-1 tells OpenJPEG the stream has ended.
    if (m->pos >= m->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t k = std::min<uint64_t>(n, m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, static_cast<size_t>(k));
    m->pos += k;
    return static_cast<OPJ_SIZE_T>(k);
}

OPJ_SIZE_T WriteProc(void* buf, OPJ_SIZE_T n, void* user)
{
    auto* m = static_cast<OpjMemory*>(user);
    const uint64_t end = m->pos + n;
    // A seek or skip may have left pos beyond the string; resizing covers both cases before the
    // copy.
    if (end > m->out->size())
        m->out->resize(static_cast<size_t>(end));
    std::memcpy(m->out->data() + m->pos, buf, n);
    m->pos = end;
    m->size = std::max<uint64_t>(m->size, end);
    return n;
}

OPJ_OFF_T SkipProc(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<OpjMemory*>(user);
    // Negative skips are refused. When reading, a skip past the end fails. When writing, a skip
    // past the end grows the string with zero bytes.
    if (n < 0 || (m->out == nullptr && m->pos + static_cast<uint64_t>(n) > m->size))
        return -1;
    m->pos += static_cast<uint64_t>(n);
    if (m->out && m->pos > m->out->size())
        m->out->resize(static_cast<size_t>(m->pos));
    return n;
}

OPJ_BOOL SeekProc(OPJ_OFF_T pos, void* user)
{
    auto* m = static_cast<OpjMemory*>(user);
    // Seeks follow the same rules as skips: reading may not pass size, while writing extends the
    // string.
    if (pos < 0 || (m->out == nullptr && static_cast<uint64_t>(pos) > m->size))
        return OPJ_FALSE;
    m->pos = static_cast<uint64_t>(pos);
    if (m->out && m->pos > m->out->size())
        m->out->resize(static_cast<size_t>(m->pos));
    return OPJ_TRUE;
}

void OnOpjError(const char* msg, void* user)
{
    auto* m = static_cast<OpjMemory*>(user);
    if (m && m->error.empty() && msg) {
        m->error = msg;
        // Trailing newlines and spaces are removed so the message fits after "JPEG-2000: ".
        while (!m->error.empty() && (m->error.back() == '\n' || m->error.back() == ' '))
            m->error.pop_back();
    }
}

void OnOpjQuiet(const char*, void*) {}

opj_stream_t* MakeStream(OpjMemory& m, bool input)
{
    // The OpjMemory is passed without a free function; the caller owns it, and it must outlive the
    // stream.
    opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
    if (s == nullptr)
        return nullptr;
    opj_stream_set_user_data(s, &m, nullptr);
    if (input) {
        // Input streams are told the total length so the library knows how much data exists.
        opj_stream_set_user_data_length(s, m.size);
        opj_stream_set_read_function(s, ReadProc);
    } else {
        opj_stream_set_write_function(s, WriteProc);
    }
    opj_stream_set_skip_function(s, SkipProc);
    opj_stream_set_seek_function(s, SeekProc);
    return s;
}

void SetHandlers(opj_codec_t* codec, OpjMemory& m)
{
    opj_set_error_handler(codec, OnOpjError, &m);
    opj_set_warning_handler(codec, OnOpjQuiet, &m);
    opj_set_info_handler(codec, OnOpjQuiet, &m);
}

// One component sample at picture position (x, y), scaled to 8 bits.
uint8_t Sample(const opj_image_comp_t& c, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    // Components may be subsampled. The position is scaled to the component grid and clamped: with
    // w 100 and c.w 50, x 99 maps to 49.
    const uint32_t cx = std::min<uint32_t>(static_cast<uint32_t>(uint64_t{x} * c.w / w), c.w - 1);
    const uint32_t cy = std::min<uint32_t>(static_cast<uint32_t>(uint64_t{y} * c.h / h), c.h - 1);
    int64_t v = c.data[static_cast<size_t>(cy) * c.w + cx];
    // Clamping precision to 1..31 keeps the shifts below defined.
    const uint32_t prec = std::clamp<uint32_t>(c.prec, 1, 31);
    // Signed samples are moved up by half their range: a signed 8-bit -128 becomes 0.
    if (c.sgnd)
        v += int64_t{1} << (prec - 1);
    // Precision above 8 drops low bits (12-bit 4095 >> 4 = 255). Precision below 8 stretches:
    // 1-bit 1 becomes 255.
    if (prec > 8)
        v >>= (prec - 8);
    else if (prec < 8)
        v = v * 255 / ((int64_t{1} << prec) - 1);
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

bool ConvertImage(const opj_image_t* img, ImageKit& image)
{
    const uint32_t w = img->x1 - img->x0, h = img->y1 - img->y0;
    const uint32_t n = img->numcomps;
    // Only the first four components are used; any further ones are ignored.
    for (uint32_t i = 0; i < n && i < 4; ++i) {
        const opj_image_comp_t& c = img->comps[i];
        if (c.data == nullptr || c.w == 0 || c.h == 0)
            return image.Fail("JPEG-2000: component missing");
    }
    // One or two components give grey; two, or four and more, add alpha, taken from component 1 or
    // 3.
    const bool gray = n < 3;
    const bool alpha = n == 2 || n >= 4;
    if (!image.Create(static_cast<int>(w), static_cast<int>(h), gray ? 8 : 24))
        return false;
    if (alpha && !image.AlphaCreate())
        return image.Fail("out of memory");
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = image.Row(static_cast<int>(y));
        uint8_t* a = alpha ? image.AlphaRow(static_cast<int>(y)) : nullptr;
        for (uint32_t x = 0; x < w; ++x) {
            if (gray) {
                out[x] = Sample(img->comps[0], x, y, w, h);
            } else {
                // Rows are stored BGR, so component 0 (red) goes into byte 2.
                out[x * 3 + 2] = Sample(img->comps[0], x, y, w, h);
                out[x * 3 + 1] = Sample(img->comps[1], x, y, w, h);
                out[x * 3] = Sample(img->comps[2], x, y, w, h);
            }
            if (a)
                a[x] = Sample(img->comps[gray ? 1 : 3], x, y, w, h);
        }
    }
    return true;
}

} // namespace

bool DecodeJp2(const uint8_t* data, size_t size, ImageKit& image, bool codeStream)
{
    OpjMemory m;
    m.data = data;
    m.size = size;
    opj_stream_t* stream = MakeStream(m, true);
    opj_codec_t* codec = opj_create_decompress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    opj_image_t* img = nullptr;
    bool ok = false;
    if (stream && codec) {
        SetHandlers(codec, m);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        ok = opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &img) && img != nullptr;
        if (!ok) {
            image.Fail("JPEG-2000: " + (m.error.empty() ? std::string("bad header") : m.error));
        } else {
            // If x1 is below x0 the width becomes 0 instead of wrapping around.
            const uint64_t w = img->x1 > img->x0 ? img->x1 - img->x0 : 0;
            const uint64_t h = img->y1 > img->y0 ? img->y1 - img->y0 : 0;
            // OpenJPEG holds each sample of each component as a 32-bit value.
            const uint64_t comps = std::clamp<uint64_t>(img->numcomps, 1, 4);
            // The check runs after the header but before opj_decode allocates the sample buffers.
            // The byte count is comps*4+4; three components give 16.
            if (img->numcomps == 0 || !ImageSizeAllowed(w, h, comps * 4 + 4)) {
                ok = image.Fail("picture too large");
            } else if (!opj_decode(codec, stream, img) || !opj_end_decompress(codec, stream)) {
                ok = image.Fail("JPEG-2000: " + (m.error.empty() ? std::string("broken data") : m.error));
            } else {
                ok = ConvertImage(img, image);
            }
        }
    } else {
        image.Fail("out of memory");
    }
    // Every object that was created is destroyed on every path, including failures, in the reverse
    // order of creation.
    if (img)
        opj_image_destroy(img);
    if (codec)
        opj_destroy_codec(codec);
    if (stream)
        opj_stream_destroy(stream);
    return ok;
}

bool EncodeJp2(const ImageKit& image, std::string& out, std::string& error, bool codeStream)
{
    if (!image.IsValid()) {
        error = "no picture";
        return false;
    }
    const uint32_t w = static_cast<uint32_t>(image.GetWidth()), h = static_cast<uint32_t>(image.GetHeight());
    // A grey picture with alpha is written as colour. Alpha is flattened onto kFlattenBackground
    // by CompositeRow and never encoded.
    const bool gray = image.IsGrayScale() && !image.HasAlpha();
    const uint32_t n = gray ? 1 : 3;
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (uint32_t i = 0; i < n; ++i) {
        parms[i].dx = parms[i].dy = 1;
        parms[i].w = w;
        parms[i].h = h;
        parms[i].prec = 8;
        parms[i].sgnd = 0;
    }
    opj_image_t* img = opj_image_create(n, parms, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (img == nullptr) {
        error = "out of memory";
        return false;
    }
    // The picture area starts at the origin and spans exactly w by h.
    img->x0 = img->y0 = 0;
    img->x1 = w;
    img->y1 = h;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (uint32_t y = 0; y < h; ++y) {
        if (gray) {
            const uint8_t* in = image.Row(static_cast<int>(y));
            for (uint32_t x = 0; x < w; ++x)
                img->comps[0].data[y * w + x] = in[x];
            continue;
        }
        image.CompositeRow(static_cast<int>(y), row.data(), kFlattenBackground);
        for (uint32_t x = 0; x < w; ++x) {
            // CompositeRow yields BGR, so the bytes are reversed into the R, G and B components.
            img->comps[0].data[y * w + x] = row[x * 3 + 2];
            img->comps[1].data[y * w + x] = row[x * 3 + 1];
            img->comps[2].data[y * w + x] = row[x * 3];
        }
    }
    OpjMemory m;
    m.out = &out;
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // A single layer at rate 0 keeps every coefficient.
    params.tcp_rates[0] = 0;  // lossless
    params.cp_disto_alloc = 1;
    // Each resolution level halves the picture; small pictures have fewer.
    params.numresolution = 1;
    // Levels are added while min(w,h) shifted by the level count stays above 0, up to 6. For min
    // 20 the loop stops at 5; for min 1 it stays at 1.
    while (params.numresolution < 6 && (std::min(w, h) >> params.numresolution) > 0)
        ++params.numresolution;
    opj_codec_t* codec = opj_create_compress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    opj_stream_t* stream = MakeStream(m, false);
    bool ok = codec && stream;
    if (ok) {
        SetHandlers(codec, m);
        ok = opj_setup_encoder(codec, &params, img) && opj_start_compress(codec, img, stream) &&
             opj_encode(codec, stream) && opj_end_compress(codec, stream);
    }
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(img);
    if (!ok) {
        // A failed encode may have written part of a stream into out, so out is emptied.
        out.clear();
        error = "JPEG-2000: " + (m.error.empty() ? std::string("can't encode") : m.error);
    }
    return ok;
}

} // namespace kv
