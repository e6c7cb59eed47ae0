#include <gtest/gtest.h>

#include "browser/FrameTiles.h"

namespace vistrel {
namespace {

TEST(FrameTiles, SplitsIntoEqualPartsNoLargerThanTheLimit) {
  struct Case {
    QSize viewport;
    QSize part;
    std::vector<QPoint> origins;
  };
  const Case cases[] = {
      {{1200, 800}, {1200, 800}, {{0, 0}}},
      {{1200, 16384}, {1200, 16384}, {{0, 0}}},
      {{1200, 20000}, {1200, 10000}, {{0, 0}, {0, 10000}}},
      // 40001 rows in three parts of 13334: the last one is moved back to end at the edge.
      {{1200, 40001}, {1200, 13334}, {{0, 0}, {0, 13334}, {0, 26667}}},
      {{20000, 800}, {10000, 800}, {{0, 0}, {10000, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FramePartSize(c.viewport, kMaxFrameSide), c.part) << c.viewport.height();
    EXPECT_EQ(FrameOrigins(c.viewport, c.part), c.origins) << c.viewport.height();
  }
}

// A frame whose pixel (x, y) holds B = x, G = y.
TBitmap Numbered(int width, int height) {
  TBitmap frame(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.Pixel(x, y) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
  return frame;
}

TEST(FrameTiles, PastesWithShiftAndRepeatsTheEdgePastTheFrame) {
  TBitmap target(6, 8);
  // The frame shows the page from 2 rows and 1 column further than the area asks for.
  PasteFrame(target, QRect(1, 2, 5, 6), Numbered(4, 5), QPoint(1, 2));
  EXPECT_EQ(target.Pixel(0, 0).R, 0);  // outside the area: untouched
  EXPECT_EQ(target.Pixel(1, 2).B, 1);
  EXPECT_EQ(target.Pixel(1, 2).G, 2);
  EXPECT_EQ(target.Pixel(3, 4).B, 3);
  EXPECT_EQ(target.Pixel(3, 4).G, 4);
  // Past the frame's last column (3) and row (4), the edge pixel repeats.
  EXPECT_EQ(target.Pixel(5, 7).B, 3);
  EXPECT_EQ(target.Pixel(5, 7).G, 4);
  EXPECT_EQ(target.Pixel(5, 7).R, 7);
}

TEST(FrameTiles, AreaBeyondTheTargetIsClipped) {
  TBitmap target(3, 3);
  PasteFrame(target, QRect(-2, -2, 10, 10), Numbered(10, 10), QPoint(0, 0));
  EXPECT_EQ(target.Pixel(0, 0).B, 2);
  EXPECT_EQ(target.Pixel(2, 2).G, 4);
}

}  // namespace
}  // namespace vistrel
