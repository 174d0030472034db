#pragma once
// Conversion between the codec kit's pictures and QImage, for drawing.
#include <QImage>

#include "platform/image/ImageKit.h"

namespace kv {

// A copy as QImage: Indexed8 with the palette, BGR888, or ARGB32 when the
// picture has an alpha plane. An empty picture gives a null QImage.
QImage ToQImage(const ImageKit& image);
// A copy of a QImage: 8-bit with its colour table for Indexed8 and
// Grayscale8, else 24-bit, with an alpha plane when the image has alpha.
bool FromQImage(const QImage& image, ImageKit& out);

} // namespace kv
