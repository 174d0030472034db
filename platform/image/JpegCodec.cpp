// JPEG through libjpeg-turbo: decoding from memory (optionally scaled in the
// DCT for thumbnails) and encoding at a given quality.
//
// libjpeg reports fatal errors through error_exit, which must not return: we
// longjmp back to the decode or encode call. Nothing with a destructor lives
// in the frames between setjmp and the library calls.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/image/BoxFit.h"
#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int truncated;  // "premature end of data" warnings
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0) {
        ++cinfo->err->num_warnings;
        if (cinfo->err->msg_code == JWRN_JPEG_EOF)
            ++err->truncated;
    }
}

void OnJpegOutput(j_common_ptr) {}

void InitError(JpegError& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.emit_message = OnJpegMessage;
    err.pub.output_message = OnJpegOutput;
    err.message[0] = 0;
    err.truncated = 0;
}

// A progressive file can hold any number of scans; each costs a pass over the
// coefficients. Real files have a dozen; stop hostile ones early.
constexpr int kMaxScans = 500;

void OnJpegProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans)
            ERREXIT(cinfo, JERR_NOTIMPL);
    }
}

// The DCT scale (n/8, n in 8, 4, 2, 1) that decodes no smaller than the size
// FitIntoBox gives for the box.
int DctScale(const jpeg_decompress_struct& cinfo, const ShrinkHint* hint)
{
    if (hint == nullptr)
        return 8;
    const BoxFit fit = FitIntoBox(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                                  hint->boxWidth, hint->boxHeight);
    if (!fit.shrink)
        return 8;
    int best = 8;
    for (int n : {4, 2, 1}) {
        const uint64_t w = (static_cast<uint64_t>(cinfo.image_width) * n + 7) / 8;
        const uint64_t h = (static_cast<uint64_t>(cinfo.image_height) * n + 7) / 8;
        if (w < static_cast<uint64_t>(fit.width) || h < static_cast<uint64_t>(fit.height))
            break;
        best = n;
    }
    return best;
}

void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted)
{
    for (int x = 0; x < width; ++x) {
        unsigned c = cmyk[x * 4], m = cmyk[x * 4 + 1], y = cmyk[x * 4 + 2], k = cmyk[x * 4 + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Adobe writes the inks inverted: each value is already 255 - ink.
        bgr[x * 3] = static_cast<uint8_t>((y * k + 127) / 255);
        bgr[x * 3 + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        bgr[x * 3 + 2] = static_cast<uint8_t>((c * k + 127) / 255);
    }
}

// Runs inside the setjmp frame of DecodeJpeg; any libjpeg error jumps out.
bool DecodeBody(jpeg_decompress_struct& cinfo, JpegError& err, const uint8_t* data, size_t size,
                ImageKit& image, const ShrinkHint* hint)
{
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        return image.Fail("JPEG: no picture in the data");
    const uint64_t fullW = cinfo.image_width, fullH = cinfo.image_height;
    // Coefficient buffers of progressive files are as large as the full
    // picture whatever the scale: refuse by the declared size.
    if (!ImageSizeAllowed(fullW, fullH, 1))
        return image.Fail("picture too large");
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool gray = cinfo.num_components == 1;
    cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    cinfo.scale_num = DctScale(cinfo, hint);
    cinfo.scale_denom = 8;
    if (hint != nullptr && cinfo.scale_num < 8) {
        // The picture is shrunk further afterwards: favour speed.
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.dct_method = JDCT_IFAST;
    }
    jpeg_calc_output_dimensions(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    if (!image.Create(w, h, gray ? 8 : 24))
        return false;
    image.SetSourceSize(static_cast<int>(fullW), static_cast<int>(fullH));

    jpeg_start_decompress(&cinfo);
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk)
        cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             static_cast<JDIMENSION>(w) * 4, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (cmyk) {
            if (jpeg_read_scanlines(&cinfo, cmykRow, 1) != 1)
                break;
            CmykToBgr(cmykRow[0], image.Row(y), w, cinfo.saw_Adobe_marker);
        } else {
            JSAMPROW rows[4];
            const int n = std::min(4, h - y);
            for (int i = 0; i < n; ++i)
                rows[i] = image.Row(y + i);
            if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)) == 0)
                break;
        }
        if (err.truncated > 0)
            break;
    }
    if (err.truncated > 0 || cinfo.output_scanline < cinfo.output_height)
        return image.Fail("truncated JPEG data");
    jpeg_finish_decompress(&cinfo);
    if (err.truncated > 0)
        return image.Fail("truncated JPEG data");
    return true;
}

} // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, ImageKit& image, const ShrinkHint* hint)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    InitError(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return image.Fail(std::string("JPEG: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = OnJpegProgress;
    cinfo.progress = &progress;
    const bool ok = DecodeBody(cinfo, err, data, size, image, hint);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

namespace {

struct EncodeBuffers {
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    uint8_t* row = nullptr;  // one BGR row when the picture needs flattening
};

void EncodeBody(jpeg_compress_struct& cinfo, const ImageKit& image, int quality, EncodeBuffers& buf)
{
    jpeg_mem_dest(&cinfo, &buf.out, &buf.outSize);
    const bool gray = image.IsGrayScale() && !image.HasAlpha();
    cinfo.image_width = static_cast<JDIMENSION>(image.GetWidth());
    cinfo.image_height = static_cast<JDIMENSION>(image.GetHeight());
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const bool direct = gray || (image.GetBpp() == 24 && !image.HasAlpha());
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        JSAMPROW row;
        if (direct) {
            row = const_cast<JSAMPROW>(image.Row(y));
        } else {
            image.CompositeRow(y, buf.row, kFlattenBackground);
            row = buf.row;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
}

} // namespace

bool EncodeJpeg(const ImageKit& image, int quality, std::string& out, std::string& error)
{
    if (!image.IsValid()) {
        error = "no picture";
        return false;
    }
    EncodeBuffers buf;
    buf.row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(image.GetWidth()) * 3));
    if (buf.row == nullptr) {
        error = "out of memory";
        return false;
    }
    jpeg_compress_struct cinfo;
    JpegError err;
    InitError(err);
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buf.out);
        std::free(buf.row);
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    EncodeBody(cinfo, image, std::clamp(quality, 1, 100), buf);
    jpeg_destroy_compress(&cinfo);
    out.assign(reinterpret_cast<const char*>(buf.out), buf.outSize);
    std::free(buf.out);
    std::free(buf.row);
    return true;
}

} // namespace kv
