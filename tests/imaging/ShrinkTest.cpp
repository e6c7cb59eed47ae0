#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "ImageFixtures.h"
#include "imaging/Shrink.h"

namespace vistrel {
namespace {

// Plain per-pixel forms of the two filters, written straight from their definitions.
int Bound(int i, double ratio) { return static_cast<int>(static_cast<long double>(i) * ratio); }

TBitmap ReferenceGeneral(const TBitmap& source, int width, int height) {
  const double heightRatio = static_cast<double>(source.Height()) / height;
  const double widthRatio = static_cast<double>(source.Width()) / width;
  TBitmap dest(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::int64_t sum[3] = {0, 0, 0};
      int count = 0;
      for (int sy = Bound(y, heightRatio); sy < Bound(y + 1, heightRatio); ++sy) {
        for (int sx = Bound(x, widthRatio); sx < Bound(x + 1, widthRatio); ++sx) {
          const TRGB& p = source.Pixel(sx, sy);
          sum[0] += p.B;
          sum[1] += p.G;
          sum[2] += p.R;
          ++count;
        }
      }
      dest.Pixel(x, y) = {static_cast<std::uint8_t>(sum[0] / count),
                          static_cast<std::uint8_t>(sum[1] / count),
                          static_cast<std::uint8_t>(sum[2] / count)};
    }
  }
  return dest;
}

TBitmap ReferenceFactor(const TBitmap& source, int width, int height) {
  const int factor = source.Width() / width;
  TBitmap dest(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::int64_t sum[3] = {0, 0, 0};
      for (int r = 0; r < factor; ++r) {
        for (int c = 0; c < factor; ++c) {
          if (factor == 3 && r == 2 && c == 2) continue;
          const TRGB& p = source.Pixel(factor * x + c, factor * y + r);
          sum[0] += p.B;
          sum[1] += p.G;
          sum[2] += p.R;
        }
      }
      const std::int64_t divisor = factor == 3 ? 8 : std::int64_t{factor} * factor;
      dest.Pixel(x, y) = {static_cast<std::uint8_t>(sum[0] / divisor),
                          static_cast<std::uint8_t>(sum[1] / divisor),
                          static_cast<std::uint8_t>(sum[2] / divisor)};
    }
  }
  return dest;
}

struct SizeCase {
  int SourceWidth, SourceHeight, DestWidth, DestHeight;
  bool FactorPath;  // which reference describes the result
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.SourceWidth << "x" << c.SourceHeight << " to " << c.DestWidth << "x" << c.DestHeight;
}

class ShrinkMatchesReference : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ShrinkMatchesReference, OnRandomPictures) {
  const SizeCase& c = GetParam();
  const TBitmap source = test::RandomBitmap(c.SourceWidth, c.SourceHeight, 11);
  TBitmap dest(c.DestWidth, c.DestHeight);
  ShrinkBitmap(source, dest);
  const TBitmap expected = c.FactorPath ? ReferenceFactor(source, c.DestWidth, c.DestHeight)
                                        : ReferenceGeneral(source, c.DestWidth, c.DestHeight);
  EXPECT_TRUE(test::SamePixels(expected, dest));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShrinkMatchesReference,
    ::testing::Values(SizeCase{1200, 800, 600, 400, true},   // factor 2
                      SizeCase{23, 4, 11, 2, false},         // ratio 2.09: general
                      SizeCase{22, 6, 11, 3, true},          // factor 2, 4-pixel passes and tail
                      SizeCase{1200, 900, 400, 300, true},   // factor 3
                      SizeCase{1200, 800, 300, 200, true},   // factor 4
                      SizeCase{1000, 1000, 200, 200, true},  // factor 5
                      SizeCase{70, 14, 10, 2, true},         // factor 7
                      SizeCase{37, 23, 37, 23, true},        // factor 1: a copy
                      SizeCase{1196, 796, 718, 478, false},  // 60 %: spans of 1 or 2
                      SizeCase{1196, 796, 598, 398, true},   // the shipped settings
                      SizeCase{1200, 10, 700, 5, false},     // ratio 1200/700
                      SizeCase{100, 30, 50, 10, true},       // ratios 2 and 3: factor 2
                      SizeCase{30, 20, 10, 20, false},       // ratios 3 and 1: general path
                      SizeCase{1000, 100, 300, 30, false},   // spans of 3 or 4: 4 x 4 blocks
                      SizeCase{10, 100, 3, 5, false},        // 4 x 20 blocks: the double path
                      SizeCase{1197, 797, 1, 1, false},      // one pixel
                      SizeCase{9, 9, 1, 1, true}),           // factor 9, a single block
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      const SizeCase& c = info.param;
      return std::to_string(c.SourceWidth) + "x" + std::to_string(c.SourceHeight) + "to" +
             std::to_string(c.DestWidth) + "x" + std::to_string(c.DestHeight);
    });

