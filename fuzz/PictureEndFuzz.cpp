// Fuzzes the structure walks that tell how a picture ends: every type's walk
// on arbitrary bytes, copied to a buffer of their exact size so that
// AddressSanitizer sees any read past their end. A walk that calls bytes
// whole stays whole with more bytes after them.
#include "core/ImageTypes.h"
#include "core/PictureEnd.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const std::string data(reinterpret_cast<const char*>(input), size);
    for (const int type : {IMGTYPE_JPEG, IMGTYPE_PNG, IMGTYPE_GIF, IMGTYPE_TIFF, IMGTYPE_BMP, IMGTYPE_AVI, IMGTYPE_PCX}) {
        const PictureEnd end = JudgePictureEnd(type, data);
        if (end == PictureEnd::Whole && JudgePictureEnd(type, data + "trailing") != PictureEnd::Whole)
            __builtin_trap();
    }
    return 0;
}
