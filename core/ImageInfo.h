#pragma once
// File type detection: what a downloaded file is (from its first bytes and the
// extension of its name), the picture's header facts, and its unique string.
//
// The unique string is the name-independent identity of a picture: MD5 of the
// decimal file size followed by the first 8 KB, in Base64 with "/" turned into
// "-", 22 characters. The project rejects duplicates by it and names files and
// folders after it.
//
// Every header reader parses downloaded, hostile bytes: each offset and length
// taken from the data is checked against the data's length without overflow,
// and a header that runs past the data gives IMGTYPE_MORE_DATA.
#include "core/Base64.h"
#include "core/ImageTypes.h"
#include "core/MD5.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stat;

class CImageInfo {
public:
    static constexpr size_t kUniqueStringLength = 22;
    static constexpr size_t kUniqueDataBytes = 8192; // data bytes that enter the unique string
    static constexpr size_t kWorkBufferSize = 9216;
    static constexpr size_t kMaxFileName = 63;

    CImageInfo();
    virtual ~CImageInfo();

    // The type code by the name's extension (IMGTYPE_OTHER for none or an
    // unknown one); sets m_strFileName to the name's file part.
    int GetTypeFromName(std::string_view name);

    // Identifies the first len bytes of a file named name: fills the header
    // fields and the unique name, and returns the type code. m_nFileSize must be
    // set before; it enters the unique string.
    int Analyze(std::string_view name, const void* data, size_t len);

    // The unique string (22 characters) of a file of the given size whose data
    // begin with the len bytes at data (only the first 8192 are used).
    std::string MakeUniqueString(int32_t fileSize, const void* data, size_t len);

    // The unique string of the regular file at `path`, made as a download
    // made it: over `fileSize` and the file's first 8192 bytes. Empty when
    // it is no regular file (a link is not followed, a pipe not waited on)
    // or cannot be read. `data`, when given, receives the bytes read;
    // `opened` the status of the file read.
    std::string FileUniqueString(const std::string& path, int32_t fileSize, std::string* data = nullptr,
                                 struct stat* opened = nullptr);
    // The same from a descriptor already open for reading (its position is
    // neither used nor moved), so the file read is the file the caller
    // checked; empty when it is no regular file or cannot be read.
    std::string FileUniqueString(int fd, int32_t fileSize, std::string* data = nullptr,
                                 struct stat* opened = nullptr);

    // The 22-character unique string, without the extension (empty when none
    // was made).
    std::string UniqueString() const { return m_strUniqueName.substr(0, kUniqueStringLength); }

    // Header readers: 0 success, IMGTYPE_UNKNOWN not this format,
    // IMGTYPE_MORE_DATA more data needed, -1 broken structure.
    int ReadJpegHeader(const unsigned char* data, size_t len);
    int ReadBmpHeader(const unsigned char* data, size_t len);
    int ReadGifHeader(const unsigned char* data, size_t len);
    int ReadTiffHeader(const unsigned char* data, size_t len);
    int ReadPngHeader(const unsigned char* data, size_t len);
    int ReadPcxHeader(const unsigned char* data, size_t len);

    // Case-insensitive (ASCII) comparison of n bytes, like memcmp.
    static int CompareBytes(const void* a, const void* b, size_t n);

    // Header facts, valid after Analyze().
    int16_t m_nType = IMGTYPE_UNKNOWN;
    uint16_t m_nColorDepth = 0; // bits per pixel
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nFrames = 0;      // 1 for single-image formats; GIF images counted up to 2
    int32_t m_nFileSize = 0;    // set by the caller before Analyze()
    int32_t m_nResolution = 0;  // dots per inch, 0 when unknown
    std::string m_strUniqueName; // unique string + extension of the detected type
    std::string m_strFileName;   // file part of the analysed name, at most 63 bytes

private:
    // TIFF values in the byte order of the file being read.
    uint16_t GetShort(const unsigned char* p) const;
    uint32_t GetLong(const unsigned char* p) const;
    // Finds the value of the 12-byte TIFF entry at entry: the first min(size,
    // 63) bytes, standing in the entry or at its offset. Sets *value and
    // *valueLen; returns 0, or IMGTYPE_MORE_DATA when the value lies past the data.
    int GetTagValue(const unsigned char* data, size_t len, const unsigned char* entry,
                    const unsigned char** value, size_t* valueLen) const;

    CMD5 m_md5;
    CBase64 m_base64;
    std::vector<unsigned char> m_workBuffer;

    // State of the TIFF analysis in progress.
    bool m_bTiffBigEndian = false;
    uint16_t m_nTiffFieldType = 0;
};
