// Background margin trimming.
//
// The reference colour is the pixel (Left, Bottom - 1) as the rectangle comes in; a pixel is
// background when its three bytes equal it exactly. Rows first: from the bottom upwards while a
// row is all background (the top row is never examined), then from the top downwards (the last
// remaining row is never examined). Columns: the exact horizontal extent of the pixels that are
// not background in the remaining rows; after the first row, a row only examines the columns
// outside the extent found so far. When no pixel of the remaining rows differs, the leftmost
// column stays. Nothing outside the rectangle is read.

#include "imaging/Trim.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vistrel {
namespace {

bool IsBackground(const TRGB& pixel, const TRGB& reference) {
  return pixel.B == reference.B && pixel.G == reference.G && pixel.R == reference.R;
}

// A run of the reference colour as wide as the rectangle: a whole row is compared in one memcmp.
class BackgroundRow {
 public:
  BackgroundRow(const TRGB& reference, int width) : pixels_(width, reference) {}

  bool Matches(const TRGB* row, int left, int right) const {
    return std::memcmp(row + left, pixels_.data(), sizeof(TRGB) * (right - left)) == 0;
  }

 private:
  std::vector<TRGB> pixels_;
};

void TrimRows(const TBitmap& bitmap, TRect& rect, const BackgroundRow& background) {
  while (rect.Bottom - 1 > rect.Top &&
         background.Matches(bitmap.ScanLine(rect.Bottom - 1), rect.Left, rect.Right)) {
    --rect.Bottom;
  }
  while (rect.Top < rect.Bottom - 1 &&
         background.Matches(bitmap.ScanLine(rect.Top), rect.Left, rect.Right)) {
    ++rect.Top;
  }
}

// First column in [from, to) that is not background, or to.
int FirstForeground(const TRGB* row, int from, int to, const TRGB& reference) {
  while (from < to && IsBackground(row[from], reference)) ++from;
  return from;
}

// One past the last column in [from, to) that is not background, or from.
int EndOfForeground(const TRGB* row, int from, int to, const TRGB& reference) {
  while (to > from && IsBackground(row[to - 1], reference)) --to;
  return to;
}

void TrimColumns(const TBitmap& bitmap, TRect& rect, const TRGB& reference) {
  // [left, right) is the extent found so far; empty (left == rect.Right) until a row has content.
  int left = rect.Right;
  int right = rect.Left;
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    const TRGB* row = bitmap.ScanLine(y);
    const int first = FirstForeground(row, rect.Left, left, reference);
    if (first < left) left = first;
    if (left == rect.Right) continue;  // still nothing but background
    right = EndOfForeground(row, std::max(left, right), rect.Right, reference);
  }
  if (left == rect.Right) {
    rect.Right = rect.Left + 1;
    return;
  }
  rect.Left = left;
  rect.Right = right;
}

}  // namespace

void TrimBackground(TBitmap& bitmap, TRect& rect, bool trimRows, bool trimColumns) {
  if (rect.Left < 0 || rect.Top < 0 || rect.Right > bitmap.Width() ||
      rect.Bottom > bitmap.Height() || rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
    throw std::invalid_argument("The trim rectangle does not lie inside the picture");
  }
  const TRGB reference = bitmap.Pixel(rect.Left, rect.Bottom - 1);
  if (trimRows) TrimRows(bitmap, rect, BackgroundRow(reference, rect.Width()));
  if (trimColumns) TrimColumns(bitmap, rect, reference);
}

}  // namespace vistrel
