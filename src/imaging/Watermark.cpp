// Watermark blending.
//
// Placement, per axis: align 0 centres the watermark ((dest - mark) div 2, truncating toward
// zero), 1 anchors it at the end edge (dest - mark - indent), any other value at the start edge
// (indent). Positions are formed in 64 bits; whatever falls outside dest is clipped.
// Blend: each channel becomes Trunc((1 - a) * d + a * w), the single a taken in extended precision
// (0.7f lies just below 0.7, so 70 % of 100 over 0 gives 69). For every a whose binary digits end
// by 2^-40, every percentage included, that expression is exact in the 64-bit mantissa and equals
// d + floor(M * (w - d) / 2^40) with M = a * 2^40, which is computed in integers; any other a is
// blended in long double. a is clamped to 0..1 first.
// Key colour: a watermark pixel whose R, G and B equal the key's leaves dest unchanged.

#include "imaging/Watermark.h"

#include <algorithm>
#include <cmath>

namespace vistrel {
namespace {

struct KeyColor {
  bool Enabled;
  std::uint8_t R, G, B;

  bool Matches(const TRGB& pixel) const {
    return Enabled && pixel.R == R && pixel.G == G && pixel.B == B;
  }
};

constexpr int kFixedAlphaBits = 40;

struct FixedPointBlend {
  std::int64_t Alpha;  // a * 2^40

  std::uint8_t operator()(int d, int w) const {
    return static_cast<std::uint8_t>(d + ((Alpha * (w - d)) >> kFixedAlphaBits));
  }
};

struct ExtendedBlend {
  long double Alpha;

  std::uint8_t operator()(int d, int w) const {
    return static_cast<std::uint8_t>((1.0L - Alpha) * d + Alpha * w);
  }
};

// Where the watermark and dest overlap along one axis.
struct Overlap {
  int MarkFirst;
  int DestFirst;
  int Count;
};

std::int64_t AnchorOffset(int destLength, int markLength, TAlign align, int indent) {
  const std::int64_t free = std::int64_t{destLength} - markLength;
  switch (align) {
    case TAlign::Center:
      return free / 2;
    case TAlign::End:
      return free - indent;
    case TAlign::Start:
      break;
  }
  return indent;
}

Overlap Clip(std::int64_t offset, int markLength, int destLength) {
  const std::int64_t first = std::max<std::int64_t>(0, -offset);
  const std::int64_t last = std::min<std::int64_t>(markLength, destLength - offset);
  if (last <= first) return {0, 0, 0};
  return {static_cast<int>(first), static_cast<int>(offset + first),
          static_cast<int>(last - first)};
}

template <typename Blend>
void BlendOverlap(TBitmap& dest, const TBitmap& watermark, Overlap columns, Overlap rows,
                  KeyColor key, Blend blend) {
  for (int r = 0; r < rows.Count; ++r) {
    TRGB* d = dest.ScanLine(rows.DestFirst + r) + columns.DestFirst;
    const TRGB* w = watermark.ScanLine(rows.MarkFirst + r) + columns.MarkFirst;
    for (int c = 0; c < columns.Count; ++c) {
      if (key.Matches(w[c])) continue;
      d[c].R = blend(d[c].R, w[c].R);
      d[c].G = blend(d[c].G, w[c].G);
      d[c].B = blend(d[c].B, w[c].B);
    }
  }
}

}  // namespace

void SplitColor(TColor color, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  const auto value = static_cast<std::uint32_t>(color);
  r = static_cast<std::uint8_t>(value & 0xFF);
  g = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  b = static_cast<std::uint8_t>((value >> 16) & 0xFF);
}

void DrawWatermark(TBitmap& dest, const TBitmap& watermark, TAlign hAlign, TAlign vAlign,
                   int hIndent, int vIndent, TColor keyColor, float alpha) {
  KeyColor key{keyColor != kNoColor, 0, 0, 0};
  SplitColor(keyColor, key.R, key.G, key.B);
  const Overlap rows = Clip(AnchorOffset(dest.Height(), watermark.Height(), vAlign, vIndent),
                            watermark.Height(), dest.Height());
  const Overlap columns = Clip(AnchorOffset(dest.Width(), watermark.Width(), hAlign, hIndent),
                               watermark.Width(), dest.Width());
  if (rows.Count == 0 || columns.Count == 0) return;

  if (!(alpha > 0.0f)) alpha = 0.0f;  // NaN too
  if (alpha > 1.0f) alpha = 1.0f;
  const double scaled = std::ldexp(static_cast<double>(alpha), kFixedAlphaBits);
  if (scaled == std::trunc(scaled)) {
    BlendOverlap(dest, watermark, columns, rows, key,
                 FixedPointBlend{static_cast<std::int64_t>(scaled)});
  } else {
    BlendOverlap(dest, watermark, columns, rows, key, ExtendedBlend{alpha});
  }
}

}  // namespace vistrel
