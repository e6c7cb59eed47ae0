/*
 * Checks how DrawWatermark lays one picture over another: the rounding of the blend, the position
 * that alignment and indents give, and the key colour whose pixels are left out. SplitColor and
 * AlignOf, which turn integers into channels and alignments, are tested by themselves. Expected
 * values are either worked out by hand or computed by plain per-pixel code in the tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <tuple>

#include "ImageFixtures.h"
#include "imaging/Watermark.h"

namespace vistrel {
namespace {

// Red is the lowest byte: 0x00332211 gives R 0x11, G 0x22 and B 0x33. The highest byte has no
// effect.
TEST(SplitColor, TakesTheThreeLowBytes) {
  struct Case {
    TColor Color;
    std::uint8_t R, G, B;
  };
  for (const Case& c : {Case{0x00332211, 0x11, 0x22, 0x33}, Case{0x7F0000FF, 0xFF, 0, 0},
                        Case{kNoColor, 0xFF, 0xFF, 0xFF}, Case{0, 0, 0, 0}}) {
    // No case expects a 1, so a channel that SplitColor fails to write is noticed.
    std::uint8_t r = 1, g = 1, b = 1;
    SplitColor(c.Color, r, g, b);
    EXPECT_EQ(std::tie(r, g, b), std::tie(c.R, c.G, c.B)) << std::hex << c.Color;
  }
}

// The blend as its definition states it, in extended precision.
std::uint8_t ReferenceBlend(int d, int w, float alpha) {
  // Widening alpha first keeps 1 - a from being rounded to float. The cast then drops the
  // fraction: 0 and 255 at 0.5 give 127.5, hence 127.
  const long double a = alpha;
  return static_cast<std::uint8_t>((1.0L - a) * d + a * w);
}

// A 256 x 256 picture whose pixel (x, y) holds value x (dest) or y (watermark) in all channels.
TBitmap Ramp(bool byRow) {
  TBitmap bitmap(256, 256);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const auto v = static_cast<std::uint8_t>(byRow ? y : x);
      bitmap.Pixel(x, y) = {v, v, v};
    }
  }
  return bitmap;
}

// Blends a single pixel and uses only red, the last member of TRGB.
std::uint8_t BlendOne(int d, int w, float alpha) {
  TBitmap dest = test::FilledBitmap(1, 1, {0, 0, static_cast<std::uint8_t>(d)});
  DrawWatermark(dest, test::FilledBitmap(1, 1, {0, 0, static_cast<std::uint8_t>(w)}), TAlign::Start,
                TAlign::Start, 0, 0, kNoColor, alpha);
  return dest.Pixel(0, 0).R;
}

TEST(DrawWatermarkBlend, WorkedExamples) {
  EXPECT_EQ(BlendOne(0, 100, 70 / 100.0f), 69);  // 0.7f lies just below 0.7
  EXPECT_EQ(BlendOne(0, 255, 0.5f), 127);
  EXPECT_EQ(BlendOne(255, 0, 0.5f), 127);
  EXPECT_EQ(BlendOne(10, 200, 1.0f), 200);
  EXPECT_EQ(BlendOne(10, 200, 0.0f), 10);
  EXPECT_EQ(BlendOne(10, 200, 1.5f), 200);  // opacity is clamped to 0..1
  EXPECT_EQ(BlendOne(10, 200, -0.2f), 10);
  // NaN fails every ordered comparison, so clamping to a range need not catch it. It has to act
  // like opacity 0.
  EXPECT_EQ(BlendOne(10, 200, NAN), 10);
}

// Every pair of channel values, for every percentage and some other singles, including ones
// whose digits go beyond the fixed-point range.
TEST(DrawWatermarkBlend, MatchesExtendedPrecisionForAllValues) {
  // Laid over each other, the two ramps pair dest value x with watermark value y at pixel (x, y),
  // so one call covers all 65,536 pairs.
  const TBitmap dests = Ramp(false);
  const TBitmap marks = Ramp(true);
  std::vector<float> alphas;
  for (int percent = 0; percent <= 100; ++percent) alphas.push_back(percent / 100.0f);
  for (float a : {1e-3f, 0.333333f, 0.9999999f, 1e-13f, 3e-30f}) alphas.push_back(a);
  for (float alpha : alphas) {
    // DrawWatermark changes dest, so each alpha needs a fresh copy; otherwise it would blend over
    // the previous result.
    TBitmap dest = dests;
    DrawWatermark(dest, marks, TAlign::Start, TAlign::Start, 0, 0, kNoColor, alpha);
    for (int w = 0; w < 256; ++w) {
      for (int d = 0; d < 256; ++d) {
        ASSERT_EQ(dest.Pixel(d, w).G, ReferenceBlend(d, w, alpha))
            << "d " << d << ", w " << w << ", alpha " << alpha;
      }
    }
  }
}

constexpr TAlign kStart = TAlign::Start;
constexpr TAlign kCenter = TAlign::Center;
constexpr TAlign kEnd = TAlign::End;

// Top-left pixel of the watermark on dest, found from a watermark that replaces (alpha 1).
struct PlacementCase {
  int DestWidth, DestHeight, MarkWidth, MarkHeight;
  TAlign HAlign, VAlign;
  int HIndent, VIndent;
  // 64 bits, because an extreme indent moves the watermark beyond the range of int: 20 - 8 -
  // INT_MIN is 2147483660.
  std::int64_t X, Y;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
  *out << "align " << static_cast<int>(c.HAlign) << "," << static_cast<int>(c.VAlign) << " indent "
       << c.HIndent << "," << c.VIndent << " at " << c.X << "," << c.Y;
}

class WatermarkPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WatermarkPlacement, PutsTheTopLeftPixelThere) {
  const PlacementCase& c = GetParam();
  TBitmap dest(c.DestWidth, c.DestHeight);
  const TBitmap mark = test::RandomBitmap(c.MarkWidth, c.MarkHeight, 3);
  DrawWatermark(dest, mark, c.HAlign, c.VAlign, c.HIndent, c.VIndent, kNoColor, 1.0f);
  TBitmap expected(c.DestWidth, c.DestHeight);
  for (int y = 0; y < c.DestHeight; ++y) {
    for (int x = 0; x < c.DestWidth; ++x) {
      // X and Y make these subtractions 64-bit, so they cannot overflow even for the INT_MIN and
      // INT_MAX cases.
      const std::int64_t mx = x - c.X, my = y - c.Y;
      if (mx >= 0 && my >= 0 && mx < c.MarkWidth && my < c.MarkHeight) {
        expected.Pixel(x, y) = mark.Pixel(mx, my);
      }
    }
  }
  EXPECT_TRUE(test::SamePixels(expected, dest));
}

// With kEnd the indent counts inwards from the far edge: 600 - 100 - 10 = 490. With kCenter it is
// ignored: (600 - 100) / 2 = 250 despite the indent of 10. Halves are cut towards zero, so 10 - 17
// = -7 gives -3. A negative indent with kEnd pushes the watermark past the edge: 10 - 8 + 4 = 6,
// where only four of its eight rows fit.
INSTANTIATE_TEST_SUITE_P(
    Anchors, WatermarkPlacement,
    ::testing::Values(
        PlacementCase{600, 400, 100, 50, kEnd, kEnd, 10, 10, 490, 340},        // right, bottom
        PlacementCase{600, 400, 100, 50, kCenter, kCenter, 10, 10, 250, 175},  // centred
        PlacementCase{600, 400, 100, 50, kStart, kStart, 10, 20, 10, 20},      // left, top
        PlacementCase{20, 10, 25, 17, kCenter, kCenter, 0, 0, -2, -3},         // -5 div 2 is -2
        PlacementCase{20, 10, 8, 8, kStart, kEnd, -3, -4, -3, 6},              // negative indents
        PlacementCase{20, 10, 8, 8, kEnd, kStart, 100, 100, -88, 100},         // wholly outside
        PlacementCase{20, 10, 8, 8, kStart, kStart, INT_MIN, INT_MAX, INT_MIN, INT_MAX},
        PlacementCase{20, 10, 8, 8, kEnd, kEnd, INT_MIN, INT_MIN, 12 - std::int64_t{INT_MIN},
                      2 - std::int64_t{INT_MIN}}));

TEST(AlignOfTest, StoredValuesOtherThanCentreAndEndKeepToTheStart) {
  const std::pair<int, TAlign> cases[] = {{0, kStart}, {1, kCenter}, {2, kEnd},
                                          {3, kStart}, {7, kStart},  {-7, kStart}};
  for (const auto& [stored, align] : cases) EXPECT_EQ(AlignOf(stored), align) << stored;
}

// kNoColor splits into white just as 0x7FFFFFFF does, yet only the latter leaves white out. The
// test for "no key" therefore has to look at the whole value, not at its three channels.
TEST(DrawWatermarkKeyColor, LeavesOutPixelsOfTheKey) {
  const TRGB white{255, 255, 255};
  const TRGB almostWhite{255, 255, 254};  // R 254
  TBitmap mark(2, 1);
  mark.Pixel(0, 0) = white;
  mark.Pixel(1, 0) = almostWhite;
  struct Case {
    TColor Key;
    bool WhiteBlended;
  };
  // The key 0x00FEFFFF has blue 254, while the second pixel has red 254. They would match only if
  // the channel order were mixed up, and the check for 254 below would then fail.
  for (const Case& c : {Case{0x00FFFFFF, false}, Case{kNoColor, true}, Case{0x00FEFFFF, true},
                        Case{0x7FFFFFFF, false}}) {  // a set high byte is ignored
    // A new bitmap is all zero, so a 0 afterwards means that the pixel was left out.
    TBitmap dest(2, 1);
    DrawWatermark(dest, mark, TAlign::Start, TAlign::Start, 0, 0, c.Key, 1.0f);
    EXPECT_EQ(dest.Pixel(0, 0).G, c.WhiteBlended ? 255 : 0) << std::hex << c.Key;
    EXPECT_EQ(dest.Pixel(1, 0).R, 254) << std::hex << c.Key;
  }
}

}  // namespace
}  // namespace vistrel
