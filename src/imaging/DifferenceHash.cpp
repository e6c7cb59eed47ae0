#include "imaging/DifferenceHash.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vistrel {

namespace {

constexpr int kColumns = 9;
constexpr int kRows = 8;
// Neighbours closer than this in luma count as equal, so that the flat areas pages are full of
// give the same bits after the rounding of a shrink or a re-encoding.
constexpr double kEqualLuma = 2.0;

// The span of pixels [first, last) of cell index of count cells over size pixels: the cells
// share the pixels out; a picture smaller than the grid lends one pixel to several cells.
std::pair<int, int> CellSpan(int index, int count, int size) {
  const int first = static_cast<int>(std::int64_t{index} * size / count);
  const int last = static_cast<int>(std::int64_t{index + 1} * size / count);
  return {std::min(first, size - 1), std::max(last, first + 1)};
}

double AverageLuma(const TBitmap& picture, int column, int row) {
  const auto [left, right] = CellSpan(column, kColumns, picture.Width());
  const auto [top, bottom] = CellSpan(row, kRows, picture.Height());
  double sum = 0;
  for (int y = top; y < bottom; ++y) {
    const TRGB* line = picture.ScanLine(y);
    for (int x = left; x < right; ++x)
      sum += 0.299 * line[x].R + 0.587 * line[x].G + 0.114 * line[x].B;
  }
  return sum / (static_cast<double>(right - left) * (bottom - top));
}

}  // namespace

std::uint64_t DifferenceHash(const TBitmap& picture) {
  if (picture.Empty()) return 0;
  std::uint64_t hash = 0;
  for (int row = 0; row < kRows; ++row) {
    double left = AverageLuma(picture, 0, row);
    for (int column = 0; column + 1 < kColumns; ++column) {
      const double right = AverageLuma(picture, column + 1, row);
      if (left > right + kEqualLuma) hash |= std::uint64_t{1} << (row * 8 + column);
      left = right;
    }
  }
  return hash;
}

int HashDistance(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

}  // namespace vistrel
