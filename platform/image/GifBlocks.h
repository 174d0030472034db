#pragma once
// The block structure of a GIF file, walked without decoding, and the
// splitting of an animation into stand-alone one-frame GIF files; plus the
// decoding of one such frame with giflib. No Qt.
//
// Layout (GIF87a/GIF89a):
//   0  "GIF" + "87a" | "89a"
//   6  logical screen: width u16le, height u16le, packed, background, aspect
//   13 global colour table, 3 * 2^((packed & 7) + 1) bytes when packed & 0x80
//   then blocks, each told by its first bytes:
//     21 01 plain text   15 bytes + data sub-blocks
//     21 F9 graphic ctl   8 bytes: 21 F9 04 packed delay(u16le) transparent 00
//     21 FE comment       2 bytes + sub-blocks
//     21 FF application  14 bytes + sub-blocks
//     2C image           10 bytes (2C left top width height packed) + local
//                        colour table + LZW code size byte + sub-blocks
//     3B trailer          1 byte
//   Sub-blocks: a length byte and that many bytes, ended by a zero length.
//
// Every read is checked against the size of the data: a truncated or crafted
// file makes a call fail, never read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

enum class GifBlockKind {
    PlainText,
    GraphicControl,
    Comment,
    Application,
    Image,
    Trailer,
    Unknown,  // any other byte, or data ending inside the classification
};

// True when the data start with "GIF87a" or "GIF89a".
bool IsGifData(const uint8_t* data, size_t size);

// What the block at `offset` is, from its first one or two bytes.
GifBlockKind ClassifyGifBlock(const uint8_t* data, size_t size, size_t offset);

// The length in bytes of the block at `offset`, its sub-blocks included.
// False for an unknown block and for one that would end beyond the data.
bool GifBlockLength(const uint8_t* data, size_t size, size_t offset, size_t& length);

// The header and logical screen descriptor.
struct GifScreen {
    int width = 0;
    int height = 0;
    size_t colorTableBytes = 0;  // global colour table, 0 when there is none
    size_t firstBlock = 0;       // 13 + colorTableBytes
};

// Reads the logical screen. False unless the data are a GIF holding the
// 13 header bytes and the whole global colour table.
bool ReadGifScreen(const uint8_t* data, size_t size, GifScreen& screen);

// One graphic block: an optional graphic control extension, then (after any
// further extensions) an image with its data, or a plain text extension.
struct GifFrameBlock {
    size_t begin = 0;       // the graphic control extension, or the image when none
    size_t end = 0;         // one past the image data (or the plain text extension)
    bool hasControl = false;
    int delay = 0;          // hundredths of a second, from the graphic control extension
    int disposal = 0;       // (packed >> 2) & 7 of the graphic control extension
    bool plainText = false; // a plain text extension in place of an image
    int left = 0;           // from the image descriptor (0 for plain text)
    int top = 0;
    int width = 0;
    int height = 0;
};

struct GifLayout {
    GifScreen screen;
    std::vector<GifFrameBlock> frames;
    // True when the walk ended at the trailer or at the end of the data on a
    // block boundary; false when it ended on an unknown block or on one that
    // would end beyond the data. The frames found before that are kept.
    bool complete = false;
};

// Walks the blocks from the first one on and collects the graphic blocks.
// False (layout.frames empty) when the data are not a readable GIF header;
// otherwise true, with layout.complete telling how the walk ended.
bool WalkGifBlocks(const uint8_t* data, size_t size, GifLayout& layout);

// A stand-alone GIF file of one frame: the first 13 bytes of the data, the
// global colour table, the frame's blocks and the trailer 0x3B. Empty when
// the frame does not lie within the data.
std::string MakeFrameGif(const uint8_t* data, size_t size, const GifLayout& layout, const GifFrameBlock& frame);

// How long a frame stays: delay x 10 ms; 100 ms for a delay below 5
// hundredths or a frame without a graphic control extension.
int GifFrameWaitMs(const GifFrameBlock& frame);

// One decoded frame: its pixels as 0xAARRGGBB (alpha 0 where the graphic
// control extension's transparent index stands), width x height, to be
// placed at (left, top) on the logical screen.
struct GifFrameRaster {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

// Decodes the first image of a GIF held in memory with giflib. False when
// giflib refuses it, the image has no colour table, or its size passes the
// codec kit's limits.
bool DecodeGifFrame(const uint8_t* data, size_t size, GifFrameRaster& raster);

} // namespace kv
