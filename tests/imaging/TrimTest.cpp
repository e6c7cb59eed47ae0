/*
 * Checks how TrimBackground narrows a rectangle in place to the content of a picture, where
 * background means the colour of the rectangle's bottom-left pixel. Small pictures drawn as text
 * are compared with results written out by hand, and random ones with a bounding box found pixel
 * by pixel. Rectangles that are empty or reach outside the picture must be refused with an
 * exception.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "imaging/Trim.h"

namespace vistrel {
namespace {

// '.' white, '#' black, 'r' red, 'o' white but one level off in blue.
TRGB ColorOf(char c) {
  // TRGB lists blue first and red last, so {0, 0, 255} is red. A character not listed here counts
  // as white.
  switch (c) {
    case '#':
      return {0, 0, 0};
    case 'r':
      return {0, 0, 255};
    case 'o':
      return {254, 255, 255};
    default:
      return {255, 255, 255};
  }
}

TBitmap Picture(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and no later row may be
  // shorter.
  TBitmap bitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) bitmap.Pixel(x, y) = ColorOf(rows[y][x]);
  }
  return bitmap;
}

// In the rectangles Right and Bottom are exclusive: {2, 2, 6, 4} covers columns 2 to 5 and rows 2
// and 3.
struct TrimCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* Name;
  std::vector<std::string> Rows;
  TRect Rect;  // Right or Bottom 0: to the picture's edge
  bool TrimRows;
  bool TrimColumns;
  TRect Expected;
};

void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.Name; }

class TrimBackgroundTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBackgroundTest, NarrowsTheRectangle) {
  const TrimCase& c = GetParam();
  TBitmap bitmap = Picture(c.Rows);
  TRect rect = c.Rect;
  if (rect.Right == 0) rect.Right = bitmap.Width();
  if (rect.Bottom == 0) rect.Bottom = bitmap.Height();
  TrimBackground(bitmap, rect, c.TrimRows, c.TrimColumns);
  EXPECT_EQ(rect, c.Expected) << "got (" << rect.Left << ", " << rect.Top << ", " << rect.Right
                              << ", " << rect.Bottom << ")";
}

const std::vector<std::string> kUniform = {"......", "......", "......", "......"};
const std::vector<std::string> kBlock = {
    "........",  //
    "........",  //
    "..##....",  //
    "...###..",  //
    "........",  //
};

// A uniform picture shrinks to its top row or left column, not to nothing, so both passes together
// leave one pixel. In FooterBandIsTheReference the bottom-left pixel is red: the two red rows go,
// the white pixels above count as content in all six columns, and {0, 0, 6, 2} remains. In
// PixelsOutsideTheRectangleAreIgnored the black frame in columns 0 and 7 and row 4 lies outside
// {1, 0, 7, 4}, which leaves the single dot at (3, 2).
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimBackgroundTest,
    ::testing::Values(
        TrimCase{
            "UniformBothBecomesTopLeftPixel", kUniform, {0, 0, 0, 0}, true, true, {0, 0, 1, 1}},
        TrimCase{"UniformRowsOnlyKeepsTopRow", kUniform, {0, 0, 0, 0}, true, false, {0, 0, 6, 1}},
        TrimCase{
            "UniformColumnsOnlyKeepsLeftColumn", kUniform, {0, 0, 0, 0}, false, true, {0, 0, 1, 4}},
        TrimCase{"UniformInnerRectangle", kUniform, {1, 1, 5, 3}, true, true, {1, 1, 2, 2}},
        TrimCase{"BlockBecomesItsBoundingBox", kBlock, {0, 0, 0, 0}, true, true, {2, 2, 6, 4}},
        TrimCase{"RowsOnlyLeavesColumnsAlone", kBlock, {0, 0, 0, 0}, true, false, {0, 2, 8, 4}},
        // The first row holds only background: the left edge still follows the content.
        TrimCase{"ColumnsOnlyLeavesRowsAlone", kBlock, {0, 0, 0, 0}, false, true, {2, 0, 6, 5}},
        TrimCase{"FooterBandIsTheReference",
                 {"..#...", "......", "rrrrrr", "rrrrrr"},
                 {0, 0, 0, 0},
                 true,
                 true,
                 {0, 0, 6, 2}},
        TrimCase{"OneLevelOffStopsTheRowPass",
                 {"......", "#.....", "..o...", "......", "......"},
                 {0, 0, 0, 0},
                 true,
                 false,
                 {0, 1, 6, 3}},
        TrimCase{"OneLevelOffIsContentForColumns",
                 {"......", "....o.", "......"},
                 {0, 0, 0, 0},
                 false,
                 true,
                 {4, 0, 5, 3}},
        TrimCase{"PixelsOutsideTheRectangleAreIgnored",
                 {"#......#", "#......#", "#..#...#", "#......#", "########"},
                 {1, 0, 7, 4},
                 true,
                 true,
                 {3, 2, 4, 3}},
        TrimCase{"SingleRowIsNeverTrimmedAway", {"..#.."}, {0, 0, 0, 0}, true, true, {2, 0, 3, 1}},
        TrimCase{"ContentOnlyInTheLastColumnAndRow",
                 {"....", "....", "...#"},
                 {0, 0, 0, 0},
                 true,
                 true,
                 // The reference is (0, 2), white: the bottom row holds content and stays.
                 {3, 2, 4, 3}}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.Name); });

// With both passes the result is the bounding box of every pixel that differs from the
// bottom-left reference, whatever the content looks like.
TEST(TrimBackgroundProperty, BothPassesGiveTheBoundingBox) {
  // The fixed seed gives the same 200 pictures on each run, so a reported round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int width = 1 + static_cast<int>(random() % 40);
    const int height = 1 + static_cast<int>(random() % 30);
    TBitmap bitmap = test::FilledBitmap(width, height, {255, 255, 255});
    // Zero to three dots; a round without dots covers the uniform picture.
    const int dots = static_cast<int>(random() % 4);
    for (int i = 0; i < dots; ++i) {
      bitmap.Pixel(static_cast<int>(random() % width), static_cast<int>(random() % height)) = {1, 2,
                                                                                               3};
    }
    // A dot may have landed on the bottom-left pixel and would make its own colour the background.
    // The search below takes white as background, so the pixel is set back.
    bitmap.Pixel(0, height - 1) = {255, 255, 255};
    // The box starts inside out so that the first dot sets all four sides. In a 10 x 8 picture a
    // dot at (4, 2) turns {10, 8, 0, 0} into {4, 2, 5, 3}.
    TRect expected{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (bitmap.Pixel(x, y).R == 255) continue;
        expected = {std::min(expected.Left, x), std::min(expected.Top, y),
                    std::max(expected.Right, x + 1), std::max(expected.Bottom, y + 1)};
      }
    }
    // Right is still 0 only if no dot is left, and then the top-left pixel is what remains.
    if (expected.Right == 0) expected = {0, 0, 1, 1};
    TRect rect{0, 0, width, height};
    TrimBackground(bitmap, rect, true, true);
    ASSERT_EQ(rect, expected) << "round " << round;
  }
}

TEST(TrimBackgroundErrors, RefusesARectangleOutsideThePicture) {
  TBitmap bitmap(4, 4);
  // The first three rectangles pass an edge by one pixel; the last two are empty, with Left equal
  // to Right or Top equal to Bottom.
  for (TRect rect : {TRect{0, 0, 5, 4}, TRect{-1, 0, 4, 4}, TRect{0, 0, 4, 5}, TRect{2, 0, 2, 4},
                     TRect{0, 3, 4, 3}}) {
    EXPECT_THROW(TrimBackground(bitmap, rect, true, true), std::invalid_argument);
  }
}

}  // namespace
}  // namespace vistrel
