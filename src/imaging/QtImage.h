#pragma once

#include <QImage>

#include "core/Bitmap.h"

namespace vistrel {

// A copy of bitmap as a QImage of Format_BGR888 (the same bytes, nothing lost).
QImage ToQImage(const TBitmap& bitmap);

// A 24-bit copy of image; alpha is dropped (premultiplied colours are taken as they stand).
// RGB32, ARGB32, ARGB32_Premultiplied, RGB888 and BGR888 are copied directly; other formats
// are converted to RGB32 first. A null image gives an empty bitmap.
TBitmap FromQImage(const QImage& image);

}  // namespace vistrel
