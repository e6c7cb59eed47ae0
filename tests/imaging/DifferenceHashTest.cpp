// The perceptual hash: pictures of one page stay close, pictures of different pages lie far apart.
#include <gtest/gtest.h>

#include <functional>

#include "ImageFixtures.h"
#include "imaging/DifferenceHash.h"
#include "imaging/Shrink.h"

namespace vistrel {
namespace {

using test::FilledBitmap;

// A page-like picture: a header bar, a text column of stripes and a side box, in the colours
// and at the positions given.
TBitmap Page(int width, int height, TRGB header, int columnRight, bool sideBox) {
  // Sizes follow the picture, except for the 12-pixel stripes and columnRight, which are in
  // pixels. At 1200 x 800 the header fills rows 0 to 99, the text runs from x = 101 up to
  // columnRight, and the box covers x above 900 in rows 201 to 399. Earlier branches win where
  // areas overlap.
  TBitmap page = FilledBitmap(width, height, {250, 250, 250});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      TRGB& pixel = page.Pixel(x, y);
      if (y < height / 8) pixel = header;
      else if (x > width / 12 && x < columnRight && (y / 12) % 2 == 0) pixel = {40, 40, 40};
      else if (sideBox && x > width * 3 / 4 && y > height / 4 && y < height / 2) pixel = {200, 60, 30};
    }
  }
  return page;
}

// Takes the picture by value and changes that copy, so the caller's stays as it was.
TBitmap Inverted(TBitmap picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      TRGB& p = picture.Pixel(x, y);
      p = {static_cast<std::uint8_t>(255 - p.B), static_cast<std::uint8_t>(255 - p.G),
           static_cast<std::uint8_t>(255 - p.R)};
    }
  }
  return picture;
}

TBitmap Shrunk(const TBitmap& source, int width, int height) {
  // The target size is passed on through dest, so it must be created at that size before the call.
  TBitmap dest(width, height);
  ShrinkBitmap(source, dest);
  return dest;
}

TEST(DifferenceHashTest, PicturesOfOnePageAreCloseAndOfOtherPagesFar) {
  const TBitmap page = Page(1200, 800, {20, 60, 160}, 800, true);
  TBitmap touched = page;
  // Recolours 40 pixels of a single row, a change that should barely move the hash.
  for (int x = 300; x < 340; ++x) touched.Pixel(x, 500) = {255, 0, 0};
  const struct {
    const char* name;
    TBitmap picture;
    bool alike;
  } cases[] = {
      {"the same page shrunk", Shrunk(page, 598, 398), true},
      {"the same page with a line changed", touched, true},
      {"the same page a little taller", Page(1200, 840, {20, 60, 160}, 800, true), true},
      {"another page", Inverted(Page(1200, 800, {230, 230, 230}, 500, false)), false},
  };
  const std::uint64_t hash = DifferenceHash(page);
  for (const auto& c : cases) {
    const int distance = HashDistance(hash, DifferenceHash(c.picture));
    // The two limits leave a gap on purpose: a distance from 5 to 15 fails for either kind of
    // case, so the hash has to separate them clearly.
    if (c.alike) {
      EXPECT_LE(distance, 4) << c.name;
    } else {
      EXPECT_GE(distance, 16) << c.name;
    }
  }
  // A picture without pixels hashes to 0 and raises no error.
  EXPECT_EQ(DifferenceHash(TBitmap()), 0u);
  EXPECT_EQ(DifferenceHash(FilledBitmap(3, 2, {9, 9, 9})), 0u) << "no cell brighter than the next";
}

}  // namespace
}  // namespace vistrel