// One source block, the rest of the picture zero.
TBitmap BlockPicture(int factor, const std::vector<std::uint8_t>& block) {
  TBitmap source(factor * 5, factor * 2);
  for (int r = 0; r < factor; ++r) {
    for (int c = 0; c < factor; ++c) {
      const std::uint8_t v = block[r * factor + c];
      source.Pixel(factor + c, factor + r) = {v, v, v};
    }
  }
  return source;
}

std::uint8_t ShrunkBlock(int factor, const std::vector<std::uint8_t>& block) {
  const TBitmap source = BlockPicture(factor, block);
  TBitmap dest(5, 2);
  ShrinkBitmap(source, dest);
  return dest.Pixel(1, 1).B;
}

struct BlockCase {
  int Factor;
  std::vector<std::uint8_t> Block;  // row by row
  std::uint8_t Expected;
};

TEST(ShrinkByFactor, BlockArithmetic) {
  const std::vector<BlockCase> cases = {
      {2, {1, 2, 2, 2}, 1},                                   // floor of the mean
      {3, {0, 0, 0, 0, 0, 0, 0, 0, 255}, 0},                  // the lower-right sample is not read
      {3, {255, 255, 255, 255, 255, 255, 255, 255, 0}, 255},  // eight samples divided by 8
      {3, {8, 8, 8, 8, 8, 8, 8, 0, 8}, 7},                    // ... and the others are
      {4, std::vector<std::uint8_t>(16, 17), 17},
      {4, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 15}, 15},
      {5, std::vector<std::uint8_t>(25, 100), 100},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(ShrunkBlock(c.Factor, c.Block), c.Expected) << "factor " << c.Factor;
  }
  std::vector<std::uint8_t> almost(25, 0);
  almost[24] = 24;
  EXPECT_EQ(ShrunkBlock(5, almost), 0) << "24 / 25 truncates";
}

// 1200 / 700 as a double lies just below the quotient: 7 * ratio truncates to 11, not 12, and
// the last source column falls out of the last span.
TEST(ShrinkGeneralPath, BoundsAreFormedInExtendedPrecision) {
  TBitmap source(1200, 1);
  source.Pixel(10, 0) = {10, 10, 10};
  source.Pixel(11, 0) = {20, 20, 20};
  source.Pixel(12, 0) = {40, 40, 40};
  source.Pixel(1199, 0) = {255, 255, 255};
  TBitmap dest(700, 1);
  ShrinkBitmap(source, dest);
  EXPECT_EQ(dest.Pixel(6, 0).G, 10);  // columns 10 only
  EXPECT_EQ(dest.Pixel(7, 0).G, 30);  // columns 11 and 12
  EXPECT_EQ(dest.Pixel(699, 0).G, 0);
}

// A side larger than the source's repeats source pixels instead of dividing by zero.
TEST(ShrinkGeneralPath, LargerDestinationRepeatsPixels) {
  const TBitmap source = test::RandomBitmap(3, 2, 5);
  for (auto [width, height] : {std::pair{7, 5}, std::pair{3, 9}, std::pair{8, 2}}) {
    TBitmap dest(width, height);
    ShrinkBitmap(source, dest);
    TBitmap expected(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        expected.Pixel(x, y) =
            source.Pixel(std::min(Bound(x, 3.0 / width), 2), std::min(Bound(y, 2.0 / height), 1));
      }
    }
    EXPECT_TRUE(test::SamePixels(expected, dest)) << width << " x " << height;
  }
}

TEST(ShrinkErrors, EmptyAndTooSmallPictures) {
  TBitmap empty;
  ShrinkBitmap(test::RandomBitmap(4, 4, 1), empty);
  EXPECT_TRUE(empty.Empty());
  TBitmap dest(2, 2);
  EXPECT_THROW(ShrinkBitmap(TBitmap(), dest), std::invalid_argument);
  // Factor 3 from the widths needs 6 rows for 2 output rows.
  EXPECT_THROW(ShrinkBitmapByFactor(TBitmap(6, 5), dest), std::invalid_argument);
}

}  // namespace
}  // namespace vistrel
