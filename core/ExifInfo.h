#pragma once
// Camera and exposure data of a JPEG picture, filled by CExifReader and shown
// by the picture properties dialog. Texts are zero-terminated and cut to their
// field. A default-constructed record is cleared.
#include <cstdint>

struct ExifInfo {
    char version[5] = {};       // EXIF version, 4 characters ("0220")
    char cameraMake[32] = {};
    char cameraModel[40] = {};
    char dateTime[20] = {};     // "YYYY:MM:DD HH:MM:SS"
    int32_t height = 0;         // pixels
    int32_t width = 0;
    int32_t orientation = 0;    // 1 to 8, 0 when invalid
    int32_t isColor = 0;        // the frame has 3 components
    int32_t process = 0;        // frame header marker, 0xC0 to 0xCF
    int32_t flashUsed = 0;
    float focalLength = 0;      // mm
    float exposureTime = 0;     // s
    float aperture = 0;         // f-number
    float distance = 0;         // m; negative for infinity
    float ccdWidth = 0;         // mm
    float exposureBias = 0;
    int32_t whiteBalance = 0;   // EXIF light source value
    int32_t meteringMode = 0;
    int32_t exposureProgram = 0;
    int32_t isoEquivalent = 0;
    int32_t compressionLevel = 0; // compressed bits per pixel
    float focalPlaneXRes = 0;
    float focalPlaneYRes = 0;
    float focalPlaneUnits = 0;  // inches per unit
    float xResolution = 0;
    float yResolution = 0;
    float resolutionUnit = 0;   // inches per unit
    float brightness = 0;
    char comment[1000] = {};
    bool isExif = false;        // the EXIF block was read successfully
};
