// Conversions between the 24-bit bitmap and QImage. The engine's grab comes as RGB32 or
// ARGB32_Premultiplied: those, RGB888 and BGR888 are copied row by row without a detour.

#include "imaging/QtImage.h"

#include <cstring>

#include "imaging/Simd.h"

namespace vistrel {
namespace {

#if VISTREL_X86
// Four pixels per pass with SSSE3: bytes B, G, R, A in memory, A shuffled out. Each pass stores
// 16 bytes of which 12 are its own, so it stops two pixels before the end of the row and returns
// how many pixels it copied.
__attribute__((target("ssse3"))) int CopyRgb32RowSsse3(const QRgb* in, TRGB* out, int width) {
  const __m128i dropAlpha = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(pixels, dropAlpha));
  }
  return x;
}
#else
int CopyRgb32RowSsse3(const QRgb*, TRGB*, int) { return 0; }
#endif

// 32-bit pixels 0xAARRGGBB: keep R, G and B.
void CopyRgb32Row(const QRgb* in, TRGB* out, int width) {
  for (int x = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && HasSsse3() ? CopyRgb32RowSsse3(in, out, width)
                                                             : 0;
       x < width; ++x) {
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
