/*
 * Builds the plain texts of a picture's properties: one line with its size, colour depth and
 * resolution, and a multi-line EXIF summary. Every piece of text goes through Append, a
 * printf-style helper with a fixed buffer. Fixed-size text fields of the EXIF record are read
 * through Field, so a field without a terminator stops at its size. ReadExifSummary opens the
 * file, lets the EXIF reader fill an ExifInfo and hands it to ExifSummary, which writes a line
 * only for the facts the record holds.
 */
#include "browser/PictureProperties.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "core/ExifReader.h"

namespace kv {

namespace {

// Appends printf-style text.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    // Each call adds at most 255 characters. vsnprintf reports the full length n, but only sizeof
    // buffer - 1 characters fit, so longer output is cut at the buffer's end.
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative n (an encoding error) or an empty result appends nothing.
    if (n > 0)
        out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// A text field of the record, up to its terminator or its end.
std::string Field(const char* text, size_t size) { return std::string(text, ::strnlen(text, size)); }

// How the picture is stored relative to how it is shown (EXIF orientation).
const char* OrientationText(int orientation)
{
    static const char* const kTexts[] = {"",          "",          "Flip horizontal", "Rotate 180", "Flip vertical",
                                         "Transpose", "Rotate 90", "Transverse",      "Rotate 270"};
    // Values 0 and 1, and anything outside 0..8, give the empty text, which the summary treats as
    // nothing to show.
    return orientation >= 0 && orientation <= 8 ? kTexts[orientation] : "";
}

} // namespace

std::string PictureInfoText(const PictureRecord& r)
{
    std::string out;
    Append(out, "%ldx%ld/%d-bit color/%dDPI", static_cast<long>(r.width), static_cast<long>(r.height),
           static_cast<int>(r.colorDepth), static_cast<int>(r.resolution));
    return out;
}

std::string ExifSummary(const ExifInfo& info)
{
    std::string out;
    // A record the reader did not mark as EXIF gives an empty summary, without even the closing
    // newline.
    if (!info.isExif)
        return out;
    const std::string make = Field(info.cameraMake, sizeof info.cameraMake);
    // The model line is written only together with a non-empty make.
    if (!make.empty()) {
        Append(out, "Camera Make:\t\t%s\n", make.c_str());
        Append(out, "Camera Model:\t\t%s\n", Field(info.cameraModel, sizeof info.cameraModel).c_str());
    }
    const std::string dateTime = Field(info.dateTime, sizeof info.dateTime);
    if (!dateTime.empty())
        Append(out, "Date/Time:\t\t%s\n", dateTime.c_str());
    Append(out, "Width x Height:\t\t%d x %d\n", info.width, info.height);
    if (info.resolutionUnit != 0 && info.xResolution != 0)
        Append(out, "X resolution(dpi):\t\t%5.1f\n", double(info.xResolution / info.resolutionUnit));
    if (info.resolutionUnit != 0 && info.yResolution != 0)
        Append(out, "Y resolution(dpi):\t\t%5.1f\n", double(info.yResolution / info.resolutionUnit));
    // Orientation 1 and values without a text are left out, so only 2..8 print.
    if (info.orientation > 1 && *OrientationText(info.orientation))
        Append(out, "Orientation:\t\t%s\n", OrientationText(info.orientation));
    // A negative flash value means unknown and prints no line.
    if (info.flashUsed >= 0)
        Append(out, "Flash:\t\t\t%s\n", info.flashUsed ? "Yes" : "No");
    if (info.focalLength != 0) {
        Append(out, "Focal length:\t\t%4.1fmm\n", double(info.focalLength));
        // The 35 mm equivalent scales by 36 over the sensor width and rounds. Focal length 6.0 and
        // CCD width 5.0 give 6 / 5 * 36 + 0.5 = 43.7, printed as 43mm.
        if (info.ccdWidth != 0)
            Append(out, "Focal length in 35mm film:\t%dmm\n",
                   static_cast<int>(info.focalLength / info.ccdWidth * 36 + 0.5));
    }
    if (info.ccdWidth != 0)
        Append(out, "CCD width:\t\t%4.2fmm\n", double(info.ccdWidth));
    if (info.exposureTime != 0) {
        Append(out, "Exposure time:\t\t%6.3f s ", double(info.exposureTime));
        // Short exposures also show as a fraction: 0.004 s gives 1 / 0.004 + 0.5 = 250.5, printed
        // as (1/250). An exposure of 0.6 s shows no fraction.
        if (info.exposureTime <= 0.5)
            Append(out, "(1/%d)", static_cast<int>(1 / info.exposureTime + 0.5));
        out += "\n";
    }
    if (info.brightness != 0)
        Append(out, "Brightness:\t\t%6.3f\n", double(info.brightness));
    if (info.aperture != 0)
        Append(out, "Aperture: \t\tf/%3.1f\n", double(info.aperture));
    if (info.distance != 0) {
        // A negative distance prints as infinite focus.
        if (info.distance < 0)
            out += "Focus distance:\t\tInfinite\n";
        else
            Append(out, "Focus distance:\t\t%4.2fm\n", double(info.distance));
    }
    if (info.isoEquivalent != 0)
        Append(out, "ISO speed ratings:\t\t%2d\n", info.isoEquivalent);
    if (info.exposureBias != 0)
        Append(out, "Exposure bias:\t\t%4.2f\n", double(info.exposureBias));
    if (info.whiteBalance != 0) {
        switch (info.whiteBalance) {
        case 1: out += "Whitebalance:\t\tSunny\n"; break;
        case 2: out += "Whitebalance:\t\tFluorescent\n"; break;
        case 3: out += "Whitebalance:\t\tIncandescent\n"; break;
        // Any non-zero value other than 1, 2 and 3 prints as Cloudy.
        default: out += "Whitebalance:\t\tCloudy\n"; break;
        }
    }
    // Metering modes, exposure programs and quality levels not listed here print no line.
    switch (info.meteringMode) {
    case 2: out += "Metering Mode:\t\tCenter Weighted\n"; break;
    case 3: out += "Metering Mode:\t\tSpot\n"; break;
    case 5: out += "Metering Mode:\t\tMatrix\n"; break;
    default: break;
    }
    switch (info.exposureProgram) {
    case 2: out += "Exposure:\t\tProgram (auto)\n"; break;
    case 3: out += "Exposure:\t\tAperture priority (semi-auto)\n"; break;
    case 4: out += "Exposure:\t\tShutter priority (semi-auto)\n"; break;
    default: break;
    }
    switch (info.compressionLevel) {
    case 1: out += "Jpeg Quality:\t\tBasic\n"; break;
    case 2: out += "Jpeg Quality:\t\tNormal\n"; break;
    case 4: out += "Jpeg Quality:\t\tFine\n"; break;
    default: break;
    }
    const std::string comment = Field(info.comment, sizeof info.comment);
    if (!comment.empty()) {
        out += "User comment:\t\t";
        // Each newline inside the comment starts a new labelled line, so "a\nb" gives two User
        // comment lines. A newline at the very end just closes the line.
        for (size_t i = 0; i < comment.size(); ++i) {
            if (comment[i] != '\n')
                out += comment[i];
            else
                out += i + 1 < comment.size() ? "\nUser comment:\t\t" : "\n";
        }
    }
    // The summary always ends with an empty line after the facts.
    out += "\n";
    return out;
}

std::string ReadExifSummary(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return {};
    ExifInfo info;
    CExifReader reader(&info);
    // ExifSummary reads only info, so the file can be closed before formatting; whether any EXIF
    // was found is decided there from info.isExif.
    reader.ReadSections(file);
    std::fclose(file);
    return ExifSummary(info);
}

} // namespace kv
