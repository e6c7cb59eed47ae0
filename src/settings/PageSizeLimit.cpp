/*
 * Compares each side and then the area with inclusive limits: 32768 x 1024 is exactly 33554432
 * pixels and passes, 32768 x 1025 does not.
 */
#include "settings/PageSizeLimit.h"

namespace vistrel {

QString PageSizeProblem(int width, int height) {
  if (width <= kMaxPageSide && height <= kMaxPageSide &&
      std::int64_t{width} * height <= kMaxPagePixels)
    return {};
  return QStringLiteral(
             "The web page size %1 x %2 is more than the engines draw: at most %3 pixels a side "
             "and %4 in all")
      .arg(width)
      .arg(height)
      .arg(kMaxPageSide)
      .arg(kMaxPagePixels);
}

}  // namespace vistrel
