// GIF through giflib: the first frame on the logical screen, and the number
// of frames (later frames are skipped without decoding). Writing takes a
// palette picture as it is.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "platform/image/ImageCodecs.h"
#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

// Read cursor over the caller's bytes for giflib's input callback.
struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* s = static_cast<GifSource*>(gif->UserData);
    // Clamped to the bytes left, and to 0 for a negative request, so pos never passes size.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), s->size - s->pos);
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

std::string GifError(const char* what, int code)
{
    // Builds "GIF: " plus what, and appends ": " with giflib's message when it has one for the
    // code.
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + what + (text ? std::string(": ") + text : std::string());
}

// Consumes the compressed data of an image without decoding it.
bool SkipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    // giflib hands out the first sub-block, then each next one until it returns a null block at
    // the end of the image data.
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

bool DecodeFrames(GifFileType* gif, ImageKit& image)
{
    // Taken from a graphic control extension seen before the first image; -1 means none, and a
    // later one before that image replaces it.
    int transparent = -1;  // from the graphic control block before the first frame
    int frames = 0;
    std::vector<GifByteType> line;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            // After the first frame any error only stops the count, keeping the decoded frame.
            if (frames > 0)
                break;  // damage after the first frame only ends the count
            return image.Fail(GifError("broken data", gif->Error));
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                if (frames > 0)
                    break;
                return image.Fail(GifError("broken extension", gif->Error));
            }
            // ext[0] is the extension's size byte, ext[1] the packed byte whose bit 0 flags
            // transparency, and ext[4] the transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE && frames == 0 && ext != nullptr && ext[0] >= 4)
                transparent = (ext[1] & 1) ? ext[4] : -1;
            while (ext != nullptr) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    // goto leaves both loops at once, keeping the frames counted so far.
                    if (frames > 0)
                        goto done;
                    return image.Fail(GifError("broken extension", gif->Error));
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            if (frames > 0)
                break;
            return image.Fail(GifError("broken image", gif->Error));
        }
        if (frames > 0) {
            // Later frames are counted without decoding; data that cannot be skipped ends the
            // count.
            if (!SkipImageData(gif))
                break;
            ++frames;
            continue;
        }

        // The first frame, placed on the logical screen.
        const GifImageDesc& desc = gif->Image;
        const int64_t fw = desc.Width, fh = desc.Height;
        // The frame and then the canvas are checked against the kit's limits before anything is
        // allocated.
        if (fw <= 0 || fh <= 0 || !ImageSizeAllowed(static_cast<uint64_t>(fw), static_cast<uint64_t>(fh), 1))
            return image.Fail(fw <= 0 || fh <= 0 ? "GIF: empty frame" : "picture too large");
        int64_t sw = gif->SWidth, sh = gif->SHeight;
        // A zero screen size falls back to the frame's far edge: left 10 and width 100 give a
        // width of 110.
        if (sw <= 0 || sh <= 0) {
            sw = desc.Left + fw;
            sh = desc.Top + fh;
        }
        if (!ImageSizeAllowed(static_cast<uint64_t>(sw), static_cast<uint64_t>(sh), 4))
            return image.Fail("picture too large");
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || map->Colors == nullptr)
            return image.Fail("GIF: no colour table");
        if (!image.Create(static_cast<int>(sw), static_cast<int>(sh), 8))
            return false;
        // Cut to 1..256 entries, the most an 8-bit index can address.
        const int colors = std::clamp(map->ColorCount, 1, 256);
        image.SetPaletteSize(colors);
        for (int i = 0; i < colors; ++i)
            image.SetPaletteColor(i, Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        // The canvas outside the frame gets the transparent index when there is one, so it later
        // becomes transparent; otherwise it gets the background colour index.
        const uint8_t background = static_cast<uint8_t>(transparent >= 0 ? transparent : gif->SBackGroundColor);
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memset(image.Row(y), background, static_cast<size_t>(image.GetWidth()));

        line.resize(static_cast<size_t>(fw));
        // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th
        // from 2, every 2nd from 1; a 5-row frame is read as rows 0, 4, 2, 1, 3.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
            for (int64_t row = start; row < fh; row += step) {
                // Each line is read even when it falls off the canvas, so the data stay in step
                // with the rows.
                if (DGifGetLine(gif, line.data(), static_cast<int>(fw)) == GIF_ERROR)
                    return image.Fail(GifError("truncated data", gif->Error));
                const int64_t y = desc.Top + row;
                if (y < 0 || y >= sh)
                    continue;
                // Columns are clipped to the canvas; x - Left indexes the frame's own line.
                const int64_t x0 = std::max<int64_t>(desc.Left, 0);
                const int64_t x1 = std::min<int64_t>(desc.Left + fw, sw);
                for (int64_t x = x0; x < x1; ++x)
                    image.Row(static_cast<int>(y))[x] = line[static_cast<size_t>(x - desc.Left)];
            }
        }
        if (transparent >= 0) {
            if (!image.AlphaCreate())
                return image.Fail("out of memory");
            for (int y = 0; y < image.GetHeight(); ++y) {
                const uint8_t* r = image.Row(y);
                uint8_t* a = image.AlphaRow(y);
                // Alpha is 0 wherever the index is the transparent one, in the frame and in the
                // background fill alike, and 255 elsewhere.
                for (int x = 0; x < image.GetWidth(); ++x)
                    a[x] = r[x] == transparent ? 0 : 255;
            }
        }
        frames = 1;
    }
