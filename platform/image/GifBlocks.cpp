/*
 * Finds GIF block boundaries by byte offsets without decoding, sizing each block from its fixed
 * part and its data sub-blocks, with each step checked against the data size. WalkGifBlocks starts
 * after the screen descriptor and global table that ReadGifScreen measures, and pairs each graphic
 * control extension with the next image or plain text block into a frame record. MakeFrameGif
 * copies the file's header, one frame's byte range and a trailer into a one-frame file.
 * DecodeGifFrame uses the walk only to check frame sizes, then lets giflib decode the first image
 * from memory into ARGB pixels.
 */
#include "platform/image/GifBlocks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "platform/image/ImageLimits.h"

namespace kv {
namespace {

constexpr size_t kHeaderSize = 13;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bit 7 flags a table of 2^((packed & 7) + 1) RGB triples: packed 0x82 gives 3 * 8 = 24 bytes, and
// the largest is 3 * 256 = 768.
size_t ColorTableBytes(uint8_t packed)
{
    return (packed & 0x80) ? 3u * (size_t{1} << ((packed & 7) + 1)) : 0;
}

// Skips the data sub-blocks starting at `pos`; true with `pos` one past the
// terminating zero length, false when the data end first.
bool SkipSubBlocks(const uint8_t* data, size_t size, size_t& pos)
{
    while (pos < size) {
        const size_t n = data[pos];
        ++pos;
        if (n == 0)
            return true;
        // Compared as n > size - pos so that a length near the end cannot wrap the sum.
        if (n > size - pos)
            return false;
        pos += n;
    }
    return false;
}

// A fixed part of `fixed` bytes at `offset`, then sub-blocks.
bool FixedThenSubBlocks(const uint8_t* data, size_t size, size_t offset, size_t fixed, size_t& length)
{
    // Callers pass an offset below size (ClassifyGifBlock needs it), so size - offset does not
    // wrap.
    if (fixed > size - offset)
        return false;
    size_t pos = offset + fixed;
    if (!SkipSubBlocks(data, size, pos))
        return false;
    length = pos - offset;
    return true;
}

} // namespace

bool IsGifData(const uint8_t* data, size_t size)
{
    return size >= 6 && std::memcmp(data, "GIF", 3) == 0 &&
           (std::memcmp(data + 3, "87a", 3) == 0 || std::memcmp(data + 3, "89a", 3) == 0);
}

GifBlockKind ClassifyGifBlock(const uint8_t* data, size_t size, size_t offset)
{
    if (offset >= size)
        return GifBlockKind::Unknown;
    switch (data[offset]) {
    case 0x2C:
        return GifBlockKind::Image;
    case 0x3B:
        return GifBlockKind::Trailer;
    case 0x21:
        // An extension introducer as the last byte is not classified.
        if (offset + 1 >= size)
            return GifBlockKind::Unknown;
        switch (data[offset + 1]) {
        case 0x01: return GifBlockKind::PlainText;
        case 0xF9: return GifBlockKind::GraphicControl;
        case 0xFE: return GifBlockKind::Comment;
        case 0xFF: return GifBlockKind::Application;
        default: return GifBlockKind::Unknown;
        }
    default:
        return GifBlockKind::Unknown;
    }
}

bool GifBlockLength(const uint8_t* data, size_t size, size_t offset, size_t& length)
{
    switch (ClassifyGifBlock(data, size, offset)) {
    case GifBlockKind::Application:
        // Fixed parts: 21 FF, the size byte 0B and 11 identifier bytes make 14; 21 FE makes 2; 21
        // 01, 0C and 12 bytes make 15.
        return FixedThenSubBlocks(data, size, offset, 14, length);
    case GifBlockKind::Comment:
        return FixedThenSubBlocks(data, size, offset, 2, length);
    case GifBlockKind::PlainText:
        return FixedThenSubBlocks(data, size, offset, 15, length);
    case GifBlockKind::GraphicControl:
        // The graphic control extension is sized as a whole, its terminating zero included,
        // without reading its own size byte.
        if (8 > size - offset)
            return false;
        length = 8;
        return true;
    case GifBlockKind::Image: {
        if (10 > size - offset)
            return false;
        // With no local table this gives 10 + 0 + 1 = 11 bytes before the sub-blocks; a 256-colour
        // local table adds 768.
        const size_t fixed = 10 + ColorTableBytes(data[offset + 9]) + 1;  // + LZW code size
        return FixedThenSubBlocks(data, size, offset, fixed, length);
    }
    case GifBlockKind::Trailer:
        length = 1;
        return true;
    case GifBlockKind::Unknown:
        break;
    }
    return false;
}

bool ReadGifScreen(const uint8_t* data, size_t size, GifScreen& screen)
{
    if (data == nullptr || size < kHeaderSize || !IsGifData(data, size))
        return false;
    const size_t table = ColorTableBytes(data[10]);
    if (table > size - kHeaderSize)
        return false;
    screen.width = ReadU16(data + 6);
    screen.height = ReadU16(data + 8);
    screen.colorTableBytes = table;
    screen.firstBlock = kHeaderSize + table;
    return true;
}

bool WalkGifBlocks(const uint8_t* data, size_t size, GifLayout& layout)
{
    // Reset first, so a failed header leaves frames empty and complete false.
    layout = GifLayout{};
    if (!ReadGifScreen(data, size, layout.screen))
        return false;
    size_t pos = layout.screen.firstBlock;
    GifFrameBlock pending;  // the graphic control extension waiting for its image
    bool havePending = false;
    for (;;) {
        if (pos == size) {
            layout.complete = true;  // no trailer: the data simply end
            return true;
        }
        const GifBlockKind kind = ClassifyGifBlock(data, size, pos);
        if (kind == GifBlockKind::Trailer) {
            layout.complete = true;
            return true;
        }
        size_t length = 0;
        // Returning true here with complete still false keeps the frames found so far.
        if (!GifBlockLength(data, size, pos, length))
            return true;  // unknown or overrunning block: the walk fails here
        const uint8_t* block = data + pos;
        switch (kind) {
        case GifBlockKind::GraphicControl:
            // A later control extension replaces one that found no image.
            pending = GifFrameBlock{};
            // begin is the control extension, so comment or application blocks between it and its
            // image fall inside the frame's byte range.
            pending.begin = pos;
            pending.hasControl = true;
            // Disposal is bits 2 to 4 of the packed byte at offset 3; the delay follows at offset
            // 4.
            pending.disposal = (block[3] >> 2) & 7;
            pending.delay = ReadU16(block + 4);
            havePending = true;
            break;
        case GifBlockKind::Image:
        case GifBlockKind::PlainText: {
            // An image with no pending control starts the frame itself.
            GifFrameBlock frame = havePending ? pending : GifFrameBlock{};
            if (!havePending)
                frame.begin = pos;
            frame.end = pos + length;
            frame.plainText = kind == GifBlockKind::PlainText;
            if (!frame.plainText) {
                frame.left = ReadU16(block + 1);
                frame.top = ReadU16(block + 3);
                frame.width = ReadU16(block + 5);
                frame.height = ReadU16(block + 7);
            }
            layout.frames.push_back(frame);
            // A control extension is used by one frame at most; one left pending when the walk
            // ends is dropped.
            havePending = false;
            break;
        }
        default:
            break;  // application and comment extensions are skipped
        }
        pos += length;
    }
}

std::string MakeFrameGif(const uint8_t* data, size_t size, const GifLayout& layout, const GifFrameBlock& frame)
{
    const size_t head = layout.screen.firstBlock;
    // The frame must lie after the header and global table and inside the data, as WalkGifBlocks
    // produces it.
    if (data == nullptr || head < kHeaderSize || head > size || frame.begin < head || frame.begin >= frame.end ||
        frame.end > size)
        return {};
    std::string out;
    out.reserve(head + (frame.end - frame.begin) + 1);
    // The header is copied unchanged, so the logical screen size and global table of the whole
    // animation stay.
    out.append(reinterpret_cast<const char*>(data), head);
    out.append(reinterpret_cast<const char*>(data + frame.begin), frame.end - frame.begin);
    out.push_back('\x3B');
    return out;
}

int GifFrameWaitMs(const GifFrameBlock& frame)
{
    // Delays of 0 to 4 hundredths become 100 ms; a delay of 7 gives 70 ms.
    if (!frame.hasControl || frame.delay < 5)
        return 100;
    return frame.delay * 10;
}

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    // Negative requests read nothing and reads stop at the end, so pos never passes size; giflib
    // sees the short count.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    // Deleter for the unique_ptr below, so giflib's handle is closed on every return; the close
    // error is ignored.
    void operator()(GifFileType* gif) const
    {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

} // namespace

bool DecodeGifFrame(const uint8_t* data, size_t size, GifFrameRaster& raster)
{
    raster = GifFrameRaster{};
    if (data == nullptr || size == 0)
        return false;
    // giflib checks neither the logical screen nor the image against any
    // limit before DGifSlurp allocates the raster: do it from the header and
    // the walk first.
    GifLayout layout;
    // The first graphic block must be an image; a plain text block first is refused.
    if (!WalkGifBlocks(data, size, layout) || layout.frames.empty() || layout.frames[0].plainText)
        return false;
    for (const GifFrameBlock& frame : layout.frames) {
        if (!frame.plainText &&
            !ImageSizeAllowed(static_cast<uint64_t>(frame.width), static_cast<uint64_t>(frame.height), 5))
            return false;
    }
    MemoryReader reader{data, size, 0};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadMemory, &err));
    if (!gif || DGifSlurp(gif.get()) == GIF_ERROR || gif->ImageCount < 1)
        return false;
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& desc = image.ImageDesc;
    if (desc.Width <= 0 || desc.Height <= 0 || image.RasterBits == nullptr ||
        !ImageSizeAllowed(static_cast<uint64_t>(desc.Width), static_cast<uint64_t>(desc.Height), 5))
        return false;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0)
        return false;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // Without a graphic control block for image 0 the frame stays fully opaque.
    if (DGifSavedExtensionToGCB(gif.get(), 0, &control) == GIF_ERROR)
        control.TransparentColor = NO_TRANSPARENT_COLOR;

    raster.left = desc.Left;
    raster.top = desc.Top;
    raster.width = desc.Width;
    raster.height = desc.Height;
    const size_t count = static_cast<size_t>(desc.Width) * static_cast<size_t>(desc.Height);
    raster.argb.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int index = image.RasterBits[i];
        // Transparent pixels become 0, fully transparent black.
        if (index == control.TransparentColor) {
            raster.argb[i] = 0;
            continue;
        }
        // An index past the table is drawn black, as decoders commonly do.
        const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
        raster.argb[i] = 0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
    }
    return true;
}

} // namespace kv
