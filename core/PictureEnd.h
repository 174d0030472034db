#pragma once
// How a picture file ends, told by walking its structure from its first byte
// to the end that structure gives, never by its last bytes alone: a JPEG
// from its start marker through its segments and each scan's coded data to
// the end marker that follows them (an embedded thumbnail, which ends with
// an end marker of its own, lies inside a segment and is stepped over); a
// PNG by its chunks to IEND and its CRC; a GIF by its blocks to the trailer;
// a TIFF by its directories, to the furthest byte any of them points at
// (strips, tiles, values); a bitmap and an AVI by the length their header
// gives. Bytes after the end do not make a picture less whole (cameras and
// editors write some). A file that ends inside its structure is cut: a part
// of a picture. One whose structure no picture has (a segment length below
// 2, a chunk name that is no name) is broken: neither whole nor a part.
// PCX and the video types other than AVI give no end: unknown.
//
// The walk reads the file in windows of 64 KB and is bounded by the file's
// length; a TIFF's directories are walked up to fixed counts, past which the
// end is unknown.
#include <cstdint>
#include <string_view>

enum class PictureEnd {
    Whole,    // the structure completes (bytes may follow it)
    Cut,      // it ends inside its structure
    Broken,   // no picture is made like this
    Unknown,  // the type has no end that tells, or a bound was passed
};

// The end of `bytes`, a whole file of `type` (an IMGTYPE_ code).
PictureEnd JudgePictureEnd(int type, std::string_view bytes);
// The same for the regular file open at `fd` (read with pread; its position
// is neither used nor moved). Unknown when it cannot be read.
PictureEnd JudgeFileEnd(int fd, int type);
