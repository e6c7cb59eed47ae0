#include "browser/FrameTiles.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

namespace {

int PartLength(int length, int maxSide) {
  const int parts = (length + maxSide - 1) / maxSide;
  return parts <= 1 ? length : (length + parts - 1) / parts;
}

std::vector<int> Starts(int length, int part) {
  std::vector<int> starts;
  for (int start = 0; start < length; start += part)
    starts.push_back(std::min(start, length - part));
  return starts;
}

}  // namespace

QSize FramePartSize(QSize viewport, int maxSide) {
  return {PartLength(viewport.width(), maxSide), PartLength(viewport.height(), maxSide)};
}

std::vector<QPoint> FrameOrigins(QSize viewport, QSize part) {
  std::vector<QPoint> origins;
  if (part.isEmpty()) return origins;
  for (int top : Starts(viewport.height(), part.height()))
    for (int left : Starts(viewport.width(), part.width())) origins.emplace_back(left, top);
  return origins;
}

void PasteFrame(TBitmap& target, const QRect& area, const TBitmap& frame, QPoint shift) {
  const QRect clipped = area.intersected(QRect(0, 0, target.Width(), target.Height()));
  if (clipped.isEmpty() || frame.Empty()) return;
  const int lastColumn = frame.Width() - 1;
  const int lastRow = frame.Height() - 1;
  const int width = clipped.width();
  const int firstSource = clipped.left() - area.left() + shift.x();
  // Columns that exist in the frame are copied in one go; those before or past it repeat its edge.
  const int lead = std::clamp(-firstSource, 0, width);
  const int copied = std::clamp(lastColumn + 1 - (firstSource + lead), 0, width - lead);
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    const TRGB* source = frame.ScanLine(std::clamp(y - area.top() + shift.y(), 0, lastRow));
    TRGB* row = target.ScanLine(y) + clipped.left();
    std::fill(row, row + lead, source[0]);
    if (copied > 0) std::memcpy(row + lead, source + firstSource + lead, sizeof(TRGB) * copied);
    std::fill(row + lead + copied, row + width, source[lastColumn]);
  }
}

}  // namespace vistrel
