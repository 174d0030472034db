#pragma once
// Conversions between Qt images and the engine's 24-bit images.
#include <QImage>

#include "platform/raster/Dib24.h"

// Any QImage as a 24-bit image (alpha dropped).
kv::Dib24 Dib24FromQImage(const QImage& image);
// The 24-bit image as an RGB32 QImage, reusing `out` when it has the size.
void Dib24ToQImage(const kv::Dib24& dib, QImage& out);
