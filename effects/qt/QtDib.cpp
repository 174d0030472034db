/*
 * Copies pixels between Qt images and 24-bit images, one scan line at a time, storing each pixel's
 * three bytes in blue, green, red order.
 */
#include "effects/qt/QtDib.h"

kv::Dib24 Dib24FromQImage(const QImage& image)
{
    // Other formats are converted first, so every scan line can be read as 32-bit QRgb values.
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    kv::Dib24 dib(rgb.width(), rgb.height());
    for (int y = 0; y < dib.Height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uint8_t* d = dib.Row(y);
        for (int x = 0; x < dib.Width(); ++x, d += 3) {
            d[0] = uint8_t(qBlue(s[x]));
            d[1] = uint8_t(qGreen(s[x]));
            d[2] = uint8_t(qRed(s[x]));
        }
    }
    return dib;
}

void Dib24ToQImage(const kv::Dib24& dib, QImage& out)
{
    // A matching `out` keeps its buffer; anything else is replaced by a new image of the dib's
    // size.
    if (out.width() != dib.Width() || out.height() != dib.Height() || out.format() != QImage::Format_RGB32)
        out = QImage(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y) {
        const uint8_t* s = dib.Row(y);
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Alpha is set to 0xFF, so every pixel comes out fully opaque.
        for (int x = 0; x < dib.Width(); ++x, s += 3)
            d[x] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
    }
}
