// Conversions between the 24-bit bitmap and QImage. The engine's grab comes as RGB32 or
// ARGB32_Premultiplied: those, RGB888 and BGR888 are copied row by row without a detour.

#include "imaging/QtImage.h"

#include <cstring>

namespace vistrel {
namespace {

// 32-bit pixels 0xAARRGGBB: keep R, G and B.
void CopyRgb32Row(const QRgb* in, TRGB* out, int width) {
  for (int x = 0; x < width; ++x) {
    const QRgb pixel = in[x];
    out[x] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
              static_cast<std::uint8_t>(pixel >> 16)};
  }
}

// Bytes R, G, B.
void CopyRgb888Row(const std::uint8_t* in, TRGB* out, int width) {
  for (int x = 0; x < width; ++x, in += 3) out[x] = {in[2], in[1], in[0]};
}

}  // namespace

QImage ToQImage(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.ScanLine(y), rowBytes);
  }
  return image;
}

TBitmap FromQImage(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      break;
    case QImage::Format_Invalid:
      return TBitmap();
    default:
      return FromQImage(image.convertToFormat(QImage::Format_RGB32));
  }
  TBitmap bitmap(image.width(), image.height());
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const uchar* in = image.constScanLine(y);
    TRGB* out = bitmap.ScanLine(y);
    switch (image.format()) {
      case QImage::Format_RGB888:
        CopyRgb888Row(in, out, width);
        break;
      case QImage::Format_BGR888:
        std::memcpy(out, in, 3 * static_cast<std::size_t>(width));
        break;
      default:
        CopyRgb32Row(reinterpret_cast<const QRgb*>(in), out, width);
    }
  }
  return bitmap;
}

}  // namespace vistrel
