// Fuzzes the file type detection: Analyze() on arbitrary bytes under an
// arbitrary name, and each header reader on its own.
//
// Input layout: one byte n, then n bytes of name (when there are that many),
// then the data. The data are copied to a buffer of their exact size so that
// AddressSanitizer sees any read past their end.
#include "core/ImageInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size == 0)
        return 0;
    size_t nameLen = input[0];
    ++input;
    --size;
    if (nameLen > size)
        nameLen = size;
    const std::string name(reinterpret_cast<const char*>(input), nameLen);
    const std::vector<unsigned char> data(input + nameLen, input + size);

    CImageInfo info;
    info.m_nFileSize = static_cast<int32_t>(data.size());
    const int type = info.Analyze(name, data.data(), data.size());

    const bool known = type == IMGTYPE_OTHER || type == IMGTYPE_EXE ||
                       (type >= IMGTYPE_UNKNOWN && type <= IMGTYPE_ASF);
    if (!known)
        __builtin_trap();
    if (type != IMGTYPE_OTHER && type != IMGTYPE_EXE &&
        (info.m_strUniqueName.size() < CImageInfo::kUniqueStringLength ||
         info.m_strUniqueName.find('/') != std::string::npos))
        __builtin_trap();
    if (info.m_strFileName.size() > CImageInfo::kMaxFileName)
        __builtin_trap();

    // The readers also run directly on data that did not pass their signature.
    using Reader = int (CImageInfo::*)(const unsigned char*, size_t);
    const Reader readers[] = {&CImageInfo::ReadJpegHeader, &CImageInfo::ReadBmpHeader,
                              &CImageInfo::ReadGifHeader,  &CImageInfo::ReadTiffHeader,
                              &CImageInfo::ReadPngHeader,  &CImageInfo::ReadPcxHeader};
    for (Reader r : readers) {
        const int rc = (info.*r)(data.data(), data.size());
        if (rc != 0 && rc != -1 && rc != IMGTYPE_UNKNOWN && rc != IMGTYPE_MORE_DATA)
            __builtin_trap();
    }
    return 0;
}
