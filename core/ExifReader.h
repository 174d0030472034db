#pragma once
// Reads a JPEG file's sections up to the image data and fills an ExifInfo
// from the EXIF block (APP1 "Exif"), the frame header and the first comment.
//
// The input is untrusted (downloaded pictures): every offset and size from
// the file is checked in 64-bit arithmetic against the block, and directory
// links that loop or nest too deeply end the read with an error instead of
// recursing without end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/ExifInfo.h"

class CExifReader {
public:
    // Fills info when given (the caller owns it), else a cleared record of its own.
    explicit CExifReader(ExifInfo* info = nullptr);
    ~CExifReader();
    CExifReader(const CExifReader&) = delete;
    CExifReader& operator=(const CExifReader&) = delete;

    // Reads from the file's current position (its start). Returns true when the
    // start of the image data was reached; on failure GetLastError() says why
    // and what was filled before stays in the record.
    bool ReadSections(FILE* file);

    const ExifInfo& GetInfo() const { return *m_info; }
    // An English text set on failure (also on an invalid orientation), else empty.
    const std::string& GetLastError() const { return m_lastError; }

    static constexpr int kMaxSections = 20;
    static constexpr size_t kMaxErrorLength = 255;
    // Deepest nesting of sub-directories followed (the main, EXIF and
    // interoperability directories make three).
    static constexpr int kMaxDirectoryDepth = 8;

private:
    struct Section {
        int marker = 0;
        std::vector<uint8_t> data; // starts with the two length bytes
    };

    bool Fail(const char* message);
    unsigned ReadWord16(size_t pos) const;
    uint32_t ReadWord32(size_t pos) const;
    double ValueAsNumber(size_t pos, int format) const;
    void ReadComment(const std::vector<uint8_t>& data);
    void ReadFrameHeader(const std::vector<uint8_t>& data, int marker);
    bool ReadExifBlock(const uint8_t* data, size_t length);
    bool ReadDirectory(size_t start, int depth);
    bool ReadDirectoryEntries(size_t start, int depth, uint32_t& nextOffset);
    bool FollowLink(uint32_t offset, size_t& start);
    bool ReadTag(unsigned tag, int format, size_t valuePos, uint64_t byteCount, int depth);
    void ReadUserComment(size_t pos, uint64_t byteCount);
    void CopyText(char* field, size_t fieldSize, size_t pos, uint64_t byteCount) const;

    ExifInfo* m_info;
    std::unique_ptr<ExifInfo> m_ownInfo;
    std::string m_lastError;
    int32_t m_largestDimension = 0; // for the CCD width
    bool m_motorolaOrder = false;
    std::vector<Section> m_sections;

    // The EXIF block while it is read: offsets in it count from m_base.
    const uint8_t* m_block = nullptr;
    size_t m_blockLength = 0;
    size_t m_base = 0;
    std::vector<uint32_t> m_visitedDirectories;
};
