/*
 * Converts between ImageKit and QImage by copying pixels both ways. ToQImage chooses its output
 * format by asking first whether the picture has an alpha plane and then whether it is 8-bit.
 * FromQImage copies Indexed8 and Grayscale8 rows byte for byte. Every other format is first
 * converted to ARGB32 and then copied pixel by pixel.
 */
#include "platform/image/qt/ImageQt.h"

#include <cstring>

namespace kv {

QImage ToQImage(const ImageKit& image)
{
    if (!image.IsValid())
        return QImage();
    const int w = image.GetWidth(), h = image.GetHeight();
    // Pixels go through GetPixelColor one at a time, so an 8-bit picture with an alpha plane also
    // comes out as true colour. It is never written as Indexed8.
    if (image.HasAlpha()) {
        QImage out(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uint8_t* a = image.AlphaRow(y);
            for (int x = 0; x < w; ++x) {
                const Rgb c = image.GetPixelColor(x, y);
                line[x] = qRgba(c.r, c.g, c.b, a[x]);
            }
        }
        return out;
    }
    if (image.GetBpp() == 8) {
        // All 256 palette entries are copied, whatever palette size the picture holds. Rows are
        // copied one by one because QImage pads each scan line to a multiple of 4 bytes.
        QImage out(w, h, QImage::Format_Indexed8);
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i) {
            const Rgb& c = image.GetPalette()[i];
            table[i] = qRgb(c.r, c.g, c.b);
        }
        out.setColorTable(table);
        for (int y = 0; y < h; ++y)
            std::memcpy(out.scanLine(y), image.Row(y), static_cast<size_t>(w));
        return out;
    }
    // BGR888 has the same byte order as a 24-bit picture's rows, so each row needs only a copy of
    // w * 3 bytes.
    QImage out(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), image.Row(y), static_cast<size_t>(w) * 3);
    return out;
}

bool FromQImage(const QImage& source, ImageKit& out)
{
    if (source.isNull())
        return out.Fail("no picture");
    const int w = source.width(), h = source.height();
    if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Grayscale8) {
        if (!out.Create(w, h, 8))
            return false;
        if (source.format() == QImage::Format_Indexed8) {
            const QList<QRgb> table = source.colorTable();
            // The palette size follows the colour table, but only the first 256 colours are copied
            // into it.
            out.SetPaletteSize(static_cast<int>(table.size()));
            for (int i = 0; i < table.size() && i < 256; ++i)
                out.SetPaletteColor(i, Rgb{uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])), uint8_t(qBlue(table[i]))});
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(out.Row(y), source.constScanLine(y), static_cast<size_t>(w));
        return true;
    }
    // The conversion gives one fixed 32-bit layout for every other format, so a single loop can
    // read them all through qRed, qGreen, qBlue and qAlpha.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    if (!out.Create(w, h, 24))
        return false;
    // The alpha plane is made only when the source has an alpha channel. For a source without one,
    // the alpha values in the ARGB32 copy are ignored.
    if (source.hasAlphaChannel() && !out.AlphaCreate())
        return false;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.SetPixelColor(x, y, Rgb{uint8_t(qRed(line[x])), uint8_t(qGreen(line[x])), uint8_t(qBlue(line[x]))});
            if (out.HasAlpha())
                out.AlphaRow(y)[x] = uint8_t(qAlpha(line[x]));
        }
    }
    return true;
}

} // namespace kv
