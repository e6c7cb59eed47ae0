/*
 * Checks the conversion between TBitmap and QImage in both directions. Random pictures must
 * survive the round trip, and images in various pixel formats must give the colours that QImage's
 * own pixel() reports.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "ImageFixtures.h"
#include "imaging/QtImage.h"

namespace vistrel {
namespace {

TEST(QtImage, RoundTripIsExact) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{64, 2}}) {
    const TBitmap picture = test::RandomBitmap(w, h, 12);
    const QImage image = ToQImage(picture);
    // Reading one pixel through Qt catches red and blue being swapped in both directions, which
    // the round trip alone would hide.
    EXPECT_EQ(image.pixel(w - 1, h - 1),
              qRgb(picture.Pixel(w - 1, h - 1).R, picture.Pixel(w - 1, h - 1).G,
                   picture.Pixel(w - 1, h - 1).B));
    EXPECT_TRUE(test::SamePixels(picture, FromQImage(image)));
  }
}

// Every format gives the colours QImage itself reports, alpha dropped.
TEST(QtImage, FromEveryFormat) {
  // In the 24-bit formats nine pixels take 27 bytes of a 28-byte scan line, so code that ignores
  // the row padding fails here.
  QImage source(9, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 9; ++x) source.setPixel(x, y, qRgba(28 * x, 60 * y, 200 - 20 * x, 255));
  }
  for (QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGB16,
        QImage::Format_Grayscale8, QImage::Format_Indexed8, QImage::Format_RGBA64}) {
    const QImage image = source.convertToFormat(format);
    const TBitmap bitmap = FromQImage(image);
    ASSERT_EQ(bitmap.Width(), 9);
    ASSERT_EQ(bitmap.Height(), 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 9; ++x) {
        // The expected colour comes from the converted image, not from source, since formats such
        // as RGB16 and Grayscale8 change the colours.
        const QRgb expected = image.pixel(x, y);
        const TRGB& p = bitmap.Pixel(x, y);
        ASSERT_EQ(qRgb(p.R, p.G, p.B), (expected & 0xFFFFFFu) | 0xFF000000u)
            << "format " << format << " at " << x << ", " << y;
      }
    }
  }
  EXPECT_TRUE(FromQImage(QImage()).Empty());
}

TEST(QtImage, TranslucentPixelsKeepTheirStoredColour) {
  QImage image(1, 1, QImage::Format_ARGB32);
  // With alpha 0, a detour through premultiplied colours would turn this pixel black.
  image.setPixel(0, 0, qRgba(200, 100, 50, 0));
  const TRGB p = FromQImage(image).Pixel(0, 0);
  EXPECT_EQ(qRgb(p.R, p.G, p.B), qRgb(200, 100, 50));
}

}  // namespace
}  // namespace vistrel