done:
    if (frames == 0)
        return image.Fail("GIF: no frame");
    image.SetNumFrames(frames);
    return true;
}

} // namespace

bool DecodeGif(const uint8_t* data, size_t size, ImageKit& image)
{
    GifSource src{data, size, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromMemory, &err);
    if (gif == nullptr)
        return image.Fail(GifError("not a GIF file", err));
    // giflib's handle is closed whatever the decoding returned.
    const bool ok = DecodeFrames(gif, image);
    DGifCloseFile(gif, &err);
    return ok;
}

namespace {

int WriteToMemory(GifFileType* gif, const GifByteType* data, int length)
{
    // Appends to the std::string given to EGifOpen; returning the full length tells giflib the
    // write succeeded.
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                     static_cast<size_t>(length));
    return length;
}

} // namespace

bool EncodeGif(const ImageKit& image, std::string& out, std::string& error)
{
    // GIF stores dimensions in 16 bits and takes only palette pixels.
    if (!image.IsValid() || image.GetBpp() != 8 || image.GetWidth() > 65535 || image.GetHeight() > 65535) {
        error = "GIF needs a palette picture";
        return false;
    }
    // giflib colour maps take a power-of-two size: the smallest one of at least 2 that covers the
    // palette, so 5 colours give 8 and 256 stay 256.
    int colors = 2;
    while (colors < image.GetPaletteSize())
        colors *= 2;
    std::vector<GifColorType> table(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i)
        table[i] = GifColorType{image.GetPalette()[i].r, image.GetPalette()[i].g, image.GetPalette()[i].b};
    ColorMapObject* map = GifMakeMapObject(colors, table.data());
    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &err);
    if (gif == nullptr || map == nullptr) {
        GifFreeMapObject(map);
        error = GifError("can't write", err);
        return false;
    }
    // Colour resolution 8 and background index 0, then one full-size, non-interlaced image without
    // a local table.
    bool ok = EGifPutScreenDesc(gif, image.GetWidth(), image.GetHeight(), 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, image.GetWidth(), image.GetHeight(), false, nullptr) != GIF_ERROR;
    // giflib masks the line in place: hand it a copy.
    std::vector<GifPixelType> line(static_cast<size_t>(image.GetWidth()));
    for (int y = 0; ok && y < image.GetHeight(); ++y) {
        std::memcpy(line.data(), image.Row(y), line.size());
        ok = EGifPutLine(gif, line.data(), image.GetWidth()) != GIF_ERROR;
    }
    if (!ok)
        error = GifError("can't write", gif->Error);
    // The first error is kept; a failing close is reported only when everything before it
    // succeeded.
    if (EGifCloseFile(gif, &err) == GIF_ERROR && ok) {
        ok = false;
        error = GifError("can't write", err);
    }
    GifFreeMapObject(map);
    return ok;
}

} // namespace kv
