#pragma once

#include <ostream>

#include "core/Bitmap.h"

namespace vistrel::testing {

// A pixel's colour as R, G, B, for readable expectations on captured bitmaps.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

inline Rgb At(const TBitmap& bitmap, int x, int y) {
  const TRGB& p = bitmap.Pixel(x, y);
  return {p.R, p.G, p.B};
}

// From 0xRRGGBB.
inline Rgb FromHex(unsigned rgb) {
  return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff),
          static_cast<int>(rgb & 0xff)};
}

}  // namespace vistrel::testing
