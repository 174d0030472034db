// Feeds arbitrary bytes to the EXIF reader as a JPEG file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/ExifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    ExifInfo info;
    CExifReader reader(&info);
    reader.ReadSections(file);
    fclose(file);
    return 0;
}
